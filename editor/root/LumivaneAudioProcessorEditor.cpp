#include "editor/root/LumivaneAudioProcessorEditor.h"

#include "editor/root/WindowSnapping.h"

bool spaceBarTogglesTransport (juce::PluginHostType::HostType hostType, const juce::KeyPress& key) noexcept
{
    juce::PluginHostType host;
    host.type = hostType;

    const auto modifiers = key.getModifiers();
    return host.isAbletonLive() && key.getKeyCode() == juce::KeyPress::spaceKey
        && ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown());
}

//==============================================================================
LumivaneAudioProcessorEditor::LumivaneAudioProcessorEditor (LumivaneAudioProcessor& p,
                                                            juce::AudioProcessorValueTreeState& state,
                                                            juce::UndoManager& undo, ClientLink& link,
                                                            PitchSequencerManager& manager, double scale)
    : juce::AudioProcessorEditor (p),
      processor (p),
      parameterState (state),
      content (p, state, undo, link, manager)
{
    // A hand-edited scale of 0, below or not a number would ask for an
    // empty window, which never reaches the snapping rule.
    const auto startScale = UserSettingsFile::limitWindowScale (scale);
    const auto startSize = WindowSnapping::sizeForScale (startScale, metrics.windowWidth, metrics.windowHeight);
    setSize (startSize.width, startSize.height);

    constrainer.setSizeLimits (metrics.windowWidth / 2, metrics.windowHeight / 2,
                               2 * metrics.windowWidth, 2 * metrics.windowHeight);
    constrainer.setFixedAspectRatio ((double) metrics.windowWidth / (double) metrics.windowHeight);
    // Hosts resize within the same limits; every size still snaps.
    setConstrainer (&constrainer);

    corner.setLookAndFeel (&cornerLook);
    addAndMakeVisible (corner);
    corner.toFront (false);

    addAndMakeVisible (content);
    content.toBehind (&corner);

    toggleTransportParameter = parameterState.getParameter (LumivaneIds::max4LiveToggleTransport);
}

LumivaneAudioProcessorEditor::~LumivaneAudioProcessorEditor()
{
    // Closed before the host's size settled: that size is the last one.
    if (isTimerRunning())
    {
        stopTimer();
        processor.setWindowScale (currentScale());
    }

    corner.setLookAndFeel (nullptr);
    setConstrainer (nullptr);
}

juce::AudioProcessorEditor* LumivaneAudioProcessorEditor::create (LumivaneAudioProcessor& p)
{
    return new LumivaneAudioProcessorEditor (p, p.parameterState, p.undoManager, p.clientLink, p.manager, p.windowScale);
}

void LumivaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette.colour1);
}

bool LumivaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (toggleTransportParameter != nullptr && spaceBarTogglesTransport (hostType.type, key))
        toggleTransportParameter->setValueNotifyingHost (1.0f);
    return false;
}

void LumivaneAudioProcessorEditor::resized()
{
    const auto width = getWidth(), height = getHeight();
    const auto best = WindowSnapping::snapScale (width, height, metrics.windowWidth, metrics.windowHeight);
    const auto snapped = WindowSnapping::sizeForScale (best, metrics.windowWidth, metrics.windowHeight);

    if (snapped == WindowSnapping::Size { width, height })
    {
        const auto k = juce::jmin ((float) width / (float) metrics.designWidth, (float) height / (float) metrics.designHeight);
        content.setTransform (juce::AffineTransform::scale (k));
        content.resized();

        // The user's drag is never a size passed through.
        if (constrainer.userDragging)
            processor.setWindowScale (best);
        else
            startTimer (settleMs);
    }
    else
    {
        // Comes back here at the snapped size.
        setBounds (getX(), getY(), snapped.width, snapped.height);
    }

    corner.setBounds (getWidth() - metrics.margin, getHeight() - metrics.margin, metrics.margin, metrics.margin);
}

float LumivaneAudioProcessorEditor::currentScale() const noexcept
{
    return WindowSnapping::snapScale (getWidth(), getHeight(), metrics.windowWidth, metrics.windowHeight);
}

void LumivaneAudioProcessorEditor::timerCallback()
{
    stopTimer();

    // JUCE's VST3 wrapper does not pass on a size the editor takes while
    // the host is resizing it (its size check answers with the limits and
    // the aspect ratio only), so the host's window may still have the size
    // it asked for. Told again now, the wrapper asks the host for ours.
    if (auto* parent = getParentComponent())
        if (parent->getLocalArea (this, getLocalBounds()) != parent->getLocalBounds())
            parent->childBoundsChanged (this);

    processor.setWindowScale (currentScale());
}

void LumivaneAudioProcessorEditor::ResizableCornerLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h,
                                                                                  bool, bool)
{
    const auto lineThickness = (float) juce::jmin (w, h) * 0.075f;

    for (float f = 0.0f; f < 1.0f; f += 0.3f)
    {
        g.setColour (palette.colour5.withAlpha ((juce::uint8) 0x40));
        g.drawLine ((float) w * f, (float) h + 1.0f, (float) w + 1.0f, (float) h * f, lineThickness);
    }
}
