/*
 * A pop-up card for choosing the scale the pitch sequencer quantizes to. The scale box, the root
 * rocker and twelve pitch-class keys each turn a press into a call on the PitchSequencerManager,
 * with QuantizerRules deciding the pitch classes, names and layout. The page keeps two preset
 * lists, one per mode, and picks between them on isChainMode. refresh must run before the page is
 * shown, because it sets the mode, fills the box and sets the key texts that layout and painting
 * depend on. After an edit, updateToggleStates re-reads the manager so each key's look matches
 * what the manager holds.
 */
#include "editor/pages/QuantizerPage.h"

#include "editor/look/CardPaint.h"
#include "editor/widgets/OverlayPress.h"
#include "engine/PitchSequencerManager.h"
#include "processor/ClientUpdates.h"

using namespace QuantizerRules;

QuantizerPage::QuantizerPage (ClientUpdates* updatesToUse, PitchSequencerManager& managerToUse)
    : updates (updatesToUse), manager (managerToUse)
{
    // Pop-up lists open inside this page, so they sit over the card rather than in a separate
    // window.
    boxLook.popupParent = this;
    boxLook.drawUnderline = true;
    boxLook.centreText = true;
    // The longest names ("Octaves and fifths") fit the box in the compact
    // font, and all eight items fit the page's height at once.
    boxLook.compactFont = true;
    scaleBox.setLookAndFeel (&boxLook);
    scaleBox.onChange = [this] { applySelectedScale(); };
    addAndMakeVisible (scaleBox);

    // Labels are only text: clicks pass through them to the page, so a press on a label outside
    // the card still reaches mouseDown.
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, palette.colour5);
        label.setFont (metrics.font4);
        label.setInterceptsMouseClicks (false, false);
    };
    setUpLabel (scaleLabel, "Scale");
    addAndMakeVisible (scaleLabel);

    // The rocker always shows the manager's root, so undo or a preset load changes its text at the
    // next update.
    rootRocker.getText = [this] { return rootName (manager.getModuleContext().rootNote); };
    // Disabled under "Custom", so every update of the rocker agrees with
    // its inactive look; stepping wraps, so range never disables a step.
    rootRocker.getStepEnablement = [this]
    {
        const bool enabled = rootStepsEnabled (scaleBox.getSelectedId());
        return std::make_pair (enabled, enabled);
    };
    rootRocker.onStep = [this] (int direction)
    {
        // The rocker passes only ±1. Wrapping is left to the manager and rootName; for example, a
        // root of -1 is shown as "B".
        manager.setRootNote (manager.getModuleContext().rootNote + direction);
        // A root step moves every class of a named scale in the chain mode, so the keys are
        // re-read at once.
        updateToggleStates();
    };
    // "C#/Db" fits between the buttons only without the label's side borders.
    rootRocker.label.setBorderSize ({ 1, 0, 1, 0 });
    addChildComponent (rootRocker);
    setUpLabel (rootLabel, "Root note");
    addChildComponent (rootLabel);

    // Key i stands for pitch class i. Its text is set again by refresh once the mode is known.
    for (int i = 0; i < 12; ++i)
    {
        auto& button = pitchButtons[(size_t) i];
        button.setLookAndFeel (&pitchLooks[(size_t) i]);
        button.setButtonText (juce::String (i));
        button.onClick = [this, i] { togglePitchClass (i); };
        addAndMakeVisible (button);
    }

    // Starts hidden, so nothing is shown until showAt.
    setVisible (false);
}

QuantizerPage::~QuantizerPage()
{
    // The pop-up is closed before the looks are detached, so an open list is not left drawing with
    // a look that is about to be destroyed.
    scaleBox.hidePopup();
    scaleBox.setLookAndFeel (nullptr);
    for (auto& button : pitchButtons)
        button.setLookAndFeel (nullptr);
}

//==============================================================================
const std::vector<ScalePreset>& QuantizerPage::presetsInUse() const
{
    // Chain mode offers all eight presets; a client offers only four. Each list keeps its own
    // "Custom" set.
    return isChainMode ? chainPresets : clientPresets;
}

std::vector<ScalePreset>& QuantizerPage::presetsInUse()
{
    return isChainMode ? chainPresets : clientPresets;
}

const ScalePreset& QuantizerPage::findPreset (int id) const
{
    return QuantizerRules::findPreset (presetsInUse(), id);
}

void QuantizerPage::showAt (juce::Rectangle<int> anchorBounds, int pageMode)
{
    // The anchor is stored before refresh, because refresh ends in resized, which lays out the
    // card from the anchor.
    anchor = anchorBounds;
    refresh (ProductTypes::isChainPage (pageMode));
    resized();
    setVisible (true);
    toFront (false);
}

void QuantizerPage::close()
{
    scaleBox.hidePopup();
    setVisible (false);
}

void QuantizerPage::refresh (bool chainMode)
{
    isChainMode = chainMode;
    // The handler is detached while the box is rebuilt, so neither clearing nor reselecting
    // commits a scale. It is restored near the end.
    scaleBox.onChange = nullptr;
    scaleBox.clear (juce::dontSendNotification);

    // Presets with an empty name are left out of the box.
    for (auto& preset : presetsInUse())
        if (preset.name.isNotEmpty())
            scaleBox.addItem (preset.name, preset.id);

    const auto context = manager.getModuleContext();
    const auto choice = choiceOnRefresh (presetsInUse(), context.scaleOption, chainMode);
    scaleBox.setSelectedId (choice.selectedId, juce::dontSendNotification);

    // Commit only happens when the manager's option is not in this mode's list. For example,
    // option 4 ("Major") opened for a client falls back to 3, and that fallback becomes a "scale
    // change" step.
    if (choice.commit)
    {
        applySelectedScale();
    }
    else if (choice.selectedId == customId)
    {
        // When "Custom" is already selected, its stored set is filled from the manager's classes
        // (sorted), so it matches what is playing.
        auto classes = context.quantizedPitches;
        classes.sort();
        QuantizerRules::findPreset (presetsInUse(), customId).pitchClasses = classes;
    }

    rootRocker.setVisible (chainMode);
    rootLabel.setVisible (chainMode);
    // The rocker is hidden for a client, so its enablement only matters in the chain mode.
    if (chainMode)
        rootRocker.setActive (rootStepsEnabled (scaleBox.getSelectedId()));

    for (int i = 0; i < 12; ++i)
        pitchButtons[(size_t) i].setButtonText (pitchButtonText (i, chainMode));

    scaleBox.onChange = [this] { applySelectedScale(); };
    rootRocker.update();
    updateToggleStates();
    resized();
}

juce::String QuantizerPage::getScaleDisplayName() const
{
    const auto context = manager.getModuleContext();
    // Reads the option and root from the manager, not from the box, so the name is right even
    // while the page is hidden.
    return displayName (presetsInUse(), context.scaleOption, context.rootNote, isChainMode);
}

void QuantizerPage::applySelectedScale()
{
    const int id = scaleBox.getSelectedId();
    // Ids outside 1..customId are ignored; an empty box, for example, reports 0.
    if (id < 1 || id > customId)
        return;

    // Copied, not referenced: a client preset is looked up in the list but not changed here.
    const auto preset = findPreset (id);
    // In the chain mode, a named preset moves with the root. For example, "Major" at root 2 gives
    // {2,4,6,7,9,11,1}, sorted to {1,2,4,6,7,9,11}. "Custom" and client presets go to the manager
    // as stored.
    manager.setScale (appliedPitchClasses (preset, manager.getModuleContext().rootNote, isChainMode), id);

    // With no ClientUpdates given, the scale change is not reported to any client.
    if (updates != nullptr)
        updates->edited (ClientUpdates::scale);

    rootRocker.setActive (rootStepsEnabled (id));
    updateToggleStates();
}

void QuantizerPage::togglePitchClass (int pitchClass)
{
    const int id = scaleBox.getSelectedId();
    if (id < 1 || id > customId || pitchClass < 0 || pitchClass > 11)
        return;

    // Built on what the manager holds now, also while "Custom" is selected:
    // after an undo or a preset load the remembered custom set is stale,
    // and a press must not bring back classes the user no longer has.
    auto& custom = QuantizerRules::findPreset (presetsInUse(), customId);
    // toggled removes the class if present or appends it. For example, C Major {0,2,4,5,7,9,11}
    // with key 1 pressed becomes {0,2,4,5,7,9,11,1}, which appliedPitchClasses then sorts.
    custom.pitchClasses = toggled (manager.getQuantizedPitches(), pitchClass);

    // The box is switched to "Custom" without a notification, so the single applySelectedScale
    // below makes one scale step, not two.
    if (id != customId)
        scaleBox.setSelectedId (customId, juce::dontSendNotification);

    applySelectedScale();
}

void QuantizerPage::updateToggleStates()
{
    const auto classes = manager.getQuantizedPitches();
    for (int i = 0; i < 12; ++i)
    {
        const bool inScale = classes.contains (i);
        auto& look = pitchLooks[(size_t) i];
        // Only keys whose state changed are repainted, because this also runs from paint through
        // followModel.
        if (look.isInScale != inScale)
        {
            look.isInScale = inScale;
            pitchButtons[(size_t) i].repaint();
        }
    }
}

void QuantizerPage::followModel()
{
    updateToggleStates();
    rootRocker.update();

    const int option = manager.getModuleContext().scaleOption;
    // An option this mode's box does not offer (a chain scale while in client mode) leaves the
    // selection as it is rather than clearing it.
    if (option != scaleBox.getSelectedId() && scaleBox.indexOfItemId (option) >= 0)
    {
        scaleBox.setSelectedId (option, juce::dontSendNotification);
        // An undo into or out of "Custom" changes what the rocker may do.
        rootRocker.setActive (rootStepsEnabled (option));
    }
}

//==============================================================================
void QuantizerPage::mouseDown (const juce::MouseEvent& e)
{
    if (OverlayPress::closesCard (e, *this, layoutFor (anchor, isChainMode).card))
        close();
}

void QuantizerPage::paint (juce::Graphics& g)
{
    // Layout is worked out again on each paint from the anchor and mode, so paint and resized
    // always use the same geometry.
    const auto layout = layoutFor (anchor, isChainMode);

    juce::Path pointer;
    pointer.addTriangle (layout.pointer[0], layout.pointer[1], layout.pointer[2]);
    CardPaint::paint (g, palette, layout.card.toFloat(), pointer);

    g.setColour (palette.colour5.withAlpha ((juce::uint8) 0x33));
    g.fillRect (layout.separator);

    followModel();
}

void QuantizerPage::resized()
{
    const auto layout = layoutFor (anchor, isChainMode);
    for (size_t i = 0; i < pitchButtons.size(); ++i)
        pitchButtons[i].setBounds (layout.pitchButtons[i]);

    rootRocker.setBounds (layout.rocker);
    rootLabel.setBounds (layout.rootLabel);
    scaleBox.setBounds (layout.box);
    scaleLabel.setBounds (layout.scaleLabel);

    // One font for every key: the largest in which each name keeps clear of the ring.
    juce::StringArray names;
    for (auto& button : pitchButtons)
        names.add (button.getButtonText());
    // Every key has the same bounds (one cell grown by the overhang), so the first key's bounds
    // stand for all twelve.
    const auto font = pitchLooks[0].keyFontFor (names, pitchButtons[0].getLocalBounds());
    for (auto& look : pitchLooks)
        look.keyFont = font;
}

//==============================================================================
void QuantizerPage::ScaleButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                  bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (palette.colour5);

    // A filled disc means the class is in the scale. Otherwise a 2 px ring is drawn inset by 1 px,
    // so the stroke stays inside the button; jmax keeps a tiny button from getting a negative
    // size.
    if (isInScale)
        g.fillEllipse (0.0f, 0.0f, w, h);
    else
        g.drawEllipse (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 2.0f);
}

void QuantizerPage::ScaleButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text is inverted on a filled key so it stays readable against the disc.
    g.setColour (isInScale ? palette.colour1 : palette.colour5);
    buttonText (button).draw (g);
}

TextFit::Text QuantizerPage::ScaleButtonLookAndFeel::buttonText (const juce::TextButton& button) const
{
    return keyText (button.getButtonText(), button.getLocalBounds(), keyFont);
}

TextFit::Text QuantizerPage::ScaleButtonLookAndFeel::keyText (const juce::String& text, juce::Rectangle<int> key,
                                                              const juce::Font& font)
{
    TextFit::Text t;
    t.text = text;
    t.font = font;
    t.area = key;
    // A scale of 1 means text is never squeezed sideways to fit; a smaller font is chosen instead.
    t.minimumHorizontalScale = 1.0f;
    // Inside the ring of a key out of the scale (as far in as a filled key's edge).
    const auto circle = key.toFloat();
    // For a 40 px key the disc is centred with radius 18, which is 2 px inside the ring's outer
    // edge.
    t.disc = TextFit::Disc { circle.getCentre(), juce::jmin (circle.getWidth(), circle.getHeight()) / 2.0f - 2.0f };
    return t;
}

juce::Font QuantizerPage::ScaleButtonLookAndFeel::keyFontFor (const juce::StringArray& names, juce::Rectangle<int> key) const
{
    const auto clearOfRing = [&] (const juce::Font& font)
    {
        for (const auto& name : names)
        {
            const auto t = keyText (name, key, font);
            // A font fails if any name's ink reaches past the disc radius minus TextFit's
            // clearance.
            if (TextFit::inkReach (t.arrange(), t.disc->centre) > t.disc->radius - TextFit::clearance)
                return false;
        }
        return true;
    };

    // Fonts are tried from largest to smallest. font6 is returned without being checked.
    for (const auto* font : { &metrics.font4, &metrics.font5 })
        if (clearOfRing (*font))
            return *font;
    return metrics.font6;
}

std::vector<TextFit::Text> QuantizerPage::ScaleButtonLookAndFeel::textsOf (juce::Component& c)
{
    // Only text buttons have texts. Any other component gives an empty list.
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        return { buttonText (*button) };
    return {};
}

juce::PopupMenu::Options QuantizerPage::ScaleBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return StandardComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (box, label).withItemThatMustBeVisible (0);
}
