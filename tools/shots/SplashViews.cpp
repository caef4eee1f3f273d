// The start page in each of its states, rendered through the editor's root
// so the backdrop shows behind it. The link and the update service are
// scripted: no discovery, no network.

#include "RootViews.h"
#include "ShotRegistry.h"

#include "editor/pages/SplashPage.h"

namespace
{
    constexpr int noOutput = LumivaneAudioProcessor::noDestination;

    // What the scripted link and update services report to the start page, and how many ticks to
    // run; the service lambdas read it live through the view's member.
    struct SplashScript
    {
        juce::Array<AvailableClient> clients;
        bool searching = true;          // discovery started before the ticks
        bool updateAvailable = false;
        // getDownloadsEnded is derived from this: 1 for a state of 2 or more, else 0.
        int downloadState = 0;
        bool reconnecting = false;
        bool connectionLost = false;
        int ticks = 300;
    };

    // clientId and clientNumber both take number, so one value identifies and numbers the client.
    AvailableClient client (ProductType type, int number, bool clientOutdated = false, bool hostOutdated = false)
    {
        AvailableClient c;
        c.productType = type;
        c.clientId = c.clientNumber = number;
        c.clientOutdated = clientOutdated;
        c.hostOutdated = hostOutdated;
        return c;
    }

    // Builds a RootView with no output, zero ticks and seed 3, so the page's services can be
    // replaced before any tick runs; the script's own ticks run afterwards.
    class SplashView : public juce::Component
    {
    public:
        // script is declared before view, so it is set before the lambdas that capture this can
        // read it, and it lives as long as the view.
        explicit SplashView (SplashScript s)
            : script (std::move (s)), view (RootView::Setup { noOutput, 0, 3 })
        {
            auto& page = view.getRoot().getSplashPage();

            // Linking always fails and searching and state requests do nothing, so only the client
            // list comes from the script.
            SplashLink link;
            link.isLinked = [] { return false; };
            link.getAvailableClients = [this] { return script.clients; };
            link.searchForClients = [] (int) {};
            link.connectToClient = [] (const AvailableClient&, SplashLink::ConnectedCallback) { return false; };
            link.requestClientState = [] {};

            SplashUpdates updates;
            updates.isUpdateAvailable = [this] { return script.updateAvailable; };
            updates.getDownloadState = [this] { return script.downloadState; };
            updates.getDownloadsEnded = [this] { return script.downloadState >= 2 ? 1 : 0; };
            updates.getDownloadFolderPath = [] { return juce::String(); };
            updates.downloadUpdate = [] {};
            updates.openFolder = [] (const juce::File&) { return false; };

            page.useServices (std::move (link), std::move (updates));
            // Searching, the lost tab and the reconnecting flag are all set before the ticks, so
            // the ticks animate the scripted state.
            if (script.searching)
                page.startSearching();
            if (script.connectionLost)
                page.showConnectionLost (true);
            view.getProcessor().reconnecting = script.reconnecting;

            for (int i = 0; i < script.ticks; ++i)
                view.getRoot().timerCallback();

            addAndMakeVisible (view);
            setSize (view.getWidth(), view.getHeight());
        }

    private:
        SplashScript script;
        RootView view;
    };

    // The lambda holds its own copy of the script, so each create builds a fresh view from the
    // same script.
    void add (ShotRegistry& registry, const juce::String& name, const juce::String& description, SplashScript script)
    {
        registry.add ("splash." + name, description, [script] { return std::make_unique<SplashView> (script); });
    }
}

void registerSplashViews (ShotRegistry& registry)
{
    using P = ProductType;

    // {} is the default script: searching, no clients, no update and 300 ticks.
    add (registry, "searching", "Searching with no clients: the dots in the middle of the empty client column", {});

    SplashScript three;
    three.clients = { client (P::Glasstide, 0x2a), client (P::Fernhollow, 12345678), client (P::Glasstide, 7, true) };
    add (registry, "clients", "Three clients of both kinds, one outdated (disabled, its bracket and the description warn)", three);

    SplashScript many;
    many.clients = { client (P::Glasstide, 1), client (P::Fernhollow, 2), client (P::Glasstide, 3),
                     client (P::Fernhollow, 4, false, true), client (P::Glasstide, 5) };
    add (registry, "clients.many", "Five clients: the list scrolls; a client newer than Lumivane", many);

    SplashScript lost;
    lost.connectionLost = true;
    add (registry, "lost", "The connection-lost tab hanging from the top edge", lost);

    SplashScript update;
    update.updateAvailable = true;
    add (registry, "update", "Update available under Connect to MIDI", update);

    // Starts from update, so updateAvailable stays true; it alone runs 12 ticks more than the
    // default.
    SplashScript downloading = update;
    downloading.downloadState = 1;
    downloading.ticks = 300 + 12;
    add (registry, "downloading", "Downloading, with its dots", downloading);

    // Starts from update as well, with updateAvailable still true.
    SplashScript failed = update;
    failed.downloadState = 3;
    add (registry, "download.failed", "A failed download offered again", failed);

    // Starts from three, so its three clients stay in the script.
    SplashScript reconnecting = three;
    reconnecting.reconnecting = true;
    add (registry, "reconnecting", "The block-out while a restored client is awaited", reconnecting);
}
