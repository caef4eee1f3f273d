#pragma once

// The base of the module editor panels: one panel per chain slot, created
// and driven by the main page. The page polls the selected panel on every
// tick, lays it out for the overview (collapse) or the open stage (expand),
// switches its stage edit view and secondary views, and reads the stage
// values it exposes for the sequence visual.
//
// Calling protocol (message thread only):
//   - The page builds a panel under the manager's chain lock, then calls
//     expand or collapse, which is the panel's first rebuildFromModule.
//   - poll runs on every tick for the selected panel, under the chain lock
//     and the page's panel lock. It follows outside changes of the module
//     (followOutsideChange) and may raise needsSiblingRefresh, which the
//     page answers and clears.
//   - Edits write into the module and report one named change each:
//     commitEdit at once for buttons, rockers and choices, commitEditDeferred
//     for knob and slider movements (one report 250 ms after the last). Both
//     run from event handlers, with no manager lock held: the report records
//     an undo step under the processor's main lock.
//   - The panel then tells the processor's client updates that its module
//     changed; they decide what a linked client is sent.
//   - Refreshing sets controls without notification, so it never reports.
//
// Module lifetime: the audio thread replaces modules (a kind change applied
// at a block, a state or preset load). The page attaches to the manager as
// its editor, so a replaced module is retired rather than freed, and stays
// alive until the page has answered the chain event that reported it and
// rebuilt this panel. So a panel keeps the plain pointer it was built with;
// a retired module drops the reports of late edits.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/widgets/StandardKnob.h"
#include "engine/EngineRecords.h"
#include "engine/ProductType.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

class ClientUpdates;
class MidiModule;
class PitchSequencerManager;

// Where a panel says that its module changed, for a linked client (tests
// hand in updates of their own).
struct PanelLink
{
    ClientUpdates* updates = nullptr;

    // The updates must outlive the panels.
    static PanelLink to (ClientUpdates& updates) { return { &updates }; }
    // Tells no one.
    static PanelLink none() { return {}; }
};

class SequencerComponent : public juce::Component
{
public:
    // The panel of the chain slot whose entry id is entryId, holding
    // `module` of kind `kind` (null only for a placeholder of a slot
    // without a module).
    SequencerComponent (PanelLink link, PitchSequencerManager& manager, MidiModule* module, int kind, int entryId);
    ~SequencerComponent() override;

    // Raised by poll when the module was changed from outside the panel;
    // the page refreshes what shows the same module elsewhere and clears it.
    bool needsSiblingRefresh = false;

    //==============================================================================
    // Detail layout off: isExpanded := 0, rebuildFromModule, layout, repaint.
    // A panel that overrides it leaves its extra modes first, then calls this.
    virtual void collapse();
    // Detail layout on: isExpanded := 1, rebuildFromModule, layout, repaint.
    virtual void expand();
    // Re-reads every control's value, text and visibility from the model.
    virtual void rebuildFromModule() = 0;
    // The tick's refresh of the selected panel.
    virtual void poll() = 0;
    // Converts stored stage pitches after the Transpose-mode transposition
    // switched between semitones and scale degrees.
    virtual void convertStagePitches() {}
    // Everything shows in the overview; there is no detail view.
    virtual bool isCompact() const { return false; }
    // How many stages the sequence visual draws.
    virtual int getNumVisualStages() const { return 0; }
    // Stage value controls (off) or per-stage note length and velocity (on).
    virtual void setStageEditView (bool) {}
    // The text of the page's view button.
    virtual juce::String getViewToggleText() const { return {}; }
    // Advances to the next secondary view: (button text, label text), or
    // nothing when back at the primary view.
    virtual std::optional<std::pair<juce::String, juce::String>> nextSecondaryView() { return std::nullopt; }
    virtual void resetSecondaryView() {}

    juce::Array<StandardKnob*> getStageKnobs() const { return stageKnobs; }
    juce::Array<int> getStageStates() const { return stageStates; }

    int getModuleKind() const noexcept { return moduleKind; }
    int getEntryId() const noexcept { return entryId; }
    bool getIsExpanded() const noexcept { return isExpanded != 0; }

    // The module this panel edits (see the lifetime note above).
    MidiModule* getModule() const noexcept { return module; }

    // Capabilities the page asks about; set by the concrete constructor.
    bool redrawVisual = false;            // feeds the sequence visual
    bool hasStageEditView = false;        // "Edit stages"
    bool hasSecondaryView = false;        // the view button
    bool supportsStepRecording = false;   // the record button (MIDI chain only)
    bool showsProgression = true;         // the progression button

    // Per-stage names end in "#" and the 1-based stage: ("Step pitch ", 2)
    // gives "Step pitch #3".
    static juce::String stageEditName (const juce::String& base, int stageIndex);

protected:
    // One named change, reported at once (buttons, rockers, choices).
    void commitEdit (const juce::String& name);
    // One named change, reported 250 ms after the last such call (knobs and
    // sliders); the latest name wins.
    void commitEditDeferred (const juce::String& name);
    // Tells the client updates that the module changed (a retired module's
    // late edit changes nothing); they decide what a client is sent.
    void sendModuleConfigToClient();

    // Poll's first step: when the module's changed flag is set, clears it,
    // rebuilds and, with raiseSiblingRefresh, raises needsSiblingRefresh.
    // True when it rebuilt.
    bool followOutsideChange (bool raiseSiblingRefresh = true);

    // How many loopers (or outputs) the client has active, at most one per
    // voice. The snapshot never waits, so it is safe under the chain lock
    // the page's poll holds.
    int activeLooperCount() const;
    // True when that count differs from `shown`, which then takes it.
    bool looperCountChanged (int& shown) const;

    // A stage's vertical slider in its look, listed with the stage knobs
    // the sequence visual reads; its value shows in a bubble while dragged.
    void addStageSlider (StandardKnob& slider, juce::LookAndFeel& look);

    PanelLink link;
    PitchSequencerManager& sequencerManager;
    int isExpanded = 0;
    // Owned by the concrete panel as members.
    juce::Array<StandardKnob*> stageKnobs;
    // Per stage: 0 no voice, 1 voice 0 on a stage that is off, 2 a voice on it.
    juce::Array<int> stageStates;

    const AppPalette palette {};
    const AppMetrics metrics {};

private:
    MidiModule* const module;
    const int moduleKind;
    const int entryId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerComponent)
};
