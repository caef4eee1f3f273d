// The preset store: saving the sequencer's state as preset files, with and
// without a linked client's state, reading them back, and their order.

#include "Presets.h"

#include "ClientLink.h"
#include "PitchSequencerManager.h"
#include "FileProbes.h"
#include "TempFolder.h"
#include "UserSettingsFile.h"
#include "XmlText.h"

#include "../link/LinkTestFixture.h"

#include "platform/PlatformFiles.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

namespace
{
    // Collects the distinct id attributes of the PSM children, in the order first seen.
    juce::StringArray psmIds (const juce::XmlElement& data)
    {
        juce::StringArray ids;
        for (auto* e : data.getChildWithTagNameIterator ("PSM"))
            ids.addIfNotAlreadyThere (e->getStringAttribute ("id"));
        return ids;
    }

    // Parses the text and returns the value of the first PSM with the given id. Returns an empty
    // string when the text does not parse or no PSM has that id.
    juce::String psmValue (const juce::String& dataText, const juce::String& id)
    {
        if (const auto data = XmlText::parse (dataText))
            for (auto* e : data->getChildWithTagNameIterator ("PSM"))
                if (e->getStringAttribute ("id") == id)
                    return e->getStringAttribute ("value");
        return {};
    }

    // Lists the tag names of the direct children in document order, with repeats kept, so tests
    // can check both which elements a file holds and their order.
    juce::StringArray tagsOf (const juce::XmlElement& parent)
    {
        juce::StringArray tags;
        for (auto* e : parent.getChildIterator())
            tags.add (e->getTagName());
        return tags;
    }

    juce::StringArray namesOf (const juce::Array<Presets::Preset>& presets)
    {
        juce::StringArray names;
        for (const auto& p : presets)
            names.add (p.name);
        return names;
    }

    // The client's state document; the preset's client data must equal its parsed toString form.
    const juce::String clientState = "<BVSFernhollow instantPlayback=\"1\"><PARAM id=\"looperNum\" value=\"3.0\"/></BVSFernhollow>";

    // A client link connected to one scripted client that answers requests
    // for its state with `clientState`.
    struct StatefulClient : LinkedClient
    {
        StatefulClient() : LinkedClient ("fernhollow", [] (TestClientPeer& p) { p.setClientState (clientState); }) {}
    };

    // Turns the asynchronous save callback into a value a test can wait for. Each waiter serves
    // one save: the promise can be set only once and its future fetched only once. The callback
    // points at the waiter, so the waiter must outlive the save.
    struct SaveWaiter
    {
        std::promise<Presets::SaveResult> promise;
        Presets::SaveCallback callback() { return [this] (const Presets::SaveResult& r) { promise.set_value (r); }; }

        std::optional<Presets::SaveResult> wait()
        {
            auto future = promise.get_future();
            // Gives up after generousMs and returns nullopt, so a save that never answers fails
            // the test instead of hanging it.
            if (future.wait_for (std::chrono::milliseconds (generousMs)) != std::future_status::ready)
                return std::nullopt;
            return future.get();
        }
    };
}

// Every test gets a fresh temporary user folder and a manager reset for MIDI output; folder is
// where saved presets appear.
struct PresetStore : public ::testing::Test
{
    TempFolder temp;
    UserSettingsFile settings { temp.get() };
    juce::File folder = temp / "BrisvaleSound/Lumivane";
    juce::CriticalSection mainLock;
    PitchSequencerManager manager { mainLock };
    // Counts calls to appendAssignments, so tests can check that each save calls it once.
    int assignmentCalls = 0;

    // Adds one fixed ASSIGNMENT element to the data being saved. Tests that pass this callback
    // expect that element after the modules in the preset.
    std::function<void (juce::XmlElement*)> appendAssignments = [this] (juce::XmlElement* data)
    {
        ++assignmentCalls;
        auto* a = data->createNewChildElement ("ASSIGNMENT");
        a->setAttribute ("id", 0);
        a->setAttribute ("destination", 4);
        a->setAttribute ("name", "1: Step 1 pitch");
        a->setAttribute ("sequencer", 0);
    };

    void SetUp() override { manager.resetForMidiOutput(); }

    // Returns a copy of a stored file's Data element, or nullptr when the file does not parse or
    // has no Data. The copy outlives the parsed root.
    std::unique_ptr<juce::XmlElement> savedData (const juce::String& fileName)
    {
        auto root = XmlText::parse (contentsOf (folder.getChildFile (fileName)));
        if (root == nullptr || root->getChildByName ("Data") == nullptr)
            return nullptr;
        return std::make_unique<juce::XmlElement> (*root->getChildByName ("Data"));
    }

    // Writes raw text as a preset file, creating the folder first, since it otherwise exists only
    // after a save.
    void store (const juce::String& fileName, const std::string& text)
    {
        ASSERT_TRUE (platform::createPrivateFolder (folder));
        ASSERT_TRUE (platform::replaceFileContents (folder.getChildFile (fileName), text));
    }
};

TEST_F (PresetStore, SavedPresetIsListedAndLoadsIntoAnotherSequencer)
{
    // No client link is given, so only the sequencer's state is saved.
    Presets presets (&settings, &manager, nullptr, appendAssignments);
    manager.setRootNote (5);

    const auto result = presets.savePreset ("My preset", { 1 }, false);
    EXPECT_EQ (result.status, Presets::SaveResult::saved);
    EXPECT_FALSE (result.replacedExisting);
    // One save calls the assignment callback once.
    EXPECT_EQ (assignmentCalls, 1);

    const auto file = folder.getChildFile ("My_preset.lumivane");
    const auto text = contentsOf (file);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);

    const auto root = XmlText::parse (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "Lumivane");
    // A save without client data writes a root with no attributes whose children are exactly Data
    // and then ValidProduct.
    EXPECT_EQ (root->getNumAttributes(), 0);
    EXPECT_EQ (tagsOf (*root), juce::StringArray ({ "Data", "ValidProduct" }));
    EXPECT_EQ (root->getChildByName ("ValidProduct")->getStringAttribute ("value"), "1");

    const auto users = presets.getUserPresets();
    ASSERT_EQ (users.size(), 1);
    const auto& preset = users.getReference (0);
    EXPECT_EQ (preset.name, "My preset");
    EXPECT_EQ (preset.validProducts, juce::Array<int> ({ 1 }));
    EXPECT_FALSE (preset.hasClientData);
    EXPECT_FALSE (preset.clientData.has_value());
    EXPECT_FALSE (preset.description.has_value());
    EXPECT_TRUE (preset.data.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // The preset's state puts the chain into another sequencer and leaves its
    // root note and scale alone.
    const auto data = XmlText::parse (preset.data);
    ASSERT_NE (data, nullptr);
    // Joins the tag names and keeps what follows the last 'MODULE '. For example, 'PSM MODULE
    // ASSIGNMENT' gives 'ASSIGNMENT', so the assignment is the only element after the last module.
    EXPECT_EQ (tagsOf (*data).joinIntoString (" ").fromLastOccurrenceOf ("MODULE ", false, false), "ASSIGNMENT");

    juce::CriticalSection otherLock;
    PitchSequencerManager other (otherLock);
    // The target starts from a different reset with root note 3, so the checks below show which
    // parts of its state the preset overwrites.
    other.resetForClient();
    other.setRootNote (3);
    const auto scaleBefore = other.getQuantizedPitches();
    ASSERT_TRUE (other.readState (data.get(), false));
    EXPECT_EQ (other.getNumModules(), 1);
    EXPECT_EQ (other.getModuleKind (0), (int) PitchSequencerManager::StepSequencer);
    EXPECT_EQ (other.getModuleContext().rootNote, 3);
    EXPECT_EQ (other.getQuantizedPitches(), scaleBefore);
}

TEST_F (PresetStore, ChainPresetsLeaveOutTheScaleAndEveryPresetTheRootAndConnection)
{
    Presets presets (&settings, &manager, nullptr, appendAssignments);
    // Connection state is set on purpose, so its absence from the files shows that the save strips
    // it.
    manager.connectedToClient = true;
    manager.connectedClientId = 7;

    struct Case { juce::String name; juce::Array<int> kinds; bool scaleKept; };
    // Across these cases the scale entries are kept only where kind 1 is not among the kinds, in
    // whatever order the kinds come.
    const Case cases[] = { { "Chain", { 1 }, false }, { "Clients", { 2, 3 }, true }, { "Both", { 3, 1 }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (presets.savePreset (c.name, c.kinds, false).succeeded());

        // The case names hold no blank, so each file name is the name plus '.lumivane'.
        const auto data = savedData (c.name + ".lumivane");
        ASSERT_NE (data, nullptr);
        const auto ids = psmIds (*data);

        EXPECT_TRUE (ids.contains ("saveStateVersionNumber"));
        EXPECT_TRUE (ids.contains ("saveStateOctave"));
        for (auto* gone : { "saveStateConnectedToClient", "saveStateConnectedClientId", "saveStateConnectedClientType", "saveStateRootNote" })
            EXPECT_FALSE (ids.contains (gone)) << gone;
        for (auto* scale : { "saveStateScaleOption", "saveStateScaleHasBeenSet", "saveStateQuantizedPitch" })
            EXPECT_EQ (ids.contains (scale), c.scaleKept) << scale;

        juce::Array<int> kinds;
        for (const auto& p : presets.getUserPresets())
            if (p.name == c.name)
                kinds = p.validProducts;
        // The listed preset keeps the kinds in the order given when it was saved.
        EXPECT_EQ (kinds, c.kinds);
    }
}

TEST_F (PresetStore, SavingUnderAnExistingNameReplacesIt)
{
    // A null assignment callback is accepted; the save then adds no assignment.
    Presets presets (&settings, &manager, nullptr, nullptr);

    ASSERT_TRUE (presets.savePreset ("Pad", { 1 }, false).succeeded());
    manager.setRootNote (0);
    // State changed between the two saves must show up in the replacement.
    manager.turnOnReset (7);

    const auto again = presets.savePreset ("Pad", { 2, 3 }, false);
    EXPECT_EQ (again.status, Presets::SaveResult::saved);
    // replacedExisting tells a repeat save of a name apart from a first save.
    EXPECT_TRUE (again.replacedExisting);

    // Blanks and underscores name the same preset.
    const auto same = presets.savePreset ("Soft_pad", { 1 }, false);
    EXPECT_FALSE (same.replacedExisting);
    // 'Soft pad' maps to the file that 'Soft_pad' created, so it counts as a replacement.
    EXPECT_TRUE (presets.savePreset ("Soft pad", { 1 }, false).replacedExisting);

    const auto users = presets.getUserPresets();
    // Two presets remain, the underscore shown as a blank. The first holds the kinds and the
    // length set before its second save.
    EXPECT_EQ (namesOf (users), juce::StringArray ({ "Pad", "Soft pad" }));
    EXPECT_EQ (users.getReference (0).validProducts, juce::Array<int> ({ 2, 3 }));
    EXPECT_EQ (psmValue (users.getReference (0).data, "saveStateSequenceLengthBars"), "7");
}

TEST_F (PresetStore, FailedSavesAreReportedAndWriteNothing)
{
    Presets presets (&settings, &manager, nullptr, appendAssignments);

    // Names with no text, with path separators or with a control character all fail with a
    // message.
    for (auto* name : { "", "  ", "../escape", "a/b", "back\\slash", "bell\a" })
    {
        const auto result = presets.savePreset (name, { 1 }, false);
        EXPECT_EQ (result.status, Presets::SaveResult::failed) << name;
        EXPECT_TRUE (result.message.isNotEmpty());
    }

    ASSERT_TRUE (folder.getChildFile ("Blocked.lumivane").createDirectory());
    const auto blocked = presets.savePreset ("Blocked", { 1 }, false);
    EXPECT_EQ (blocked.status, Presets::SaveResult::failed);
    EXPECT_TRUE (blocked.message.contains ("Blocked"));

    // Asked for the client's state with no client: nothing is written, and
    // nothing waits to write a preset later.
    LinkFixture linkFixture;
    // A link with no connected client.
    auto unlinked = std::make_unique<ClientLink> (linkFixture.timings, linkFixture.folders);
    Presets withLink (&settings, &manager, unlinked.get(), nullptr);
    const auto noClient = withLink.savePreset ("Later", { 3 }, true);
    EXPECT_EQ (noClient.status, Presets::SaveResult::failed);
    EXPECT_TRUE (noClient.message.contains ("client"));

    // A client state delivered by hand afterwards plays a reply that arrives late. The failed
    // request left nothing waiting, so it must not write Later.lumivane.
    unlinked->setLinkMode (ClientLink::controllerLinkMode);
    QuillonMessage late (QuillonMessage::ClientState);
    late.clientState = clientState;
    unlinked->handleMessage (late);

    // Nothing at all was saved, and the Blocked folder is not listed as a preset.
    EXPECT_TRUE (presets.getUserPresets().isEmpty());
    EXPECT_FALSE (folder.getChildFile ("Later.lumivane").exists());
    EXPECT_FALSE (folder.getChildFile ("escape.lumivane").exists());
    EXPECT_FALSE ((temp / "BrisvaleSound/escape.lumivane").exists());
}

TEST_F (PresetStore, ReadsWhatFilesHoldAndSkipsWhatDoesNotParse)
{
    // The ValidProduct values show the reading rules. 0, 4 and -1 are out of range and dropped;
    // 'x', a missing value and the overflowing number are dropped too. ' +3abc' reads as 3, and
    // duplicates stay, giving { 3, 2, 2 }.
    store ("Kinds.lumivane", "<Lumivane><Data/><ValidProduct value=\"0\"/><ValidProduct value=\"4\"/>"
                             "<ValidProduct value=\"x\"/><ValidProduct/><ValidProduct value=\" +3abc\"/>"
                             "<ValidProduct value=\"2\"/><ValidProduct value=\"2\"/><ValidProduct value=\"-1\"/>"
                             "<ValidProduct value=\"99999999999999999999\"/></Lumivane>");
    store ("None.lumivane", "<Lumivane><Data/><ValidProduct value=\"0\"/><ValidProduct value=\"4\"/><ValidProduct value=\"q\"/></Lumivane>");
    store ("Other_root.lumivane", "<Something><Data><PSM id=\"saveStateOctave\" value=\"2\"/></Data><ValidProduct value=\"1\"/></Something>");
    store ("No_data.lumivane", "<Lumivane><ValidProduct value=\"1\"/></Lumivane>");
    store ("Two_data.lumivane", "<Lumivane><Data><first/></Data><Data><second/></Data></Lumivane>");
    store ("Lower.lumivane", "<lumivane><data><x/></data><validproduct value=\"3\"/><clientdata><S/></clientdata></lumivane>");
    store ("Empty_client.lumivane", "<Lumivane><Data/><ValidProduct value=\"2\"/><ClientData/></Lumivane>");
    store ("Client.lumivane", "<Lumivane><Data/><ValidProduct value=\"3\"/><ClientData>" + clientState.toStdString() + "</ClientData></Lumivane>");
    // Broken, Doctype, Deep and Blank do not parse or are refused, so they are left out of the
    // list.
    store ("Broken.lumivane", "<Lumivane><Data>");
    store ("Doctype.lumivane", "<!DOCTYPE Lumivane [<!ENTITY e \"&e;&e;\">]><Lumivane><Data>&e;</Data></Lumivane>");
    store ("Deep.lumivane", "<Lumivane><Data>" + juce::String::repeatedString ("<a>", 200000).toStdString() + "</Data></Lumivane>");
    store ("Blank.lumivane", "");

    Presets presets (&settings, &manager, nullptr, nullptr);
    const auto users = presets.getUserPresets();
    // Only the eight files that parse are listed, sorted, with underscores shown as blanks.
    EXPECT_EQ (namesOf (users), juce::StringArray ({ "Client", "Empty client", "Kinds", "Lower", "No data", "None", "Other root", "Two data" }));

    std::map<juce::String, Presets::Preset> byName;
    for (const auto& p : users)
        byName[p.name] = p;

    EXPECT_EQ (byName["Kinds"].validProducts, juce::Array<int> ({ 3, 2, 2 }));
    EXPECT_TRUE (byName["None"].validProducts.isEmpty());
    EXPECT_TRUE (byName["Other root"].data.contains ("saveStateOctave"));
    // A file with no Data element gives empty data; of two Data elements, the last one is used.
    EXPECT_TRUE (byName["No data"].data.isEmpty());
    EXPECT_TRUE (byName["Two data"].data.contains ("second"));
    EXPECT_FALSE (byName["Two data"].data.contains ("first"));

    // Element names are matched without regard to case.
    EXPECT_EQ (byName["Lower"].validProducts, juce::Array<int> ({ 3 }));
    EXPECT_TRUE (byName["Lower"].data.contains ("<x/>"));
    EXPECT_TRUE (byName["Lower"].hasClientData);

    // A client-data element with nothing inside carries no client state.
    EXPECT_FALSE (byName["Empty client"].hasClientData);
    EXPECT_FALSE (byName["Empty client"].clientData.has_value());

    const auto& client = byName["Client"];
    EXPECT_TRUE (client.hasClientData);
    ASSERT_TRUE (client.clientData.has_value());
    // The client data is the client element re-serialised by toString, not the raw text from the
    // file.
    EXPECT_EQ (*client.clientData, XmlText::parse (clientState)->toString());
}

TEST (PresetNames, SortIgnoresTheCaseOfLettersOnly)
{
    // comparePresetNames compares as if ASCII letters were upper case. So '_', which lies above
    // 'Z', sorts after every letter, while '[' sorts after 'z' read as 'Z'. A prefix comes first,
    // and non-ASCII letters such as é keep their case.
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        { "apple", "Apple", 0 }, { "a", "B", -1 }, { "B", "a", 1 }, { "b", "A", 1 },
        { "pad", "pad 2", -1 }, { "", "a", -1 }, { "", "", 0 },
        { "a", "_", -1 },      // '_' sorts after the upper-case letters
        { "Z", "_", -1 }, { "[", "z", 1 },
        { "e", "\xc3\xa9", -1 }, { "\xc3\xa9", "\xc3\x89", 1 },   // only ASCII letters change case
    };

    for (const auto& c : cases)
    {
        const auto a = juce::String::fromUTF8 (c.a), b = juce::String::fromUTF8 (c.b);
        // Only the sign of the comparison is checked. Every case is tried both ways, so the order
        // must be antisymmetric.
        const auto sign = [] (int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ (sign (comparePresetNames (a, b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ (sign (comparePresetNames (b, a)), -c.sign) << c.b << " vs " << c.a;
    }

    juce::Array<Presets::Preset> presets;
    for (auto* name : { "b", "A", "pad 2", "a", "Pad", "_x" })
        presets.add ({ name, {}, {}, {}, false, {} });

    sortPresetsByName (presets);
    const auto names = namesOf (presets);
    // 'A' and 'a' compare equal, so either may come first.
    EXPECT_TRUE (names[0] == "A" || names[0] == "a");
    EXPECT_TRUE (names[1] == "A" || names[1] == "a");
    EXPECT_EQ (names[2], "b");
    // 'Pad' sorts before 'pad 2' because it is a prefix of it, whatever the case.
    EXPECT_TRUE (names[3] == "Pad");
    EXPECT_EQ (names[4], "pad 2");
    EXPECT_EQ (names[5], "_x");
}

TEST_F (PresetStore, SaveWithClientDataWritesTheClientsStateWhenItAnswers)
{
    StatefulClient client;
    ASSERT_TRUE (client.connected);

    Presets presets (&settings, &manager, client.link.get(), appendAssignments);
    SaveWaiter waiter;

    const auto request = presets.savePreset ("Dense verb", { 3 }, true, waiter.callback());
    // With client data asked for, savePreset only sends the request and returns waitingForClient.
    // The file is written when the answer comes, and the callback reports the result.
    EXPECT_EQ (request.status, Presets::SaveResult::waitingForClient);

    const auto done = waiter.wait();
    ASSERT_TRUE (done.has_value());
    EXPECT_EQ (done->status, Presets::SaveResult::saved);
    EXPECT_TRUE (done->message.isEmpty());

    const auto root = XmlText::parse (contentsOf (folder.getChildFile ("Dense_verb.lumivane")));
    ASSERT_NE (root, nullptr);
    // The client's state sits in a ClientData element after ValidProduct, as that element's only
    // child.
    EXPECT_EQ (tagsOf (*root), juce::StringArray ({ "Data", "ValidProduct", "ClientData" }));
    auto* clientData = root->getChildByName ("ClientData");
    EXPECT_EQ (clientData->getNumAttributes(), 0);
    ASSERT_EQ (clientData->getNumChildElements(), 1);
    EXPECT_TRUE (clientData->getFirstChildElement()->isEquivalentTo (XmlText::parse (clientState).get(), false));

    const auto users = presets.getUserPresets();
    ASSERT_EQ (users.size(), 1);
    EXPECT_TRUE (users.getReference (0).hasClientData);
    EXPECT_EQ (users.getReference (0).clientData, XmlText::parse (clientState)->toString());
    EXPECT_EQ (users.getReference (0).validProducts, juce::Array<int> ({ 3 }));
}

TEST_F (PresetStore, ALaterSaveWithClientDataReplacesAWaitingOne)
{
    StatefulClient client;
    ASSERT_TRUE (client.connected);
    // The peer stops reading, so both requests are sent before either is answered.
    client.peer->setReading (false);

    Presets presets (&settings, &manager, client.link.get(), nullptr);
    SaveWaiter first, second;

    EXPECT_EQ (presets.savePreset ("First", { 2 }, true, first.callback()).status, Presets::SaveResult::waitingForClient);
    // The second request takes the place of the first. Only its callback is waited on, since the
    // first one's must never fire.
    EXPECT_EQ (presets.savePreset ("Second", { 2 }, true, second.callback()).status, Presets::SaveResult::waitingForClient);

    client.peer->setReading (true);
    ASSERT_TRUE (second.wait().has_value());

    // Both requests are answered; the second answer finds no one waiting.
    ASSERT_TRUE (client.peer->waitUntil ([&] { return client.peer->getMessages().size() >= 2; }, generousMs));
    juce::Thread::sleep (100);

    EXPECT_TRUE (folder.getChildFile ("Second.lumivane").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("First.lumivane").exists());
}

TEST_F (PresetStore, AWithdrawnSaveWithClientDataWritesNothingWhenTheAnswerComesLate)
{
    StatefulClient client;
    ASSERT_TRUE (client.connected);
    client.peer->setReading (false);

    Presets presets (&settings, &manager, client.link.get(), nullptr);
    // cancelClientSave returns false when no save waits.
    EXPECT_FALSE (presets.cancelClientSave());   // nothing waits

    bool called = false;
    EXPECT_EQ (presets.savePreset ("Late", { 3 }, true, [&] (const Presets::SaveResult&) { called = true; }).status,
               Presets::SaveResult::waitingForClient);
    // Withdrawing works once; the second call finds nothing waiting.
    EXPECT_TRUE (presets.cancelClientSave());
    EXPECT_FALSE (presets.cancelClientSave());

    client.peer->setReading (true);
    ASSERT_TRUE (client.peer->waitUntil ([&] { return ! client.peer->getMessages().empty(); }, generousMs));
    // Gives the late answer 200 ms to be handled before checking that it wrote nothing and called
    // nothing.
    juce::Thread::sleep (200);

    EXPECT_FALSE (called);
    EXPECT_FALSE (folder.getChildFile ("Late.lumivane").exists());
}

TEST_F (PresetStore, AClientReplyThatDoesNotParseIsSavedWithoutClientState)
{
    // No link is needed here, since savePresetWithClientState takes the client's reply text
    // directly.
    Presets presets (&settings, &manager, nullptr, nullptr);
    const auto document = presets.createPresetDocument ({ 2 });

    // Text that is not XML, an empty reply and a self-expanding entity document are each saved
    // without client state, and the message says so with 'without'.
    for (const auto& reply : { juce::String ("not xml"), juce::String(),
                                      juce::String ("<!DOCTYPE s [<!ENTITY e \"&e;&e;\">]><s>&e;</s>") })
    {
        SCOPED_TRACE (reply);
        const auto result = presets.savePresetWithClientState ("Odd reply", *document, reply);
        EXPECT_EQ (result.status, Presets::SaveResult::saved);
        EXPECT_TRUE (result.message.contains ("without"));

        const auto root = XmlText::parse (contentsOf (folder.getChildFile ("Odd_reply.lumivane")));
        ASSERT_NE (root, nullptr);
        // The ClientData element is still written, but it is empty.
        ASSERT_NE (root->getChildByName ("ClientData"), nullptr);
        EXPECT_EQ (root->getChildByName ("ClientData")->getNumChildElements(), 0);

        const auto users = presets.getUserPresets();
        // Each round reuses the name, so the file is replaced and one preset remains, listed
        // without client data.
        ASSERT_EQ (users.size(), 1);
        EXPECT_FALSE (users.getReference (0).hasClientData);
    }
}
