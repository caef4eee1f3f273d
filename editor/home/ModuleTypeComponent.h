#pragma once

// The mode panel of the selected stage: the mode (Generate, Transpose or
// Branch) and that mode's options: the sequencer-wide octave, note length
// and velocity of generated notes, how incoming notes are treated,
// transposition by scale degrees, the Beat module's own behaviours and the
// Branch options. It covers the main page, veils it and hangs a card below
// the stage button.
//
// Every control writes straight into the stage's module (the octave into
// the manager) and the model records one named undo step; the panel keeps
// no copy and re-reads everything in refresh. Message thread only. refresh
// may run under the manager's chain lock (the page's tick); the handlers
// run with no manager lock held, since at-once reports take the main lock.

#include "editor/home/StageOptionCard.h"
#include "editor/home/StageOptionRules.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"
#include "editor/modules/SequencerComponent.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class RhythmMidiModule;

class ModuleTypeComponent : public StageOptionCard,
                            private juce::Slider::Listener
{
public:
    explicit ModuleTypeComponent (PitchSequencerManager& managerToUse);
    ~ModuleTypeComponent() override;

    // Opens the panel for the stage whose panel and button are given;
    // onChange runs after the page-visible edits and when the panel closes.
    void showForStage (SequencerComponent* panel, int index, juce::Rectangle<int> anchor, std::function<void()> changed);

    // Re-reads the stage's module.
    void refresh() override;

    // Raised when the panel changed the module's mode (or the Beat
    // rearrange mode); the page answers and clears it.
    bool modeChanged = false;

    //==============================================================================
    // The edits, as the controls call them.
    void setModuleMode (int mode);
    void applyNoteLengthType();
    void toggleAllowNotes();
    void toggleReset();
    void toggleFollowPitch();
    void toggleScalarTones();
    void applyRearrangeMode();
    void toggleBranchKeepNote();
    void toggleBranchTranspose();
    void toggleBranchHold();

    void paint (juce::Graphics&) override;
    void resized() override;

    // The card, in the panel's coordinates.
    juce::Rectangle<int> getCardBounds() const;

    //==============================================================================
    juce::Component::SafePointer<SequencerComponent> stagePanel;

    StandardButton generateButton, transposeButton, branchButton;

    StandardKnob octaveKnob, velocityKnob, relativeLengthKnob, secondsLengthKnob, musicalLengthKnob;
    juce::Label octaveLabel, velocityLabel, noteLengthLabel;
    StandardComboBox noteLengthTypeBox;

    juce::Label allowNotesLabel, resetLabel, followPitchLabel;
    StandardButton allowNotesToggle, resetToggle, followPitchToggle;
    juce::Label allowNotesDescription, resetDescription, followPitchDescription;

    juce::Label scalarTonesLabel, scalarTonesDescription;
    StandardButton scalarTonesToggle;
    juce::Label rearrangeLabel, rearrangeDescription;
    StandardComboBox rearrangeModeBox;

    juce::Label keepNoteLabel, branchTransposeLabel, holdLabel, probabilityLabel;
    StandardButton keepNoteToggle, branchTransposeToggle, holdToggle;
    StandardKnob probabilityKnob;
    juce::Label keepNoteDescription, branchTransposeDescription, holdDescription, probabilityDescription;

private:
    void sliderValueChanged (juce::Slider*) override;

    // The mode band across the top of the card.
    juce::Rectangle<int> keptOpenArea() const override;

    RhythmMidiModule* beatModuleAtStage() const;

    // Edits the stage's module under its lock; refreshes afterwards when
    // asked to.
    void editModule (const std::function<void (MidiModule&)>& edit, bool thenRefresh);
    // Reads, changes and stores the generate or branch record that way.
    void editGenerate (const std::function<void (GenerateSettings&)>& change, bool thenRefresh);
    void editBranch (const std::function<void (BranchSettings&)>& change, bool thenRefresh);

    void setToggleAppearance (juce::Button&, bool on);
    void fillNoteLengthTypes (int progressionType, int gateLengthType);
    void layOut();

    const AppPalette palette {};
    const AppMetrics metrics {};

    PageSwitcherButtonLookAndFeel generateLook, transposeLook, branchLook;
    LabelComboBoxLookAndFeel noteLengthTypeLook;
    IntDialKnobLookAndFeel octaveLook;
    PercentDialKnobLookAndFeel percentLook;
    SecondsDialKnobLookAndFeel secondsLook;
    ClockOptionsDialKnobLookAndFeel musicalLook;
    RollerKnobLookAndFeel probabilityLook;
    StandardComboBoxLookAndFeel rearrangeLook;

    int shownMode = ModePanelRules::generateMode;
    int shownKind = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTypeComponent)
};
