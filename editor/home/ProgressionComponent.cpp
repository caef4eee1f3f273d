/*
 * Shows a card above a stage button for choosing how the stage's module advances, with extra
 * controls for two advance types. Type 2 gets a seconds knob or a musical-length knob, swapped by
 * the free-timing button, and type 3 gets the first channel-filter knob and its label. refresh
 * reads the module's progression record under the manager's chain lock and copies it into the
 * controls without notifications. Each handler copies the record under the module's own lock,
 * changes one field, stores it with setProgression and then calls onChange. closeOnPress clears
 * the target, and layOut places nothing until a stage is targeted again.
 */
#include "editor/home/ProgressionComponent.h"

#include "editor/look/CardPaint.h"
#include "editor/widgets/TextLabel.h"
#include "engine/MidiModule.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    // getCardBounds puts a card of this height with its bottom edge 32 pixels above the anchor's
    // top edge.
    constexpr int cardHeight = 116;
    constexpr int labelWidth = 240;
    constexpr int selectorWidth = 208;
}

ProgressionComponent::ProgressionComponent (PitchSequencerManager& managerToUse)
    : StageOptionCard (managerToUse, -1)
{
    // Hidden until a stage is opened.
    setVisible (false);

    // F2: in F1 the text is wider than its 240 px.
    TextLabel::show (advanceLabel, "Advance sequence when", metrics.font2, juce::Justification::centredLeft);
    // Both labels let presses fall through to this component.
    advanceLabel.setBorderSize ({});
    advanceLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (advanceLabel);

    TextLabel::show (channelLabel, "MIDI Channel", metrics.font4, juce::Justification::centred);
    channelLabel.setBorderSize ({});
    channelLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (channelLabel);

    selectorLook.popupParent = this;
    selectorLook.drawUnderline = true;
    // The choices' texts are about as wide as the 208-pixel box: the smaller
    // font, and the text kept clear of the chevron.
    selectorLook.compactFont = true;
    selectorLook.centreText = true;
    advanceSelector.setLookAndFeel (&selectorLook);
    // Only a choice the user makes reaches applyAdvanceType, because refresh and
    // fillAdvanceChoices select items with dontSendNotification.
    advanceSelector.onChange = [this] { applyAdvanceType(); };
    addAndMakeVisible (advanceSelector);

    // Runs from 0.01 to 60 seconds in 0.001 steps and starts at 0.5; the skew puts 5 seconds at
    // the middle of the travel, so short times get half of the knob's range.
    addKnob (secondsKnob, secondsLook, *this, 0.01, 60.0, 0.001, 0.5);
    secondsKnob.setSkewFactorFromMidPoint (5.0);
    // An index into the synced lengths, in whole steps from 0 to numSyncedLengths − 1, starting at
    // 9.
    addKnob (musicalKnob, musicalLook, *this, 0.0, numSyncedLengths - 1, 1.0, 9.0);
    // One knob per channelFilter entry, each from 0 to 16 in whole steps.
    for (auto& k : channelKnobs)
        addKnob (k, channelLook, *this, 0.0, 16.0, 1.0, 0.0);

    freeTimingButton.setButtonText ("Free\ntiming");
    freeTimingButton.setWantsKeyboardFocus (false);
    freeTimingButton.onClick = [this] { toggleFreeTiming(); };
    setFreeTimingAppearance (false);
    addChildComponent (freeTimingButton);
}

// Detaches the listener and the look-and-feels from every knob and from the selector, so none of
// them is still in use when the look members are destroyed.
ProgressionComponent::~ProgressionComponent()
{
    for (auto* k : { &secondsKnob, &musicalKnob })
    {
        k->removeListener (this);
        k->setLookAndFeel (nullptr);
    }
    for (auto& k : channelKnobs)
    {
        k.removeListener (this);
        k.setLookAndFeel (nullptr);
    }
    advanceSelector.setLookAndFeel (nullptr);
}

//==============================================================================
void ProgressionComponent::showForStage (int index, int mode, juce::Rectangle<int> anchor, std::function<void()> changed)
{
    // A stage with no module is ignored, and the card keeps its current target and mode.
    if (manager.getModule (index) == nullptr)
        return;

    // Kept for fillAdvanceChoices, which passes it to ProgressionRules when it builds the list.
    pageMode = mode;
    openForStage (index, anchor, std::move (changed));
}

void ProgressionComponent::fillAdvanceChoices (MidiModule& module, int selectedType)
{
    const auto items = ProgressionRules::advanceChoices ([&module] (int type) { return module.isProgressionTypeAllowed (type); },
                                                         pageMode);

    // The box is rebuilt only if its item count, any text or any id differs from the wanted list;
    // a matching list leaves the box untouched.
    bool same = advanceSelector.getNumItems() == (int) items.size();
    for (int i = 0; same && i < (int) items.size(); ++i)
        same = advanceSelector.getItemText (i) == items[(size_t) i].text
               && advanceSelector.getItemId (i) == items[(size_t) i].id;
    if (same)
        return;

    advanceSelector.clear (juce::dontSendNotification);
    for (const auto& item : items)
        advanceSelector.addItem (item.text, item.id);
    advanceSelector.setSelectedId (selectedType, juce::dontSendNotification);
}

void ProgressionComponent::setFreeTimingAppearance (bool notSynced)
{
    // Free timing (not synced) shows colour5 fill with colour1 text, and synced shows the reverse.
    // The on and off colours are set alike, so the look depends only on the argument.
    freeTimingButton.setColour (juce::TextButton::buttonColourId, notSynced ? palette.colour5 : palette.colour1);
    freeTimingButton.setColour (juce::TextButton::buttonOnColourId, notSynced ? palette.colour5 : palette.colour1);
    freeTimingButton.setColour (juce::TextButton::textColourOffId, notSynced ? palette.colour1 : palette.colour5);
    freeTimingButton.setColour (juce::TextButton::textColourOnId, notSynced ? palette.colour1 : palette.colour5);
}

void ProgressionComponent::refresh()
{
    // The record is copied and the selector filled while the chain lock is held, and the other
    // controls are set after it is released. With no module, every control keeps what it showed.
    ProgressionSettings s;
    {
        const juce::ScopedLock cl (manager.chainLock);
        auto* module = moduleAtStage();
        if (module == nullptr)
            return;
        s = module->getProgression();
        fillAdvanceChoices (*module, (int) s.type);
    }

    const int type = (int) s.type;
    shownType = type;
    advanceSelector.setSelectedId (type, juce::dontSendNotification);

    // A knob is set only when its rounded value differs from the stored filter.
    for (size_t i = 0; i < channelKnobs.size(); ++i)
        if (juce::roundToInt (channelKnobs[i].getValue()) != s.channelFilter[i])
            channelKnobs[i].setValue (s.channelFilter[i], juce::dontSendNotification);
    // Only the first voice's filter has a place in the card.
    channelKnobs[0].setVisible (type == 3);
    channelLabel.setVisible (type == 3);

    // For type 2, synced shows the musical knob and free timing shows the seconds knob; any other
    // type hides both and the button. Seconds are compared with approximatelyEqual because they
    // are fractional.
    secondsKnob.setVisible (type == 2 && ! s.synced);
    if (! juce::approximatelyEqual (secondsKnob.getValue(), s.seconds))
        secondsKnob.setValue (s.seconds, juce::dontSendNotification);
    musicalKnob.setVisible (type == 2 && s.synced);
    if (juce::roundToInt (musicalKnob.getValue()) != s.syncedLengthIndex)
        musicalKnob.setValue (s.syncedLengthIndex, juce::dontSendNotification);

    freeTimingButton.setVisible (type == 2);
    // The button's look follows synced even while it is hidden, so it is already right when type 2
    // is chosen.
    setFreeTimingAppearance (! s.synced);

    layOut();
    repaint();
}

//==============================================================================
void ProgressionComponent::sliderValueChanged (juce::Slider* slider)
{
    // The moved knob's value is written into its own field and stored. A slider that is none of
    // these knobs, or a musical index outside 0 to numSyncedLengths − 1, returns before
    // setProgression and before onChange.
    auto* module = moduleAtStage();
    if (module == nullptr)
        return;

    const double value = slider->getValue();
    {
        const juce::ScopedLock ml (module->getLock());
        auto s = module->getProgression();

        if (slider == &secondsKnob)
            s.seconds = value;
        else if (slider == &musicalKnob)
        {
            const int index = (int) value;
            if (index < 0 || index >= numSyncedLengths)
                return;
            s.syncedLengthIndex = index;
        }
        else
        {
            bool found = false;
            for (size_t i = 0; i < channelKnobs.size(); ++i)
                if (slider == &channelKnobs[i])
                {
                    // The 1-step interval keeps the value whole, so the cast loses nothing.
                    s.channelFilter[i] = (int) value;
                    found = true;
                }
            if (! found)
                return;
        }

        module->setProgression (s, false);
    }

    if (onChange)
        onChange();
}

void ProgressionComponent::toggleFreeTiming()
{
    auto* module = moduleAtStage();
    if (module == nullptr)
        return;

    // The new value is kept so the button's look can be set after the lock is released.
    bool nowSynced;
    {
        const juce::ScopedLock ml (module->getLock());
        auto s = module->getProgression();
        s.synced = ! s.synced;
        nowSynced = s.synced;
        module->setProgression (s, false);
    }

    // The knobs are swapped from their current visibility instead of by a refresh: a visible
    // seconds knob hides and the musical knob appears, and the other way round.
    const bool secondsShown = secondsKnob.isVisible();
    secondsKnob.setVisible (! secondsShown);
    musicalKnob.setVisible (secondsShown);
    setFreeTimingAppearance (! nowSynced);
    freeTimingButton.repaint();

    // onChange runs only while this card and its parent are both visible; otherwise the module
    // still changes but nothing is reported.
    if (onChange && isVisible() && getParentComponent() != nullptr && getParentComponent()->isVisible())
        onChange();
}

void ProgressionComponent::applyAdvanceType()
{
    auto* module = moduleAtStage();
    const int newType = advanceSelector.getSelectedId();
    // Only ids 0 to 3 are stored; any other id, or a stage with no module, leaves the module
    // unchanged.
    if (module == nullptr || newType < 0 || newType > 3)
        return;

    {
        const juce::ScopedLock ml (module->getLock());
        auto s = module->getProgression();
        const int oldType = (int) s.type;
        s.type = (ProgressionType) newType;
        module->setProgression (s, false);

        // Both reports share the module's one pending name: the step is
        // recorded as "generate settings".
        auto g = module->getGenerateSettings();
        // ProgressionRules works out keepOriginalNotes from the old and new types, starting from
        // its current value.
        g.keepOriginalNotes = ProgressionRules::keepOriginalNotesAfter (oldType, newType, g.keepOriginalNotes);
        module->setGenerateSettings (g, false);
    }

    // refresh sets shownType, so the card width and the type's controls follow the new type before
    // the page is told.
    refresh();
    if (onChange)
        onChange();
}

//==============================================================================
int ProgressionComponent::getCardWidth() const
{
    // The width depends on whether a stage is targeted and on the type the last refresh showed.
    return ProgressionRules::cardWidth (stageIndex >= 0, shownType);
}

juce::Rectangle<int> ProgressionComponent::getCardBounds() const
{
    const int width = getCardWidth();
    // The card is centred across the component. For example, an anchor at y 600 gives a card top
    // of 600 − 32 − 116 = 452 and a bottom of 568.
    return { (getWidth() - width) / 2, anchorBounds.getY() - 32 - cardHeight, width, cardHeight };
}

void ProgressionComponent::closeOnPress()
{
    // Clearing hasTarget stops layOut, and a stageIndex of -1 gives getCardWidth its no-stage
    // width; then the base class's closeOnPress runs.
    hasTarget = false;
    stageIndex = -1;
    StageOptionCard::closeOnPress();
}

void ProgressionComponent::paint (juce::Graphics& g)
{
    const auto card = getCardBounds();
    // The pointer sits on the card's bottom edge at the component's horizontal centre, which is
    // also the card's centre.
    CardPaint::paint (g, palette, card.toFloat(),
                      CardPaint::pointer ((float) getWidth() / 2.0f, (float) card.getBottom(), false));
}

void ProgressionComponent::resized()
{
    layOut();
}

void ProgressionComponent::layOut()
{
    // Without a target there is no anchor to place the card against.
    if (! hasTarget)
        return;

    const auto card = getCardBounds();
    const int cy = card.getCentreY();

    // Both controls are centred on the card's middle row: the 28-pixel label at cy − 14 and the
    // 42-pixel selector at cy − 21.
    advanceLabel.setBounds (card.getX() + 32, cy - 14, labelWidth, 28);
    advanceSelector.setBounds (advanceLabel.getRight(), cy - 21, selectorWidth, 42);

    const int after = advanceSelector.getRight();
    // The seconds and musical knobs share one 80-pixel square, since type 2 shows one or the
    // other.
    secondsKnob.setBounds (after + 16, cy - 40, 80, 80);
    musicalKnob.setBounds (secondsKnob.getBounds());
    freeTimingButton.setBounds (secondsKnob.getRight() + 16, cy - 30, 80, 60);

    // The knob and its label, centred as one block.
    const int knobTop = cy - (64 + 20) / 2;
    // The 64-pixel knob over its 20-pixel label forms an 84-pixel block whose top is cy − 42; the
    // label is 96 pixels wide and centred under the knob.
    channelKnobs[0].setBounds (after + 32, knobTop, 64, 64);
    channelLabel.setBounds (channelKnobs[0].getBounds().getCentreX() - 48, knobTop + 64, 96, 20);
}
