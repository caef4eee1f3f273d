/*
 * Tests the link's client list and message routing. The list tests drive clearClientList and
 * mergeClientList directly, with no sockets. The other tests use LinkedClient or LinkFixture, so
 * that real peers answer, list themselves and record what reaches them on the wire.
 */
#include "ClientLink.h"

#include "LinkTestFixture.h"
#include "WireTestUtil.h"

namespace
{
    // Gives a client whose id and number are both `id`, so a case can name it by a single integer.
    AvailableClient makeClient (ProductType product, int id, bool outdated = false)
    {
        AvailableClient c;
        c.productType = product;
        c.clientId = id;
        c.clientNumber = id;
        c.clientOutdated = outdated;
        return c;
    }

    // Gives the clientIds in list order, so a test can compare a list's order with one vector.
    std::vector<int> ids (const juce::Array<AvailableClient>& list)
    {
        std::vector<int> v;
        for (auto& c : list)
            v.push_back (c.clientId);
        return v;
    }
}

TEST (ClientLink, MergeKeepsFirstSeenOrder)
{
    const auto a = makeClient (ProductType::Glasstide, 1);
    const auto b = makeClient (ProductType::Fernhollow, 2);
    const auto c = makeClient (ProductType::Glasstide, 3);

    // Each case merges `held` and then `round` into an empty list. The result holds only the
    // clients of the last round, in the order they were first seen. For example { c, a } then { a,
    // b, c } keeps 3 and 1 where they were and adds 2 after them.
    struct Case { juce::Array<AvailableClient> held, round; std::vector<int> expected; };
    // The cases cover these rules: a held client that misses the round is dropped (c in the first
    // case). An empty round empties the list. A client twice in one round is kept once.
    const Case cases[] = {
        { { b, c }, { a, b }, { 2, 1 } },
        { {}, { a, b }, { 1, 2 } },
        { { a, b }, {}, {} },
        { { a }, { a, a }, { 1 } },
        { { c, a }, { a, b, c }, { 3, 1, 2 } },
    };

    TempFolder temp;
    ClientLink link (fastLinkTimings(), { temp / "config", temp / "sockets" });

    for (auto& k : cases)
    {
        // Each case starts from an empty list, so no case sees what an earlier case left.
        link.clearClientList();
        link.mergeClientList (k.held);
        link.mergeClientList (k.round);
        EXPECT_EQ (ids (link.getAvailableClients()), k.expected);
    }

    // A record that differs only in a flag is the same client and is kept
    // as first seen.
    link.clearClientList();
    link.mergeClientList ({ a });
    link.mergeClientList ({ makeClient (ProductType::Glasstide, 1, true) });
    ASSERT_EQ (link.getAvailableClients().size(), 1);
    EXPECT_FALSE (link.getAvailableClients()[0].clientOutdated);

    // Another product with the same id is another client.
    link.mergeClientList ({ a, makeClient (ProductType::Fernhollow, 1) });
    EXPECT_EQ (link.getAvailableClients().size(), 2);
}

TEST (ClientLink, HandlesMessagesOnlyInControllerMode)
{
    TempFolder temp;
    ClientLink link (fastLinkTimings(), { temp / "config", temp / "sockets" });

    int responses = 0;
    std::vector<juce::String> states;
    // The handler checks every response it gets against the 5 set below. A count of 0 therefore
    // shows that nothing reached it.
    link.setStateResponseHandler ([&] (const QuillonMessage::StateResponseMessage& r) { ++responses; EXPECT_EQ (r.finalValue, 5); });

    QuillonMessage response (QuillonMessage::StateResponse);
    response.stateResponse.finalValue = 5;
    QuillonMessage state (QuillonMessage::ClientState);
    state.clientState = "one";

    // Before the processor is prepared nothing is handled, and the one-shot
    // handler stays for later.
    link.setClientStateHandler ([&] (const juce::String& s) { states.push_back (s); });
    link.handleMessage (response);
    link.handleMessage (state);
    EXPECT_EQ (responses, 0);
    EXPECT_TRUE (states.empty());

    // Only this mode lets the two messages handled above through. The client state handler was set
    // before and is still waiting.
    link.setLinkMode (ClientLink::controllerLinkMode);
    link.handleMessage (response);
    link.handleMessage (response);
    EXPECT_EQ (responses, 2);

    // One request, two answers: only the first reaches the handler.
    link.handleMessage (state);
    state.clientState = "two";
    link.handleMessage (state);
    EXPECT_EQ (states, std::vector<juce::String> { "one" });

    // Other types are ignored; an unset handler drops its message.
    link.handleMessage (QuillonMessage (QuillonMessage::ModuleConfig));
    link.setStateResponseHandler (nullptr);
    link.handleMessage (response);
    EXPECT_EQ (responses, 2);
}

TEST (ClientLink, IsLinkedFollowsTheModeAndTheConnection)
{
    LinkedClient c;
    ASSERT_TRUE (c.connected);
    EXPECT_TRUE (c.link->isLinked());
    // LinkedClient's fixture connects before this check, and the list stays empty after it.
    EXPECT_EQ (c.link->getAvailableClients().size(), 0);     // the reconnected client is not offered

    // Before the first prepare the link follows the answering flag.
    c.link->setLinkMode (0);
    EXPECT_FALSE (c.link->isLinked());
    c.link->setLinkMode (ClientLink::controllerLinkMode);

    c.link->ipcManager.closeLink();
    EXPECT_FALSE (c.link->isLinked());
}

TEST (ClientLink, SearchListsClientsAndDropsThoseThatLeave)
{
    LinkFixture f;
    auto& first = f.addPeer ("glasstide", 1);
    f.addPeer ("fernhollow", 2);
    ClientLink link (f.timings, f.folders);

    link.searchForClients (-1);
    ASSERT_TRUE (f.record.eventually ([&] { return link.getAvailableClients().size() == 2; }));
    // The two peers were added as 1 and then 2, but the list is expected in the order 2, 1.
    EXPECT_EQ (ids (link.getAvailableClients()), (std::vector<int> { 2, 1 }));

    first.stop();
    EXPECT_TRUE (f.record.eventually ([&] { return ids (link.getAvailableClients()) == std::vector<int> { 2 }; }));

    // A new search starts from an empty list.
    link.ipcManager.stopDiscovery();
    ASSERT_TRUE (f.record.eventually ([&] { return ! link.ipcManager.isDiscoveryRunning(); }));
    link.searchForClients (-1);
    EXPECT_TRUE (f.record.eventually ([&] { return ids (link.getAvailableClients()) == std::vector<int> { 2 }; }));
}

TEST (ClientLink, SendOperationsOnTheWire)
{
    LinkedClient c;
    ASSERT_TRUE (c.connected);
    auto& m = c.link->ipcManager;

    auto payload = c.payloadOf ([&] { m.sendLooperDirections ({ 1, 2, 2 }); });
    ASSERT_TRUE (payload);
    // The type is 4, then seven int slots. The three directions given are padded with zeros, which
    // makes 4 + 7 × 4 = 32 bytes.
    EXPECT_EQ (toVector (*payload), Bytes().i32 (4).i32 (1).i32 (2).i32 (2).i32 (0).i32 (0).i32 (0).i32 (0).v);

    // Nine directions still give 32 bytes: the eighth and ninth are cut.
    payload = c.payloadOf ([&] { m.sendLooperDirections ({ 1, 1, 1, 1, 1, 1, 1, 2, 2 }); });  // only the first seven go
    ASSERT_TRUE (payload);
    EXPECT_EQ (payload->getSize(), 32u);

    payload = c.payloadOf ([&] { m.sendGlideTime (0.5); });
    ASSERT_TRUE (payload);
    EXPECT_EQ (toVector (*payload), Bytes().i32 (5).u8 ({ 1 }).f64 (0.5).v);

    // Nothing at all for no pitch classes; the others sorted.
    payload = c.payloadOf ([&] { m.sendQuantizedPitches ({}); m.sendQuantizedPitches ({ 7, 0, 4 }); });
    ASSERT_TRUE (payload);
    EXPECT_EQ (toVector (*payload), Bytes().i32 (6).u8 ({ 1 }).i32 (3).i32 (0).i32 (4).i32 (7).v);

    m.sendTransport (2);
    m.sendPlaybackSyncing (1);
    m.sendPreset ("", "<c/>");
    ProgressionSettings progression;
    progression.type = ProgressionType::NoteReceived;
    m.sendModuleConfig (3, progression, Bytes().u8 ({ 9, 8 }).block());

    // The four payloads captured above arrived first. That puts these four sends at the indexes 4
    // to 7.
    ASSERT_TRUE (c.peer->waitUntil ([&] { return c.peer->getMessages().size() == 8; }, generousMs));
    auto messages = c.peer->getMessages();
    EXPECT_EQ (messages[4].transportCommand, 2);
    EXPECT_EQ (messages[5].playbackSyncing, 1);
    EXPECT_EQ (messages[6].presetName, "");
    EXPECT_EQ (messages[6].presetClientState, "<c/>");
    EXPECT_EQ (messages[7].type, QuillonMessage::ModuleConfig);
    EXPECT_EQ (messages[7].moduleKind, 3);
    // sendModuleConfig is given only a kind, and the message arrives with target index 0.
    EXPECT_EQ (messages[7].targetIndex, 0);
    EXPECT_EQ (messages[7].progression, progression);
    EXPECT_EQ (messages[7].moduleData, Bytes().u8 ({ 9, 8 }).block());

    // A closed link drops every send.
    m.closeLink();
    m.sendTransport (0);
    m.sendData (Bytes().i32 (1).block());
    EXPECT_EQ (c.peer->getMessages().size(), 8u);
}

TEST (ClientLink, RequestsReachTheirHandlers)
{
    LinkedClient c;
    ASSERT_TRUE (c.connected);

    QuillonMessage::StateResponseMessage answer;
    answer.finalValue = 3;
    answer.entries[0].entryData = Bytes().i32 (77).block();
    // The peer answers with this response and this client state, so the handlers can compare what
    // they get against them.
    c.peer->setStateResponse (answer);
    c.peer->setClientState ("<client state=\"1\"/>");

    // The handlers fill the two vectors while the test polls them, so both sides take this lock.
    std::mutex lock;
    std::vector<QuillonMessage::StateResponseMessage> responses;
    std::vector<juce::String> states;
    c.link->setStateResponseHandler ([&] (auto& r) { std::lock_guard<std::mutex> g (lock); responses.push_back (r); });
    c.link->setClientStateHandler ([&] (auto& s) { std::lock_guard<std::mutex> g (lock); states.push_back (s); });

    // The peer receives three requests. The first goes through requestClientState, the other two
    // are written raw.
    c.link->ipcManager.requestClientState();
    c.link->ipcManager.sendData (QuillonMessage (QuillonMessage::ClientStateRequest).write());
    c.link->ipcManager.sendData (QuillonMessage (QuillonMessage::ClientStateRequest).write());

    auto count = [&] { std::lock_guard<std::mutex> g (lock); return responses.size() + states.size(); };
    // Two deliveries are awaited: one state response and one client state.
    ASSERT_TRUE (c.fixture.record.eventually ([&] { return count() == 2; }));
    ASSERT_TRUE (c.peer->waitUntil ([&] { return c.peer->getMessages().size() == 3; }, generousMs));

    // The second client state found no handler; nothing else arrives.
    EXPECT_FALSE (c.fixture.record.eventually ([&] { return count() > 2; }, 300));
    std::lock_guard<std::mutex> g (lock);
    ASSERT_EQ (responses.size(), 1u);
    EXPECT_EQ (responses[0], answer);
    EXPECT_EQ (states, std::vector<juce::String> { "<client state=\"1\"/>" });
}
