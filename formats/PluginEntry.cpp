#include "LumivaneAudioProcessor.h"
#include "editor/root/LumivaneAudioProcessorEditor.h"

// The framework's hook: each plug-in instance is one processor, and the
// plug-in's processors show the editor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    LumivaneAudioProcessor::setEditorFactory (&LumivaneAudioProcessorEditor::create);
    return new LumivaneAudioProcessor();
}
