#include "RootFixture.h"

#include <iostream>

#include <malloc.h>

namespace
{
    // Bytes the heap hands out now; the sanitizers' allocators do not feed
    // this, so the figure means something only in a plain build.
    size_t heapInUse() { return mallinfo2().uordblks; }

    constexpr bool plainHeap =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        false;
#else
        true;
#endif
}

TEST_F (RootTest, OpeningAndClosingTheEditorTwoHundredTimesLeavesNothingBehind)
{
    prepare();
    LumivaneAudioProcessor::setEditorFactory (&LumivaneAudioProcessorEditor::create);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;

    const auto cycle = [&] (int index)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->createComponentSnapshot (editor->getLocalBounds());

        // Let the editor's timers run now and then; a timer or listener left
        // behind by a closed editor would fire into freed memory below.
        if (index % 20 == 0)
            pumpMessagesUntil ([] { return false; }, 60);

        editor.reset();
        audio.clear();
        midi.clear();
        processor->processBlock (audio, midi);
        pumpMessagesUntil ([] { return false; }, 1);
    };

    // The first cycles fill caches that stay (glyphs, images, the message
    // queue); what a leak would show is growth after them.
    cycle (0);
    pumpMessagesUntil ([] { return false; }, 60);
    const auto afterFirst = heapInUse();

    for (int i = 1; i < 50; ++i)
        cycle (i);

    pumpMessagesUntil ([] { return false; }, 60);
    const auto afterWarmUp = heapInUse();

    for (int i = 50; i < 200; ++i)
        cycle (i);

    pumpMessagesUntil ([] { return false; }, 60);
    const auto grewInWarmUp = (long long) afterWarmUp - (long long) afterFirst;
    const auto grewAfter = (long long) heapInUse() - (long long) afterWarmUp;
    std::cout << "heap growth: cycles 2-50 " << grewInWarmUp << " bytes, cycles 51-200 " << grewAfter << " bytes\n";
    RecordProperty ("heapGrowthLastCycles", (int) grewAfter);

    if (plainHeap)
    {
        EXPECT_LT (grewAfter, 64 * 1024);
    }

    // Nothing of a closed editor still listens to the model.
    processor->parameterState.getParameter (LumivaneIds::max4LiveToggleTransport)->setValueNotifyingHost (1.0f);
    processor->undoManager.undo();
    pumpMessagesUntil ([] { return false; }, 60);

    LumivaneAudioProcessor::setEditorFactory (nullptr);
}
