#pragma once

// The start page's rules: its texts, the client list's height and the
// refresh state machine (searching, client list, dots, update button,
// block-out, connecting). Plain code without components, so tests drive
// it tick by tick with fakes of the link and the update service.
//
// Message thread only, except the connection attempt, which runs on a
// thread of its own (ClientConnector).

#include "editor/pages/SplashServices.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace SplashText
{
    inline constexpr const char* controllerHeading  = "Controller";
    inline constexpr const char* midiHeading        = "MIDI";
    inline constexpr const char* clientDescription  = "Control other Brisvale Sound products via direct connection.";
    inline constexpr const char* midiDescription    = "Create a customizable chain of devices for generating and processing MIDI.";
    inline constexpr const char* clientOutdated     = "One or more clients are outdated!\nUpdate the client plug-in to connect.";
    inline constexpr const char* hostOutdated       = "Lumivane is out of date relative to one or more clients! Update Lumivane to connect.";
    inline constexpr const char* connectToMidi      = "Connect to MIDI";
    inline constexpr const char* searching          = "Searching for clients";
    inline constexpr const char* downloading        = "Downloading";
    inline constexpr const char* updateAvailable    = "Update available! Download";
    inline constexpr const char* downloaded         = "Downloaded! Click to open";
    inline constexpr const char* downloadFailed     = "Download failed! Retry?";
    inline constexpr const char* connectionLost     = "Connection with client lost!";
    inline constexpr const char* reconnecting       = "Attempting to reconnect to client...";
    // Our own: the block-out while a chosen client answers the handshake.
    inline constexpr const char* connecting         = "Connecting to client...";
}

// The number modulo 2^24 (a negative one as its non-negative residue) as
// six upper-case hexadecimal digits.
juce::String toPaddedHex (int number);

// "Connect to Glass Tide (00002A)", "Connect to Fernhollow (Outdated)"; the
// empty text for any other product.
juce::String clientButtonText (const AvailableClient&);

// Whether a client can be chosen: neither side is outdated.
inline bool isClientSelectable (const AvailableClient& c) noexcept { return ! c.clientOutdated && ! c.hostOutdated; }

// The client list's visible height: up to three buttons of 48 with gaps of
// 16, then it scrolls; 0 for none.
int clientListHeight (int numClients) noexcept;
// The list's full height: n buttons with gaps between them.
int clientListContentHeight (int numClients) noexcept;

// "base." -> "base.." -> "base..." -> "base." (any other text -> "base.").
juce::String nextDotsText (const juce::String& current, const juce::String& base);

class SplashRefresh
{
public:
    static constexpr int tickRate = 24;
    static constexpr int searchDelayTicks = 2 * tickRate;
    static constexpr int dotTicks = tickRate / 2;

    enum DownloadState { idle = 0, downloading = 1, done = 2, failed = 3 };

    struct ClientOption
    {
        AvailableClient client;
        juce::String text;
        bool enabled = true;
    };

    enum class UpdateAction { download, openFolder };

    SplashRefresh (SplashLink link, SplashUpdates updates);
    // Waits for a connection attempt that still runs.
    ~SplashRefresh();

    // One tick while the page is visible. `reconnecting` is the
    // processor's flag for a restored client not yet linked. Returns true
    // when the client list was rebuilt.
    bool tick (bool reconnecting);

    // Discovery without a client to reconnect to; no delay.
    void startSearching();
    void clearClients();

    bool isSearching() const noexcept { return searching; }
    int getSearchDelay() const noexcept { return searchDelay; }
    const std::vector<ClientOption>& getClientOptions() const noexcept { return options; }
    const juce::String& getClientDescription() const noexcept { return description; }
    const juce::String& getSearchingText() const noexcept { return searchingText; }

    // The block-out covers the page while the processor reconnects to a
    // restored client or a chosen client is being connected.
    bool isBlockOutShown() const noexcept { return blockOutShown; }
    juce::String getBlockOutMessage() const;

    bool isUpdateShown() const noexcept { return updateShown; }
    const juce::String& getUpdateText() const noexcept { return updateText; }
    bool isUpdateEnabled() const noexcept { return updateEnabled; }
    UpdateAction getUpdateAction() const noexcept { return updateAction; }
    // The update button's click: starts a download (then disabled until it
    // ends) or opens the download folder when it exists.
    void clickUpdate();

    // Starts connecting to a client on a thread of its own. False when it
    // cannot be chosen or an attempt already runs.
    bool chooseClient (const AvailableClient&);
    bool isConnecting() const noexcept { return connector.isBusy(); }

    // After a tick: the product (a client's ProductType number) of a client
    // that was connected and is still linked, which the page hands over to;
    // taken once.
    std::optional<int> takeHandOver();

    // For a page that goes while an attempt runs: waits for it and returns
    // the product it connected to, as takeHandOver would.
    std::optional<int> finishConnection();

    const SplashLink& getLink() const noexcept { return link; }

private:
    void pickUpConnection();
    std::optional<int> handOverFor (const ClientConnector::Result&) const;
    bool followClientList();
    void runSearchDelay();
    void advanceDots();
    void followUpdate();

    SplashLink link;
    SplashUpdates updates;
    ClientConnector connector;

    bool searching = false;
    int searchDelay = searchDelayTicks;
    int dotCountdown = dotTicks;

    std::vector<ClientOption> options;
    juce::String description = SplashText::clientDescription;
    juce::String searchingText = SplashText::searching;

    bool blockOutShown = false;
    bool reconnectingShown = false;

    bool updateShown = false;
    juce::String updateText = SplashText::updateAvailable;
    bool updateEnabled = true;
    UpdateAction updateAction = UpdateAction::download;
    // The service's count of ended downloads when the button started one.
    std::optional<int> endedAtClick;

    std::optional<int> handOver;

    JUCE_DECLARE_NON_COPYABLE (SplashRefresh)
};
