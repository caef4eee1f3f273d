/*
 * The splash page where the user picks a client to link to or the MIDI chain. A SplashRefresh owns
 * the state: the client options, searching text, update offer, block-out and handshake. The page
 * copies that state into its labels and buttons in mirrorRules. refresh runs tick, then either
 * hands over to a chosen client or rebuilds the buttons and mirrors the state. Client buttons live
 * in a ClientButtonListComponent inside a vertical viewport, and a full-page BlockOutComponent can
 * cover everything while it shows a message.
 */
#include "editor/pages/SplashPage.h"

namespace
{
    constexpr float cornerSize = 6.0f;
    constexpr int scrollBarThickness = 6;
    constexpr int headingHeight = 44;
    constexpr int descriptionHeight = 80;
    constexpr int searchingLabelX = 126;
    constexpr int updateButtonDrop = 198;
    constexpr int tabOverhang = 8;
    constexpr int connectionLostMinWidth = 200;
    constexpr int blockOutLabelMinWidth = 310;
}

//==============================================================================
bool SplashPage::ClientOptionLookAndFeel::isClientText (const juce::String& text)
{
    // Client buttons are recognised by their text alone. Such text gets the two-part attributed
    // drawing; any other text is drawn through textsOf.
    return text.contains ("Glass Tide") || text.contains ("Fernhollow");
}

juce::AttributedString SplashPage::ClientOptionLookAndFeel::clientText (const juce::String& text) const
{
    // The text is split at the first "(". For example, "Glass Tide (Outdated)" gives "Glass Tide "
    // and "(Outdated)". With no bracket, the name is the whole text and the bracket part is empty.
    const auto name = text.upToFirstOccurrenceOf ("(", false, false);
    const auto bracket = text.fromFirstOccurrenceOf ("(", true, false);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (name, metrics.font2, palette.colour5);
    // A bracket containing "Outdated" gets the warning colour. Any other bracket is drawn at half
    // strength.
    s.append (bracket, metrics.font2, bracket.contains ("Outdated") ? palette.colour3 : palette.colour5.withAlpha (0.5f));
    return s;
}

void SplashPage::ClientOptionLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                const juce::Colour&, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    // Fill strength rises from resting (0x26) to hover (0x33) to pressed (0x40).
    g.setColour (palette.colour4.withAlpha ((juce::uint8) (down ? 0x40 : highlighted ? 0x33 : 0x26)));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    const float left = (float) metrics.margin / 2.0f, reach = (float) metrics.margin / 2.0f;
    const float tip = left + 12.0f, middle = h / 2.0f;
    g.setColour (palette.colour5);
    // The two strokes meet at the tip, making a right-pointing chevron 12 px wide at the left
    // margin.
    g.drawLine (left, middle - reach, tip, middle, 2.0f);
    g.drawLine (left, middle + reach, tip, middle, 2.0f);
}

void SplashPage::ClientOptionLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();

    if (! isClientText (text))
    {
        g.setColour (palette.colour5);
        for (const auto& t : textsOf (button))
            t.draw (g);
        return;
    }

    // The text area starts at the chevron's tip, so client names never overlap it.
    clientText (text).draw (g, button.getLocalBounds().withTrimmedLeft (metrics.margin / 2 + 12).toFloat());
}

std::vector<TextFit::Text> SplashPage::ClientOptionLookAndFeel::textsOf (juce::Component& c)
{
    auto* button = dynamic_cast<juce::TextButton*> (&c);
    // Client texts return nothing here, so TextFit sees only the texts this look draws through
    // TextFit.
    if (button == nullptr || isClientText (button->getButtonText()))
        return {};

    // Centred, clear of the chevron: the long update texts would touch it.
    const int chevronRight = metrics.margin / 2 + 12;
    TextFit::Text t;
    t.text = button->getButtonText();
    t.font = metrics.font2;
    // The area is trimmed equally on both sides so the text stays centred while keeping clear of
    // the chevron. between limits the ink to the right of it.
    t.area = button->getLocalBounds().reduced (chevronRight + metrics.margin / 2, 0);
    t.between = juce::Range<float> ((float) chevronRight + 1.0f, (float) button->getWidth());
    return { t };
}

//==============================================================================
SplashPage::ClientButtonListComponent::~ClientButtonListComponent()
{
    clearButtons();
}

void SplashPage::ClientButtonListComponent::addButton (std::unique_ptr<StandardButton> button)
{
    // The button is added as a child before it is stored. The list owns it and removes it again in
    // clearButtons.
    addAndMakeVisible (*button);
    buttons.push_back (std::move (button));
    // Laid out again after each add, so contentHeight always matches the number of buttons.
    resized();
}

void SplashPage::ClientButtonListComponent::clearButtons()
{
    for (auto& button : buttons)
    {
        removeChildComponent (button.get());
        // Looks are detached before the buttons are destroyed; the look belongs to the page, not
        // the list.
        button->setLookAndFeel (nullptr);
    }
    buttons.clear();
    contentHeight = 0;
}

void SplashPage::ClientButtonListComponent::resized()
{
    const int height = 2 * metrics.size4;
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (0, (int) i * (height + metrics.margin), getWidth(), height);

    contentHeight = clientListContentHeight ((int) buttons.size());
}

//==============================================================================
SplashPage::BlockOutComponent::BlockOutComponent (const juce::String& message)
{
    // Clicks stop here, never at the page below.
    setInterceptsMouseClicks (true, false);

    label.setColour (juce::Label::textColourId, palette.colour5);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (metrics.font2);
    label.setText (message, juce::dontSendNotification);
    addAndMakeVisible (label);
}

void SplashPage::BlockOutComponent::setMessage (const juce::String& message)
{
    // An unchanged message skips the relayout, since mirrorRules sets it on every refresh.
    if (message == label.getText())
        return;

    label.setText (message, juce::dontSendNotification);
    resized();
}

void SplashPage::BlockOutComponent::resized()
{
    // Wide enough for the message in our face; never narrower than 310.
    const int width = juce::jmax (blockOutLabelMinWidth, AppFont::textWidth (metrics.font2, label.getText()) + 2 * metrics.margin);
    // The label is centred near the top, one margin down.
    label.setBounds ((getWidth() - width) / 2, metrics.margin, width, metrics.size4);
}

void SplashPage::BlockOutComponent::paint (juce::Graphics& g)
{
    // The whole page is dimmed so the controls behind still show.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x59));

    const auto l = label.getBounds();
    g.setColour (palette.colour4.withAlpha ((juce::uint8) 0xbf));
    // The tab starts tabOverhang above the top edge, so only its lower corners appear rounded.
    g.fillRoundedRectangle ((float) l.getX(), (float) -tabOverhang, (float) l.getWidth(),
                            (float) (l.getBottom() + metrics.margin + tabOverhang), cornerSize);
}

//==============================================================================
SplashPage::SplashPage (LumivaneAudioProcessor& p, ClientLink& link, PitchSequencerManager&)
    : processor (p),
      rules (std::make_unique<SplashRefresh> (SplashLink::to (link), SplashUpdates::to (p.updateService)))
{
    const auto setUpLabel = [this] (juce::Label& label, const juce::String& text, const juce::Font& font,
                                    juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (justification);
        label.setColour (juce::Label::textColourId, palette.colour5);
        label.setInterceptsMouseClicks (false, false);
    };

    setUpLabel (controllerHeading, SplashText::controllerHeading, metrics.font3, juce::Justification::centred);
    setUpLabel (midiHeading, SplashText::midiHeading, metrics.font3, juce::Justification::centred);
    setUpLabel (clientDescriptionLabel, SplashText::clientDescription, metrics.font4, juce::Justification::centredTop);
    setUpLabel (midiDescriptionLabel, SplashText::midiDescription, metrics.font4, juce::Justification::centredTop);
    setUpLabel (searchingLabel, SplashText::searching, metrics.font4, juce::Justification::centredLeft);
    setUpLabel (connectionLostLabel, SplashText::connectionLost, metrics.font4, juce::Justification::centred);

    // Long descriptions wrap, never squeeze.
    clientDescriptionLabel.setMinimumHorizontalScale (1.0f);
    midiDescriptionLabel.setMinimumHorizontalScale (1.0f);

    for (auto* label : { &controllerHeading, &midiHeading, &clientDescriptionLabel, &midiDescriptionLabel, &searchingLabel })
        addAndMakeVisible (*label);

    // The page has no keyboard use: a focused button must not be pressed
    // by a key while the block-out is up.
    for (auto* button : { &connectToMidiButton, &updateButton })
    {
        button->setLookAndFeel (&optionLook);
        button->setWantsKeyboardFocus (false);
    }

    connectToMidiButton.setButtonText (SplashText::connectToMidi);
    connectToMidiButton.onClick = [this] { chooseMidiChain(); };
    addAndMakeVisible (connectToMidiButton);

    // The viewport does not own the list; the list is a member of the page.
    viewport.setViewedComponent (&clientList, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    // Vertical bar only, and hidden when not needed. Vertical scrolling still works without it;
    // horizontal scrolling is off.
    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);

    updateButton.setButtonText (SplashText::updateAvailable);
    updateButton.onClick = [this] { clickUpdate(); };
    // The update button, connection notice and block-out start hidden. mirrorRules and
    // showConnectionLost show them when needed.
    addChildComponent (updateButton);

    addChildComponent (connectionLostLabel);
    addChildComponent (blockOut);
}

SplashPage::~SplashPage()
{
    // A handshake that succeeded after the user chose the client still
    // becomes the destination: the link is up, and the next editor shows
    // the client's page.
    if (const auto kind = rules->finishConnection())
    {
        processor.connectToClientDestination (*kind);
        if (rules->getLink().requestClientState)
            rules->getLink().requestClientState();
    }

    // Buttons are cleared before the page's looks are detached, so no client button outlives
    // optionLook while still pointing at it.
    clientList.clearButtons();
    connectToMidiButton.setLookAndFeel (nullptr);
    updateButton.setLookAndFeel (nullptr);
}

void SplashPage::useServices (SplashLink link, SplashUpdates updates)
{
    // New rules are applied at once, without waiting for the next refresh.
    rules = std::make_unique<SplashRefresh> (std::move (link), std::move (updates));
    rebuildClientButtons();
    mirrorRules();
}

void SplashPage::refresh()
{
    ++refreshCount;

    // tick reports whether the client options changed. Only then are the buttons rebuilt, so a
    // steady list keeps its buttons and scroll position.
    const bool rebuilt = rules->tick (processor.reconnecting);

    if (const auto kind = rules->takeHandOver())
    {
        // A hand-over ends the refresh early: the page is about to be replaced, so nothing is
        // mirrored.
        handOverToClient (*kind);
        return;
    }

    if (rebuilt)
        rebuildClientButtons();

    mirrorRules();
}

void SplashPage::mirrorRules()
{
    const auto& r = *rules;

    clientDescriptionLabel.setText (r.getClientDescription(), juce::dontSendNotification);
    searchingLabel.setText (r.getSearchingText(), juce::dontSendNotification);

    updateButton.setVisible (r.isUpdateShown());
    updateButton.setButtonText (r.getUpdateText());
    updateButton.setEnabled (r.isUpdateEnabled());

    blockOut.setMessage (r.getBlockOutMessage());
    blockOut.setVisible (r.isBlockOutShown());
    // Brought to the front on each mirror so it covers every control, including buttons added
    // after it.
    if (r.isBlockOutShown())
        blockOut.toFront (false);
}

void SplashPage::rebuildClientButtons()
{
    clientList.clearButtons();

    for (const auto& option : rules->getClientOptions())
    {
        auto button = std::make_unique<StandardButton>();
        button->setLookAndFeel (&optionLook);
        button->setWantsKeyboardFocus (false);
        button->setButtonText (option.text);
        button->setEnabled (option.enabled);
        // The option's client is copied into the handler, so each button keeps its own client
        // after the options are rebuilt.
        button->onClick = [this, client = option.client] { chooseClient (client); };
        clientList.addButton (std::move (button));
    }

    // The page is laid out again so the viewport's height follows the new button count.
    resized();
}

void SplashPage::startSearching()
{
    rules->startSearching();
}

void SplashPage::clearClientButtons()
{
    rules->clearClients();
    rebuildClientButtons();
}

void SplashPage::reopen()
{
    // The old list is cleared before searching starts again, so stale clients are not shown while
    // the search runs.
    clearClientButtons();
    setVisible (true);
    showConnectionLost (false);
    startSearching();
}

void SplashPage::showConnectionLost (bool shouldShow)
{
    connectionLostLabel.setVisible (shouldShow);
    repaint();
}

//==============================================================================
void SplashPage::chooseMidiChain()
{
    // A client answering the handshake decides first.
    if (rules->isConnecting())
        return;

    if (onMidiChainChosen)
        onMidiChainChosen();
}

void SplashPage::chooseClient (const AvailableClient& client)
{
    // The page is updated only when the rules accept the choice; a refused choice leaves
    // everything as it was.
    if (rules->chooseClient (client))
        mirrorRules();
}

void SplashPage::clickUpdate()
{
    rules->clickUpdate();
    mirrorRules();
}

void SplashPage::handOverToClient (int productType)
{
    if (onClientChosen)
        onClientChosen (productType);
}

//==============================================================================
void SplashPage::paint (juce::Graphics& g)
{
    const int m = metrics.margin;

    g.setColour (palette.colour5.withAlpha ((juce::uint8) 0x80));
    // A one-pixel divider down the middle between the client half and the MIDI half, inset 2
    // margins at the top and bottom.
    g.fillRect (getWidth() / 2, 2 * m, 1, getHeight() - 4 * m);

    if (connectionLostLabel.isVisible())
    {
        const auto l = connectionLostLabel.getBounds();
        g.setColour (palette.colour4);
        // Drawn only while the notice shows. Like the block-out tab, it starts above the top edge
        // so only the lower corners are rounded.
        g.fillRoundedRectangle ((float) l.getX(), (float) -tabOverhang, (float) l.getWidth(),
                                (float) (l.getBottom() + tabOverhang), cornerSize);
    }
}

void SplashPage::resized()
{
    const int W = getWidth(), H = getHeight(), m = metrics.margin, half = W / 2;
    const int optionWidth = half - 4 * m;
    const int optionHeight = 2 * metrics.size4;

    controllerHeading.setBounds (0, 2 * m, half, headingHeight);
    midiHeading.setBounds (half, 2 * m, half, headingHeight);

    const int descriptionY = 2 * m + headingHeight + m;
    clientDescriptionLabel.setBounds (m, descriptionY, half - 2 * m, descriptionHeight);
    midiDescriptionLabel.setBounds (half + m, descriptionY, half - 2 * m, descriptionHeight);

    const int numClients = clientList.getNumButtons();
    const int listHeight = clientListHeight (numClients);
    // The list is centred vertically in the left half. It is 8 px wider than the buttons to leave
    // room for the 6 px scroll bar.
    viewport.setBounds (2 * m, (H - listHeight) / 2, optionWidth + 8, listHeight);
    // The list is as tall as its content, so the viewport scrolls once there are more rows than it
    // can show.
    clientList.setSize (optionWidth, clientList.getContentHeight());

    const int optionY = (H - optionHeight) / 2;
    connectToMidiButton.setBounds (half + 2 * m, optionY, optionWidth, optionHeight);
    updateButton.setBounds (half + 2 * m, optionY + updateButtonDrop, optionWidth, optionHeight);

    // With no clients yet, "searching" takes the place of the first button. Otherwise it moves to
    // the bottom of the page.
    if (numClients == 0)
        searchingLabel.setBounds (searchingLabelX, optionY, optionWidth, optionHeight);
    else
        searchingLabel.setBounds (searchingLabelX, H - 2 * m - metrics.size5, half, metrics.size5);

    // A tab hanging from the top edge, wide enough for the notice in our face.
    const int lostWidth = juce::jmax (connectionLostMinWidth,
                                      AppFont::textWidth (metrics.font4, connectionLostLabel.getText()) + 2 * m);
    connectionLostLabel.setBounds (half - lostWidth / 2, 0, lostWidth, 2 * m);

    // The block-out covers the whole page, so it catches every press while it is shown.
    blockOut.setBounds (getLocalBounds());
}
