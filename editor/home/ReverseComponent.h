#pragma once

// A client's per-looper playback directions: one [Reverse | Auto | Forward]
// row per active looper on a card above the "Looper settings" title. A
// press writes all seven directions as one "reverse" step and sends them to
// the client. A press outside the card hides the panel.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"
#include "editor/widgets/StandardButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
class ClientUpdates;
class PitchSequencerManager;

class ReverseComponent : public juce::Component
{
public:
    static constexpr int numLoopers = 7;

    // Direction edits are told to the updates, which must outlive the panel.
    ReverseComponent (PitchSequencerManager&, ClientUpdates&);
    ~ReverseComponent() override;

    class OptionButtonLookAndFeel : public juce::LookAndFeel_V4,
                                    public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
        TextFit::Text buttonText (const juce::TextButton&) const;
        std::vector<TextFit::Text> textsOf (juce::Component&) override;

        bool isSelected = false;
        bool roundLeft = false;
        bool roundRight = false;

    private:
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    // Opens the panel over the anchor (the "Looper settings" title).
    void showForAnchor (juce::Rectangle<int> anchor);
    void refreshRows();
    void updateLayout();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    int getRowCount() const noexcept { return rowCount; }
    juce::Rectangle<float> getCardBounds() const noexcept { return cardBounds; }
    StandardButton& getButton (int group, int looper) { return *buttons[(size_t) group][(size_t) looper]; }
    const OptionButtonLookAndFeel& getLook (int group, int looper) const { return looks[(size_t) group][(size_t) looper]; }

private:
    void choose (int looper, int direction);
    int activeCount() const;

    PitchSequencerManager& manager;
    ClientUpdates& updates;
    const AppPalette palette {};
    const AppMetrics metrics {};

    // Groups in row order: Reverse, Auto, Forward. Looks outlive buttons.
    std::array<std::array<OptionButtonLookAndFeel, numLoopers>, 3> looks;
    std::array<std::array<std::unique_ptr<StandardButton>, numLoopers>, 3> buttons;

    int rowCount = 5;
    juce::Rectangle<int> anchorBounds;
    juce::Rectangle<float> cardBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverseComponent)
};
