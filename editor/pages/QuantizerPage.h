#pragma once

// The scale page: an overlay over the whole home page with a card holding a
// twelve-key keyboard of pitch classes, the root note (MIDI chain only) and
// the scale box. Every edit goes through the manager's setters as one named
// undo step, and the new pitch classes go to a linked client.
//
// The owner adds it hidden over its whole area, calls refresh when it
// enters a page mode and showAt to open it; a press outside the card
// closes it. The model is re-read on every paint, so the page follows undo,
// redo and preset loads while it is shown.
//
// Message thread only, with no manager lock held: its reads take the
// manager's processing lock and its edits the main lock as well.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"
#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/pages/QuantizerRules.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardRockerControl.h"
#include "engine/ProductType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

class ClientUpdates;
class PitchSequencerManager;

class QuantizerPage : public juce::Component
{
public:
    // A changed scale is told to `updates` (none: told to no one), which
    // must outlive the page.
    QuantizerPage (ClientUpdates* updates, PitchSequencerManager& manager);
    ~QuantizerPage() override;

    // Opens the page above the anchor (home-page coordinates) in the given
    // page mode (the MIDI chain's or a client's): refresh, layout, shown in
    // front.
    void showAt (juce::Rectangle<int> anchorBounds, int pageMode);
    void close();

    // Re-fills the scale box for the mode and re-reads the manager; a scale
    // option the mode does not offer is replaced by its fallback (one
    // "scale change" step).
    void refresh (bool chainMode);

    juce::String getScaleDisplayName() const;

    // Commits the preset selected in the box ("scale change").
    void applySelectedScale();
    // Adds or removes one pitch class 0..11 through "Custom".
    void togglePitchClass (int pitchClass);
    void updateToggleStates();

    const ScalePreset& findPreset (int id) const;
    bool isInChainMode() const noexcept { return isChainMode; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // A pitch button: a filled circle while its class is in the scale, a
    // ring otherwise.
    class ScaleButtonLookAndFeel : public juce::LookAndFeel_V4,
                                   public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        // The text in the button's circle, in keyFont.
        TextFit::Text buttonText (const juce::TextButton&) const;
        static TextFit::Text keyText (const juce::String& text, juce::Rectangle<int> key, const juce::Font&);
        std::vector<TextFit::Text> textsOf (juce::Component&) override;
        // The largest of F4, F5 and F6 in which every name keeps clear of the
        // ring of a key drawn in `key` (F6 when none does).
        juce::Font keyFontFor (const juce::StringArray& names, juce::Rectangle<int> key) const;

        bool isInScale = true;
        const AppPalette palette {};
        const AppMetrics metrics {};
        juce::Font keyFont = metrics.font4;
    };

    // The scale box's look. Its list opens whole over the card: JUCE would
    // scroll it to bring the selected item level with the box, hiding the
    // first items off the page's top.
    class ScaleBoxLookAndFeel : public StandardComboBoxLookAndFeel
    {
    public:
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    };

    const AppPalette palette {};
    const AppMetrics metrics {};
    // Looks before the controls that use them (each is detached first).
    ScaleBoxLookAndFeel boxLook;
    std::array<ScaleButtonLookAndFeel, 12> pitchLooks;

    // Children, public for the owner's tests and screenshots.
    StandardComboBox scaleBox;
    StandardRockerControl rootRocker;
    juce::Label scaleLabel, rootLabel;
    std::array<StandardButton, 12> pitchButtons;

private:
    const std::vector<ScalePreset>& presetsInUse() const;
    std::vector<ScalePreset>& presetsInUse();
    // The model's copy for this frame: toggles, rocker and box selection.
    void followModel();

    ClientUpdates* const updates;
    PitchSequencerManager& manager;

    juce::Rectangle<int> anchor;
    std::vector<ScalePreset> chainPresets = QuantizerRules::chainPresets();
    std::vector<ScalePreset> clientPresets = QuantizerRules::clientPresets();
    bool isChainMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuantizerPage)
};
