/*
 * A card, opened under a stage, that edits the stage module's mode and the settings of that mode.
 * The constructor creates every control as a hidden child. refresh copies the module's state under
 * the manager's chainLock, sets visibility and values from the mode and from whether the stage has
 * a Rhythm module (shown as the Beat kind), and then calls layOut, which places everything
 * relative to getCardBounds. Clicks and knob moves go through setModuleMode, through the
 * editModule helpers under the module's own lock, or through the Rhythm module, and most of them
 * refresh afterwards so the card shows what was stored.
 */
#include "editor/home/ModuleTypeComponent.h"

#include "editor/look/CardPaint.h"
#include "editor/widgets/TextLabel.h"
#include "engine/MidiModule.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/RhythmMidiModule.h"

namespace
{
    using namespace ModePanelRules;

    constexpr int m = 16;
    constexpr int contentOffset = 92;   // the content starts this far below the card's top
    constexpr int columnLeft = 152;     // relative to a 784-wide panel; shifted with the card
    constexpr int columnRight = 408;
}

ModuleTypeComponent::ModuleTypeComponent (PitchSequencerManager& managerToUse) : StageOptionCard (managerToUse, 0)
{
    // Hidden until opened for a stage.
    setVisible (false);

    // Mode buttons.
    const std::pair<StandardButton*, PageSwitcherButtonLookAndFeel*> modeButtons[] {
        { &generateButton, &generateLook }, { &transposeButton, &transposeLook }, { &branchButton, &branchLook }
    };
    // Mode numbers are i + 1 (1 Generate, 2 Transpose, 3 Branch), the same numbers refresh looks
    // for among the module's allowed modes.
    const char* modeTexts[] { "Generate", "Transpose", "Branch" };
    for (int i = 0; i < 3; ++i)
    {
        auto* button = modeButtons[i].first;
        button->setButtonText (modeTexts[i]);
        button->setLookAndFeel (modeButtons[i].second);
        button->setWantsKeyboardFocus (false);
        button->onClick = [this, mode = i + 1] { setModuleMode (mode); };
        // Added hidden; refresh shows only the allowed modes.
        addChildComponent (*button);
    }

    // Knobs.
    addKnob (octaveKnob, octaveLook, *this, 0.0, PitchSequencerManager::maxOctave, 1.0, 4.0);
    addKnob (velocityKnob, percentLook, *this, 1.0, 100.0, 1.0, 80.0);
    addKnob (relativeLengthKnob, percentLook, *this, 1.0, 100.0, 1.0, 100.0);
    addKnob (secondsLengthKnob, secondsLook, *this, 0.01, 60.0, 0.01, 1.0);
    // Puts 2 seconds at the middle of the knob's travel, so lengths from 0.01 to 2 get half of it.
    secondsLengthKnob.setSkewFactorFromMidPoint (2.0);
    // The musical length is an index into the synced lengths, so it moves in whole steps.
    addKnob (musicalLengthKnob, musicalLook, *this, 0.0, numSyncedLengths - 1, 1.0, 9.0);
    addKnob (probabilityKnob, probabilityLook, *this, 0.0, 100.0, 1.0, 100.0, juce::Slider::RotaryVerticalDrag);
    // Set without notification, so nothing is edited while the card is built.
    probabilityKnob.setValue (100.0, juce::dontSendNotification);
    secondsLook.decimalPlaces = 2;
    probabilityLook.showPercent = true;

    // Labels.
    const auto label = [this] (juce::Label& l, const juce::String& text, const juce::Font& font, juce::Justification j)
    {
        // Each label made here is a hidden child that lets clicks through to whatever lies under
        // it.
        TextLabel::show (l, text, font, j);
        l.setBorderSize ({});
        l.setMinimumHorizontalScale (1.0f);
        l.setInterceptsMouseClicks (false, false);
        addChildComponent (l);
    };
    const auto rowLabel = [&] (juce::Label& l, const juce::String& text)
    {
        label (l, text, metrics.font2, juce::Justification::centredLeft);
        // The 24-pixel texts are a little wider than their 112-pixel places
        // in this typeface: squeezed a little rather than cut, and kept a
        // few pixels clear of the control beside them.
        l.setMinimumHorizontalScale (0.8f);
        l.setBorderSize ({ 0, 0, 0, 8 });
    };
    const auto description = [&] (juce::Label& l, const juce::String& text)
    {
        label (l, text, metrics.font4, juce::Justification::topLeft);
    };

    label (octaveLabel, "Octave", metrics.font4, juce::Justification::centred);
    label (velocityLabel, "Velocity", metrics.font4, juce::Justification::centred);
    label (noteLengthLabel, "Note length", metrics.font4, juce::Justification::centred);

    rowLabel (allowNotesLabel, "Allow notes");
    rowLabel (resetLabel, "Reset");
    rowLabel (followPitchLabel, "Follow pitch");
    description (allowNotesDescription, "Whether incoming notes should be allowed through or removed.");
    description (resetDescription, "Whether the sequence should be reset when an incoming note is received.");
    description (followPitchDescription, "Whether the sequence should follow the pitch of incoming notes.");

    rowLabel (scalarTonesLabel, "Transpose by scalar tones");
    description (scalarTonesDescription, "Whether the sequence should be transposed by scalar tones, as defined by "
                                         "your scale. Otherwise, semitones will be used for transposition.");
    rowLabel (rearrangeLabel, "Rearrange mode");
    // Starts with the text for mode 1; refresh replaces it with the text for the Beat module's own
    // mode.
    description (rearrangeDescription, ModePanelRules::rearrangeDescription (1));

    rowLabel (keepNoteLabel, "Keep note");
    rowLabel (branchTransposeLabel, "Transpose");
    rowLabel (holdLabel, "Hold");
    rowLabel (probabilityLabel, "Probability");
    description (keepNoteDescription, "Whether the note that triggers a branching sequence should be kept or removed.");
    description (branchTransposeDescription,
                 "Whether the branching sequence should be transposed based on the pitch of the triggering note.");
    description (holdDescription, "Whether the sequence should only exist as long as the triggering note is held, "
                                  "or if it should always play in full.");
    description (probabilityDescription, "The probability that an incoming note will trigger a branching sequence.");

    // Toggles.
    const std::pair<StandardButton*, void (ModuleTypeComponent::*)()> toggles[] {
        { &allowNotesToggle, &ModuleTypeComponent::toggleAllowNotes },
        { &resetToggle, &ModuleTypeComponent::toggleReset },
        { &followPitchToggle, &ModuleTypeComponent::toggleFollowPitch },
        { &scalarTonesToggle, &ModuleTypeComponent::toggleScalarTones },
        { &keepNoteToggle, &ModuleTypeComponent::toggleBranchKeepNote },
        { &branchTransposeToggle, &ModuleTypeComponent::toggleBranchTranspose },
        { &holdToggle, &ModuleTypeComponent::toggleBranchHold },
    };
    for (auto [toggle, handler] : toggles)
    {
        // Each toggle starts as "Off"; refresh sets the real state.
        setToggleAppearance (*toggle, false);
        // The member-function pointer is captured by value, so each toggle calls its own handler
        // on this card.
        toggle->onClick = [this, handler = handler] { (this->*handler)(); };
        addChildComponent (*toggle);
    }

    // Selectors.
    noteLengthTypeLook.arrowWidth = 16;
    noteLengthTypeLook.labelTextWidth = 100;
    noteLengthTypeLook.font = metrics.font4;
    // Only the look's descriptions are set here; the items depend on the progression type and are
    // filled by fillNoteLengthTypes.
    noteLengthTypeLook.setItemDescriptions ({ "Relative to stage length", "Musical increment",
                                              "Mirroring incoming notes", "Hold until next note starts" });
    noteLengthTypeBox.setLookAndFeel (&noteLengthTypeLook);
    noteLengthTypeBox.onChange = [this] { applyNoteLengthType(); };
    addChildComponent (noteLengthTypeBox);

    rearrangeLook.setItemDescriptions ({ "Mask notes unless stage is active", "Hold one note until the next active stage",
                                         "Hold all notes until the next active stage" });
    rearrangeModeBox.setLookAndFeel (&rearrangeLook);
    // applyRearrangeMode hands ids 1 to 3 to the Beat module unchanged.
    rearrangeModeBox.addItem ("Mask notes", 1);
    rearrangeModeBox.addItem ("Hold one", 2);
    rearrangeModeBox.addItem ("Hold all", 3);
    rearrangeModeBox.onChange = [this] { applyRearrangeMode(); };
    addChildComponent (rearrangeModeBox);
}

ModuleTypeComponent::~ModuleTypeComponent()
{
    // Clears the looks and knob listeners set in the constructor and by addKnob before the member
    // looks go away.
    for (auto* button : { &generateButton, &transposeButton, &branchButton })
        button->setLookAndFeel (nullptr);
    for (auto* knob : { &octaveKnob, &velocityKnob, &relativeLengthKnob, &secondsLengthKnob, &musicalLengthKnob,
                        &probabilityKnob })
    {
        knob->removeListener (this);
        knob->setLookAndFeel (nullptr);
    }
    noteLengthTypeBox.setLookAndFeel (nullptr);
    rearrangeModeBox.setLookAndFeel (nullptr);
}

//==============================================================================
void ModuleTypeComponent::showForStage (SequencerComponent* panel, int index, juce::Rectangle<int> anchor,
                                        std::function<void()> changed)
{
    // Kept so that toggleScalarTones can tell whether this panel shows the module being changed.
    stagePanel = panel;
    openForStage (index, anchor, std::move (changed));
}

RhythmMidiModule* ModuleTypeComponent::beatModuleAtStage() const
{
    // Null unless the stage holds a Rhythm module.
    return manager.getRhythmModule (stageIndex);
}

void ModuleTypeComponent::setToggleAppearance (juce::Button& b, bool on)
{
    b.setButtonText (on ? "On" : "Off");
    // On draws colour5 with colour1 text and off the reverse, in both of the button's toggle
    // states, so only the on argument decides the look.
    b.setColour (juce::TextButton::buttonColourId, on ? palette.colour5 : palette.colour1);
    b.setColour (juce::TextButton::buttonOnColourId, on ? palette.colour5 : palette.colour1);
    b.setColour (juce::TextButton::textColourOffId, on ? palette.colour1 : palette.colour5);
    b.setColour (juce::TextButton::textColourOnId, on ? palette.colour1 : palette.colour5);
    b.setWantsKeyboardFocus (false);
}

void ModuleTypeComponent::fillNoteLengthTypes (int progressionType, int gateLengthType)
{
    // Refilling must not read as a choice.
    const auto handler = std::move (noteLengthTypeBox.onChange);
    noteLengthTypeBox.onChange = nullptr;
    noteLengthTypeBox.clear (juce::dontSendNotification);
    // The items depend on the progression type; the stored type is then selected silently as well.
    for (const auto& item : noteLengthItems (progressionType))
        noteLengthTypeBox.addItem (item.text, item.id);
    noteLengthTypeBox.setSelectedId (gateLengthType, juce::dontSendNotification);
    noteLengthTypeBox.onChange = handler;
}

//==============================================================================
void ModuleTypeComponent::refresh()
{
    // Locals filled under the lock, so that the rest of refresh works on copies without holding
    // chainLock.
    juce::Array<int> allowed;
    int kind = 0, mode = 0, transposeType = 0;
    bool transposeFixed = false;
    ProgressionSettings progression;
    GenerateSettings generate;
    BranchSettings branch;
    std::optional<RhythmSequenceData> beat;
    {
        const juce::ScopedLock cl (manager.chainLock);
        auto* module = manager.getModule (stageIndex);
        // With no module at this stage, each control keeps what it showed before.
        if (module == nullptr)
            return;

        kind = manager.getModuleKind (stageIndex);
        allowed = module->getAllowedModes();
        mode = (int) module->getMode();
        transposeType = module->getTransposeType();
        transposeFixed = module->isTransposeTypeFixed();
        progression = module->getProgression();
        generate = module->getGenerateSettings();
        branch = module->getBranchSettings();
        // A Rhythm module marks the stage as the Beat kind, and its data is copied too.
        if (auto* rhythm = manager.getRhythmModule (stageIndex))
            beat = rhythm->getData();
    }

    const bool isBeat = beat.has_value();
    shownMode = mode;
    // Beat stages are shown as beatKind whatever kind the manager reports; layOut reads this as
    // well.
    shownKind = isBeat ? beatKind : kind;
    const bool inGenerate = mode == generateMode;
    const bool inTranspose = mode == transposeMode;
    const bool inBranch = mode == branchMode;
    const int p = (int) progression.type;
    const int g = (int) generate.gateLengthType;

    // 1. Mode buttons.
    const std::pair<StandardButton*, PageSwitcherButtonLookAndFeel*> modeButtons[] {
        { &generateButton, &generateLook }, { &transposeButton, &transposeLook }, { &branchButton, &branchLook }
    };
    for (int i = 0; i < 3; ++i)
    {
        // A mode button shows only if the module allows that mode; layOut centres whichever ones
        // are visible.
        modeButtons[i].first->setVisible (allowed.contains (i + 1));
        modeButtons[i].second->selectionState = mode == i + 1 ? PageSwitcherButtonLookAndFeel::selected
                                                              : PageSwitcherButtonLookAndFeel::unselected;
        modeButtons[i].first->repaint();
    }

    // 2. Generate knobs and the note-length type.
    const int octave = manager.getContextSnapshot().octave;
    octaveKnob.setValue (juce::jlimit (0, PitchSequencerManager::maxOctave, octave), juce::dontSendNotification);
    // The module stores fractions and the knobs show percent, so 0.8 shows as 80.
    velocityKnob.setValue (generate.velocity * 100.0, juce::dontSendNotification);
    relativeLengthKnob.setValue (generate.relativeLength * 100.0, juce::dontSendNotification);
    secondsLengthKnob.setValue (generate.secondsLength, juce::dontSendNotification);
    musicalLengthKnob.setValue (generate.syncedLength, juce::dontSendNotification);

    // The three length knobs share one slot; the gate-length type decides which one shows and
    // whether the relative one can be used.
    const auto lengthKnobs = noteLengthKnobs (g);
    for (juce::Component* c : { (juce::Component*) &octaveKnob, (juce::Component*) &octaveLabel,
                                (juce::Component*) &velocityKnob, (juce::Component*) &velocityLabel,
                                (juce::Component*) &noteLengthLabel, (juce::Component*) &noteLengthTypeBox })
        c->setVisible (inGenerate);
    relativeLengthKnob.setVisible (inGenerate && lengthKnobs.relativeVisible);
    relativeLengthKnob.setEnabled (lengthKnobs.relativeEnabled);
    secondsLengthKnob.setVisible (inGenerate && lengthKnobs.secondsVisible);
    musicalLengthKnob.setVisible (inGenerate && lengthKnobs.musicalVisible);
    fillNoteLengthTypes (p, g);

    // 3. Allow notes and Reset.
    for (juce::Component* c : { (juce::Component*) &allowNotesLabel, (juce::Component*) &allowNotesToggle,
                                (juce::Component*) &resetLabel, (juce::Component*) &resetToggle })
        c->setVisible (inGenerate);
    setToggleAppearance (allowNotesToggle, generate.keepOriginalNotes);
    setToggleAppearance (resetToggle, generate.resetOnIncomingNotes);
    // Whether Reset can be used depends on the progression type.
    resetToggle.setEnabled (resetEnabled (p));

    // 4. Scalar tones.
    setToggleAppearance (scalarTonesToggle, transposeType == 1);
    scalarTonesToggle.setEnabled (! transposeFixed);

    // 5. What the Beat kind changes.
    transposeButton.setButtonText (transposeButtonText (shownKind));
    resetLabel.setText (resetLabelText (shownKind), juce::dontSendNotification);
    // The Beat kind's two-line label has 149 pixels: its lines fit only in
    // the smaller font (wrapped further, they overflow the row).
    resetLabel.setFont (shownKind == beatKind ? metrics.font4 : metrics.font2);
    // Beat stages trade the Generate descriptions for Follow pitch, and the scalar-tones row for
    // the rearrange mode; other kinds do the reverse.
    for (juce::Component* c : { (juce::Component*) &followPitchLabel, (juce::Component*) &followPitchToggle,
                                (juce::Component*) &followPitchDescription })
        c->setVisible (isBeat && inGenerate);
    for (juce::Component* c : { (juce::Component*) &rearrangeLabel, (juce::Component*) &rearrangeModeBox,
                                (juce::Component*) &rearrangeDescription })
        c->setVisible (isBeat && inTranspose);
    for (juce::Component* c : { (juce::Component*) &allowNotesDescription, (juce::Component*) &resetDescription })
        c->setVisible (! isBeat && inGenerate);
    for (juce::Component* c : { (juce::Component*) &scalarTonesLabel, (juce::Component*) &scalarTonesToggle,
                                (juce::Component*) &scalarTonesDescription })
        c->setVisible (! isBeat && inTranspose);

    if (isBeat)
    {
        setToggleAppearance (followPitchToggle, beat->followPitch);
        rearrangeModeBox.setSelectedId (beat->rearrangeMode, juce::dontSendNotification);
        const auto text = ModePanelRules::rearrangeDescription (beat->rearrangeMode);
        // An empty description leaves the previous text in place.
        if (text.isNotEmpty())
            rearrangeDescription.setText (text, juce::dontSendNotification);
    }

    // 6. Branch.
    for (juce::Component* c : { (juce::Component*) &keepNoteLabel, (juce::Component*) &keepNoteToggle,
                                (juce::Component*) &keepNoteDescription, (juce::Component*) &branchTransposeLabel,
                                (juce::Component*) &branchTransposeToggle, (juce::Component*) &branchTransposeDescription,
                                (juce::Component*) &holdLabel, (juce::Component*) &holdToggle,
                                (juce::Component*) &holdDescription, (juce::Component*) &probabilityLabel,
                                (juce::Component*) &probabilityKnob, (juce::Component*) &probabilityDescription })
        c->setVisible (inBranch);
    setToggleAppearance (keepNoteToggle, branch.keepOriginal);
    setToggleAppearance (branchTransposeToggle, branch.transposed);
    setToggleAppearance (holdToggle, branch.gated);
    // Probability is stored as a fraction and shown as percent.
    probabilityKnob.setValue (branch.probability * 100.0, juce::dontSendNotification);

    // 7.
    layOut();
    repaint();
}

//==============================================================================
void ModuleTypeComponent::setModuleMode (int mode)
{
    auto* module = moduleAtStage();
    if (module == nullptr)
        return;

    // The mode is stored first, then onChange runs, then the card is rebuilt for the new mode.
    module->setMode (mode, 0, false);
    if (onChange)
        onChange();
    refresh();
    modeChanged = true;
}

void ModuleTypeComponent::editModule (const std::function<void (MidiModule&)>& edit, bool thenRefresh)
{
    auto* module = moduleAtStage();
    if (module == nullptr)
        return;

    {
        // Only the edit runs under the module's lock; refresh runs after it is released and takes
        // the manager's chainLock itself.
        const juce::ScopedLock ml (module->getLock());
        edit (*module);
    }

    if (thenRefresh)
        refresh();
}

void ModuleTypeComponent::editGenerate (const std::function<void (GenerateSettings&)>& change, bool thenRefresh)
{
    editModule ([&change] (MidiModule& module)
    {
        // The whole settings record is copied, changed and written back inside the lock; fields
        // the caller leaves alone go back as they were read.
        auto settings = module.getGenerateSettings();
        change (settings);
        module.setGenerateSettings (settings, false);
    }, thenRefresh);
}

void ModuleTypeComponent::editBranch (const std::function<void (BranchSettings&)>& change, bool thenRefresh)
{
    editModule ([&change] (MidiModule& module)
    {
        auto settings = module.getBranchSettings();
        change (settings);
        // Every branch edit also stores the settings as polyphonic.
        settings.polyphonic = true;
        module.setBranchSettings (settings, false);
    }, thenRefresh);
}

void ModuleTypeComponent::applyNoteLengthType()
{
    const int id = noteLengthTypeBox.getSelectedId();
    // An id that is not a valid gate-length type, such as 0 when nothing is selected, changes
    // nothing.
    if (! isValidGateLengthType (id))
        return;
    editGenerate ([id] (GenerateSettings& s) { s.gateLengthType = (GateLengthType) id; }, true);
}

void ModuleTypeComponent::toggleAllowNotes()
{
    // Toggles flip the stored value instead of reading the button, and refresh then redraws the
    // button from the stored value.
    editGenerate ([] (GenerateSettings& s) { s.keepOriginalNotes = ! s.keepOriginalNotes; }, true);
}

void ModuleTypeComponent::toggleReset()
{
    editGenerate ([] (GenerateSettings& s) { s.resetOnIncomingNotes = ! s.resetOnIncomingNotes; }, true);
}

void ModuleTypeComponent::toggleFollowPitch()
{
    auto* beat = beatModuleAtStage();
    if (beat == nullptr)
        return;

    beat->toggleFollowPitch();
    refresh();
}

void ModuleTypeComponent::toggleScalarTones()
{
    auto* module = moduleAtStage();
    // A fixed transpose type can't be switched; refresh also disables the toggle in that case.
    if (module == nullptr || module->isTransposeTypeFixed())
        return;

    // Reported once, after the pitches are converted (by the module itself,
    // or by the Step panel), so that the undo step holds them converted.
    module->setTransposeType (module->getTransposeType() == 1 ? 0 : 1, false, true);

    // Only the panel of this very module converts its stage pitches.
    if (auto* panel = stagePanel.getComponent(); panel != nullptr && panel->getModule() == module)
        panel->convertStagePitches();

    // Committed once both the type and any pitch conversion are in place.
    module->commitChange ("transpose settings");

    if (onChange)
        onChange();
    refresh();
}

void ModuleTypeComponent::applyRearrangeMode()
{
    auto* beat = beatModuleAtStage();
    if (beat == nullptr)
        return;

    beat->setRearrangeMode (rearrangeModeBox.getSelectedId());
    refresh();
    // As with a mode change, a rearrange choice sets modeChanged after the refresh.
    modeChanged = true;
}

void ModuleTypeComponent::toggleBranchKeepNote()
{
    editBranch ([] (BranchSettings& s) { s.keepOriginal = ! s.keepOriginal; }, true);
}

void ModuleTypeComponent::toggleBranchTranspose()
{
    editBranch ([] (BranchSettings& s) { s.transposed = ! s.transposed; }, true);
}

void ModuleTypeComponent::toggleBranchHold()
{
    editBranch ([] (BranchSettings& s) { s.gated = ! s.gated; }, true);
}

void ModuleTypeComponent::sliderValueChanged (juce::Slider* slider)
{
    const double value = slider->getValue();

    if (slider == &octaveKnob)
    {
        // The octave is the sequencer's, so it acts before any stage is set.
        manager.setOctaveDeferred ((int) value);
        if (onChange)
            onChange();
        return;
    }

    // Stage edits need a target; without one the other knobs change nothing.
    if (! hasTarget)
        return;

    // Knob edits pass false, so there is no refresh while dragging; the knob already shows the
    // value.
    if (slider == &velocityKnob)
        editGenerate ([value] (GenerateSettings& s) { s.velocity = value / 100.0; }, false);
    else if (slider == &relativeLengthKnob)
        editGenerate ([value] (GenerateSettings& s) { s.relativeLength = value / 100.0; }, false);
    else if (slider == &secondsLengthKnob)
        editGenerate ([value] (GenerateSettings& s) { s.secondsLength = value; }, false);
    else if (slider == &musicalLengthKnob)
    {
        // The value is truncated to an index and ignored outside 0 to numSyncedLengths - 1.
        const int index = (int) value;
        if (index < 0 || index >= numSyncedLengths)
            return;
        editGenerate ([index] (GenerateSettings& s) { s.syncedLength = index; }, false);
    }
    else if (slider == &probabilityKnob)
        editBranch ([value] (BranchSettings& s) { s.probability = value / 100.0; }, false);
}

//==============================================================================
juce::Rectangle<int> ModuleTypeComponent::getCardBounds() const
{
    // The card sits 2 * m below the anchor, centred across this component, and its height follows
    // the shown mode.
    const int top = anchorBounds.getBottom() + 2 * m;
    return { (getWidth() - cardWidth) / 2, top, cardWidth, cardHeight (shownMode) };
}

juce::Rectangle<int> ModuleTypeComponent::keptOpenArea() const
{
    // A band modeBandHeight tall at the card's top, 4 * m in from each side of this component.
    return { 4 * m, getCardBounds().getY(), getWidth() - 8 * m, modeBandHeight };
}

void ModuleTypeComponent::paint (juce::Graphics& g)
{
    const auto card = getCardBounds();
    // The pointer sits at the middle of this component, on the card's top edge.
    CardPaint::paint (g, palette, card.toFloat(),
                      CardPaint::pointer ((float) getWidth() / 2.0f, (float) card.getY(), true));

    if (shownMode == generateMode || shownMode == branchMode)
    {
        // A 1-pixel divider at the middle between the two columns, from 220 below the card top in
        // Generate (just above the rows at contentOffset + 132 = 224) or from contentOffset in
        // Branch, down to m above the card's bottom; Transpose has none.
        const int from = card.getY() + (shownMode == generateMode ? 220 : contentOffset);
        g.setColour (palette.colour5.withAlpha ((juce::uint8) 0x33));
        g.fillRect (juce::Rectangle<int> (getWidth() / 2, from, 1, card.getBottom() - m - from));
    }
}

void ModuleTypeComponent::resized()
{
    layOut();
}

void ModuleTypeComponent::layOut()
{
    const auto card = getCardBounds();
    const int dx = card.getX() - 120;   // the columns are given for a centred card
    const int T = card.getY();
    const int S = T + contentOffset;

    // Mode buttons: the visible ones as one centred row.
    juce::Array<StandardButton*> shown;
    for (auto* b : { &generateButton, &transposeButton, &branchButton })
        if (b->isVisible())
            shown.add (b);
    const auto xs = modeButtonXs (shown.size(), card.getX());
    for (int i = 0; i < shown.size(); ++i)
        shown[i]->setBounds (xs[(size_t) i], T + m, modeButtonWidth, modeButtonHeight);

    // Generate: four 80-pixel slots, 53 apart.
    const int left = columnLeft + dx, right = columnRight + dx;
    // The four slots take 320 pixels and the sides 64; what is left is split into three gaps.
    const int slotGap = (cardWidth - 64 - 320) / 3;
    const auto slotX = [&] (int i) { return left + i * (80 + slotGap); };
    octaveKnob.setBounds (slotX (0), S, 80, 80);
    velocityKnob.setBounds (slotX (1), S, 80, 80);
    for (auto* k : { &relativeLengthKnob, &secondsLengthKnob, &musicalLengthKnob })
        k->setBounds (slotX (2), S, 80, 80);
    // The type box is 112 wide with its right edge on slot 3's, so it reaches 32 pixels left of
    // that slot.
    noteLengthTypeBox.setBounds (slotX (3) + 80 - 112, S, 112, 80);
    octaveLabel.setBounds (slotX (0), S + 80, 80, 20);
    velocityLabel.setBounds (slotX (1), S + 80, 80, 20);
    // Spans from slot 2 to the type box's right edge, under both.
    noteLengthLabel.setBounds (slotX (2), S + 80, slotX (3) + 80 - slotX (2), 20);

    // The toggle rows start 132 below the content: 80 of knob, 20 of label and a gap of 32.
    const int rows = S + 132;
    // A label with its control directly to its right, both 32 high; the default 112 + 112 matches
    // the 224-wide descriptions.
    const auto row = [] (juce::Label& label, juce::Component& control, int x, int y, int labelWidth = 112,
                         int controlWidth = 112)
    {
        label.setBounds (x, y, labelWidth, 32);
        control.setBounds (x + labelWidth, y, controlWidth, 32);
    };

    if (shownKind == beatKind)
    {
        row (followPitchLabel, followPitchToggle, left, rows);
        followPitchDescription.setBounds (left, rows + 40, 224, 80);
        // On Beat stages the right column holds Allow notes with a 149-wide label and a 74-wide
        // toggle, and the two-line Reset label, 64 high, takes the place of a description under
        // it.
        row (allowNotesLabel, allowNotesToggle, right, rows, 149, 74);
        resetLabel.setBounds (right, rows + 40, 149, 64);
        resetToggle.setBounds (right + 149, rows + 40, 74, 32);
    }
    else
    {
        row (allowNotesLabel, allowNotesToggle, left, rows);
        allowNotesDescription.setBounds (left, rows + 40, 224, 80);
        row (resetLabel, resetToggle, right, rows);
        resetDescription.setBounds (right, rows + 40, 224, 80);
    }

    // Transpose: one 408-wide block.
    const int blockX = card.getX() + (cardWidth - 408) / 2;
    // The long label may run into the gap before its toggle.
    scalarTonesLabel.setBounds (blockX, S, 204 + 52, 32);
    // The toggle starts at 268, 12 pixels after the label's 256.
    scalarTonesToggle.setBounds (blockX + 204 + 64, S, 140, 32);
    scalarTonesDescription.setBounds (blockX, S + 40, 408, 80);
    rearrangeLabel.setBounds (blockX, S, 204, 32);
    rearrangeModeBox.setBounds (blockX + 204, S, 204, 32);
    rearrangeDescription.setBounds (blockX, S + 40, 408, 80);

    // Branch: the Generate grid.
    row (keepNoteLabel, keepNoteToggle, left, S);
    row (branchTransposeLabel, branchTransposeToggle, right, S);
    keepNoteDescription.setBounds (left, S + 40, 224, 80);
    branchTransposeDescription.setBounds (right, S + 40, 224, 100);
    row (holdLabel, holdToggle, left, S + 140);
    // The probability knob takes a row's 112 by 32 control place.
    row (probabilityLabel, probabilityKnob, right, S + 140);
    holdDescription.setBounds (left, S + 180, 224, 100);
    probabilityDescription.setBounds (right, S + 180, 224, 80);
}
