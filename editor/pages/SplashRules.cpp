/*
 * Implements the start page's texts and its tick-driven state machine. Each tick first picks up a
 * finished connection attempt and sets the block-out from the reconnecting flag and the connector.
 * It then either follows the link's client list (once searching) or counts down the search delay,
 * and finally advances the dots and follows the update service. An attempt started by chooseClient
 * runs in the connector. Its result becomes a hand-over only while the link is still up, and the
 * page takes it once through takeHandOver or, when it goes, through finishConnection.
 */
#include "editor/pages/SplashRules.h"

namespace
{
    constexpr int optionHeight = 48;
    constexpr int optionGap = 16;
    constexpr int visibleOptions = 3;
}

juce::String toPaddedHex (int number)
{
    // Two's complement: the low 24 bits are the residue modulo 2^24.
    const auto residue = (juce::uint32) number & 0xffffffu;
    // The residue never exceeds 0xffffff, so the int cast stays non-negative: 42 gives "00002A"
    // and -1 gives "FFFFFF".
    return juce::String::toHexString ((int) residue).paddedLeft ('0', 6).toUpperCase();
}

juce::String clientButtonText (const AvailableClient& client)
{
    // A client that cannot be chosen shows "Outdated" in place of its number.
    const auto content = isClientSelectable (client) ? toPaddedHex (client.clientNumber) : juce::String ("Outdated");

    switch (client.productType)
    {
        case ProductType::Glasstide:  return "Connect to Glass Tide (" + content + ")";
        case ProductType::Fernhollow: return "Connect to Fernhollow (" + content + ")";
        case ProductType::None:
        case ProductType::MidiOutput:
        default:                      return {};
    }
}

int clientListContentHeight (int numClients) noexcept
{
    // The trailing gap is dropped: two clients give 2 * 64 - 16 = 112.
    return numClients > 0 ? numClients * (optionHeight + optionGap) - optionGap : 0;
}

int clientListHeight (int numClients) noexcept
{
    // Five clients give min(3 * 64 - 16, 5 * 64 - 16) = min(176, 304) = 176, and the rest scroll.
    return juce::jmin (clientListContentHeight (visibleOptions), clientListContentHeight (numClients));
}

juce::String nextDotsText (const juce::String& current, const juce::String& base)
{
    // "Searching for clients.." becomes "...", and the bare base restarts at one dot.
    if (current == base + ".")
        return base + "..";
    if (current == base + "..")
        return base + "...";
    return base + ".";
}

//==============================================================================
SplashRefresh::SplashRefresh (SplashLink l, SplashUpdates u)
    : link (std::move (l)), updates (std::move (u))
{
}

SplashRefresh::~SplashRefresh() = default;

bool SplashRefresh::tick (bool reconnecting)
{
    pickUpConnection();

    reconnectingShown = reconnecting;
    // This also covers an attempt that chooseClient started, until the connector is no longer
    // busy.
    blockOutShown = reconnecting || connector.isBusy();

    bool rebuilt = false;
    // The client list is not read until a search has started.
    if (searching)
        rebuilt = followClientList();
    else
        runSearchDelay();

    advanceDots();
    followUpdate();
    return rebuilt;
}

void SplashRefresh::startSearching()
{
    link.searchForClients (-1);
    searching = true;
}

void SplashRefresh::clearClients()
{
    options.clear();
}

juce::String SplashRefresh::getBlockOutMessage() const
{
    return reconnectingShown || ! connector.isBusy() ? SplashText::reconnecting : SplashText::connecting;
}

bool SplashRefresh::followClientList()
{
    const auto clients = link.getAvailableClients();

    // Clients are compared by button text, so only a change that alters some text, the count or
    // the order rebuilds the options.
    bool same = (size_t) clients.size() == options.size();
    for (int i = 0; same && i < clients.size(); ++i)
        same = clientButtonText (clients.getReference (i)) == options[(size_t) i].text;

    if (same)
        return false;

    options.clear();
    for (const auto& client : clients)
    {
        ClientOption option { client, clientButtonText (client), isClientSelectable (client) };

        // The last outdated entry names the side that must be updated;
        // nothing brings the first text back.
        if (client.clientOutdated)
            description = SplashText::clientOutdated;
        else if (client.hostOutdated)
            description = SplashText::hostOutdated;

        options.push_back (option);
    }
    return true;
}

void SplashRefresh::runSearchDelay()
{
    // The delay starts at 48 ticks. Once searching is set, tick stops calling this.
    if (searchDelay > 0)
    {
        --searchDelay;
        return;
    }

    // A link that is up needs no search; the delay keeps counting so the
    // first tick with the link down starts one.
    if (link.isLinked())
    {
        // While the link stays up, the count goes below zero, so no new delay is waited once it
        // drops.
        --searchDelay;
        return;
    }

    startSearching();
}

void SplashRefresh::advanceDots()
{
    // With the pre-decrement, a countdown of 12 advances the dots on every twelfth tick.
    if (--dotCountdown >= 1)
        return;

    searchingText = nextDotsText (searchingText, SplashText::searching);
    // The update text gains dots only while a download runs.
    if (updates.getDownloadState() == downloading)
        updateText = nextDotsText (updateText, SplashText::downloading);

    dotCountdown = dotTicks;
}

void SplashRefresh::followUpdate()
{
    updateShown = updates.isUpdateAvailable();
    if (! updateShown)
        return;

    // Read the count first: a download that ended has set its state before
    // counting itself.
    const bool newOutcome = endedAtClick.has_value() && updates.getDownloadsEnded() > *endedAtClick;
    const auto state = updates.getDownloadState();

    // A retry that fails before any dot showed leaves the text as it was;
    // the new outcome still brings the button back.
    if (state == done && (updateText != SplashText::downloaded || newOutcome))
    {
        updateText = SplashText::downloaded;
        updateEnabled = true;
        updateAction = UpdateAction::openFolder;
        endedAtClick.reset();
    }
    else if (state == failed && (updateText != SplashText::downloadFailed || newOutcome))
    {
        updateText = SplashText::downloadFailed;
        updateEnabled = true;
        updateAction = UpdateAction::download;
        endedAtClick.reset();
    }
}

void SplashRefresh::clickUpdate()
{
    if (! updateShown || ! updateEnabled)
        return;

    if (updateAction == UpdateAction::openFolder)
    {
        const auto path = updates.getDownloadFolderPath();
        // The folder opens only when the service's path is absolute and names an existing
        // directory; otherwise the click does nothing.
        if (juce::File::isAbsolutePath (path))
            if (const juce::File folder (path); folder.isDirectory())
                updates.openFolder (folder);
        return;
    }

    // The count is recorded before the download starts, so followUpdate treats only downloads that
    // end after this click as a new outcome. That outcome re-enables the button.
    endedAtClick = updates.getDownloadsEnded();
    updates.downloadUpdate();
    updateEnabled = false;
}

//==============================================================================
bool SplashRefresh::chooseClient (const AvailableClient& client)
{
    if (! isClientSelectable (client) || connector.isBusy())
        return false;

    // If the connector refuses to start, no block-out is shown.
    if (! connector.start (link.connectToClient, client))
        return false;

    // This is set at once, so the block-out takes clicks before the next tick runs.
    blockOutShown = true;
    return true;
}

void SplashRefresh::pickUpConnection()
{
    // A new result replaces any hand-over not yet taken, even with nullopt.
    if (auto result = connector.takeResult())
        handOver = handOverFor (*result);
}

std::optional<int> SplashRefresh::handOverFor (const ClientConnector::Result& result) const
{
    // A link lost again before this tick leaves the page as it is; the
    // root has shown the notice.
    if (! result.connected || ! ProductTypes::isClient (result.productType) || ! link.isLinked())
        return std::nullopt;

    return ProductTypes::toInt (result.productType);
}

std::optional<int> SplashRefresh::takeHandOver()
{
    auto kind = handOver;
    handOver.reset();
    return kind;
}

std::optional<int> SplashRefresh::finishConnection()
{
    // A result from the attempt wins; otherwise any hand-over picked up on an earlier tick is
    // returned.
    if (auto result = connector.waitForResult())
        return handOverFor (*result);
    return takeHandOver();
}
