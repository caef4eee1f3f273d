#include "ProcessorFixture.h"

#include "FileProbes.h"
#include "HostileClientReplies.h"

#include "HttpClient.h"
#include "Presets.h"
#include "QuillonMessage.h"
#include "UpdateService.h"
#include "XmlText.h"
#include "platform/OutsideText.h"
#include "platform/PlatformFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

// Hostile texts through every reader of outside text: each is refused as a
// damaged file is (nothing changes, nothing is lost), or read as the
// well-formed document it is, and none is read past its end or loops. The
// inputs found by hand and by the fuzz targets (tests/fuzz) are listed here.

namespace
{
    struct HostileText
    {
        const char* name;
        std::string bytes;
        bool wellFormed = false;
    };

    std::string bytes (const char* text, size_t size) { return std::string (text, size); }

    const std::vector<HostileText>& hostileTexts()
    {
        static const std::vector<HostileText> texts {
            { "0xFF after an open tag", bytes ("<u>\xff", 4) },
            { "truncated character reference", "<a>&#x" },
            { "truncated decimal reference", "<a>&#12" },
            { "processing instruction before text", "<t><?x?>b</t>", true },
            { "processing instruction in the root's text", "<t>a<?x y?>b<!--c-->d</t>", true },
            { "cut multi-byte character at the end", bytes ("<a/>\xe2\x82", 6) },
            { "overlong slash", "<a>\xc0\xaf</a>" },
            { "encoded surrogate", "<a>\xed\xa0\x80</a>" },
            { "above U+10FFFF", "<a>\xf4\x90\x80\x80</a>" },
            { "zero byte inside", bytes ("<a>\0</a>", 8) },
            { "reference to zero", "<a>&#0;</a>" },
            { "document type with entities", "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>" },
            { "undeclared entity", "<a>&e;</a>" },
            { "another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>" },
            { "name outside ASCII", "<a\xc3\xa9/>" },
            { "'<' in an attribute", "<a b=\"<\"/>" },
            { "unclosed element", "<a><b></a>" },
            { "nested too deep", std::string (300, '<') },
        };
        return texts;
    }

    // Runs `read` on another thread: a reader that loops ends the test
    // program at once instead of hanging it.
    template <typename Read>
    void withinSeconds (Read read)
    {
        auto done = std::async (std::launch::async, read);
        if (done.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            std::fprintf (stderr, "%s: the reader did not return\n",
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::abort();
        }
        done.get();
    }

    juce::MemoryBlock chunkOf (const std::string& text, bool terminated, juce::uint32 length)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) length);
        out.write (text.data(), text.size());
        if (terminated)
            out.writeByte (0);
        return out.getMemoryBlock();
    }
}

TEST (OutsideText, Utf8Check)
{
    const struct
    {
        std::string bytes;
        bool valid;
    } cases[] = {
        { "", true },
        { "plain", true },
        { "\xef\xbb\xbf<a/>", true },                    // byte-order mark
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true }, // 2, 3 and 4 bytes
        { "\xf4\x8f\xbf\xbf", true },                    // U+10FFFF
        { "\xed\x9f\xbf", true },                        // U+D7FF
        { "\xff", false },
        { "\x80", false },                               // lone continuation
        { "\xc3", false },                               // cut short
        { "\xe2\x82", false },
        { "\xc0\x80", false },                           // overlong zero
        { "\xe0\x9f\xbf", false },                       // overlong
        { "\xf0\x8f\xbf\xbf", false },                   // overlong
        { "\xed\xa0\x80", false },                       // surrogate
        { "\xf4\x90\x80\x80", false },                   // above U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xc3\x28", false },                           // bad continuation
        { bytes ("a\0b", 3), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (platform::stringFromUtf8 (c.bytes.data(), c.bytes.size(), 100).has_value(), c.valid);
    }

    EXPECT_FALSE (platform::stringFromUtf8 ("abcd", 4, 3).has_value());
    EXPECT_EQ (platform::stringFromUtf8 ("a\xc3\xa9", 3, 3), juce::String (juce::CharPointer_UTF8 ("a\xc3\xa9")));
}

TEST (OutsideText, XmlParserReadsWhatIsWellFormedAndRefusesTheRest)
{
    for (const auto& t : hostileTexts())
    {
        SCOPED_TRACE (t.name);
        withinSeconds ([&] { EXPECT_EQ (XmlText::parse (t.bytes) != nullptr, t.wellFormed); });
    }

    // Text runs across comments and instructions as the framework reads them.
    const auto text = XmlText::parse (std::string ("<t>a<?x y?>b<!--c-->d<![CDATA[<e>]]> <f/>  </t>"));
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getNumChildElements(), 3);
    EXPECT_EQ (text->getChildElement (0)->getText(), "abd");
    EXPECT_EQ (text->getChildElement (1)->getText(), "<e>");
    EXPECT_TRUE (text->getChildElement (2)->hasTagName ("f"));
    EXPECT_EQ (XmlText::parse (std::string ("<t><?x?>b</t>"))->getAllSubText(), "b");
}

TEST_F (ProcessorTest, HostileStateChunksChangeNothing)
{
    processor->selectMidiOutput (false);
    processor->manager.addModule (PitchSequencerManager::StepSequencer, false);
    processor->assignParameter (0, 1, 1, "Velocity");
    runBlocks (1);
    const auto before = saveState();

    for (const auto& t : hostileTexts())
    {
        SCOPED_TRACE (t.name);

        // With its terminating zero, without it, and with a length that
        // claims more than the block holds.
        for (const auto& chunk : { chunkOf (t.bytes, true, (juce::uint32) t.bytes.size() + 1),
                                   chunkOf (t.bytes, false, (juce::uint32) t.bytes.size()),
                                   chunkOf (t.bytes, false, 0x7fffffff) })
        {
            withinSeconds ([&] { loadState (chunk); });
            runBlocks (1);
            EXPECT_EQ (saveState(), before);
        }
    }
}

// The state fuzz target's property on its committed corpus (seeds and the
// inputs it found): a save of a load loads back as it was saved.
TEST_F (ProcessorTest, StateCorpusSavesLoadBackAsSaved)
{
    const juce::File corpus (juce::String (LUMIVANE_SOURCE_DIR) + "/tests/fuzz/corpus/state_chunk_fuzzer");
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));

        makeProcessor();
        loadState (input);
        const auto first = saveState();
        loadState (first);
        EXPECT_EQ (saveState(), first);
    }
}

// A module image in a state (or a preset, which takes the same path) with
// every field at an extreme: each value is bounded where the image is read,
// and the state then saves and loads back as it was saved.
TEST_F (ProcessorTest, HostileModuleImagesInAStateAreBounded)
{
    processor->selectMidiOutput (false);
    auto& m = processor->manager;

    for (int kind = PitchSequencerManager::firstKind; kind <= PitchSequencerManager::lastKind; ++kind)
    {
        m.requestModuleTypeChange (0, kind, false);
        m.applyQueuedEdits();
        ASSERT_EQ (m.getModuleKind (0), kind);
        const auto document = documentOf (saveState());

        size_t imageSize = 0;
        {
            const juce::ScopedLock cl (m.chainLock);
            imageSize = m.getModule (0)->getModuleData().getSize();
        }

        // Large ints and finite doubles, huge negative ints and tiny
        // doubles, -1 and NaN.
        for (const juce::uint8 fill : { 0x7f, 0x80, 0xff })
        {
            SCOPED_TRACE ("kind " + juce::String (kind) + ", bytes " + juce::String::toHexString ((int) fill));
            juce::MemoryBlock image (imageSize);
            image.fillWith (fill);

            auto hostile = std::make_unique<juce::XmlElement> (*document);
            for (auto* module : hostile->getChildWithTagNameIterator ("MODULE"))
                if (auto* data = module->getChildByAttribute ("id", "saveStateSerializedModuleData"))
                    data->setAttribute ("value", image.toBase64Encoding());
            loadDocument (*hostile);
            runBlocks (2);

            {
                const juce::ScopedLock cl (m.chainLock);
                ASSERT_EQ (m.getModuleKind (0), kind);
                EXPECT_EQ (hostile_client::boundsProblem (kind, *m.getModule (0)), "");
            }

            const auto first = saveState();
            loadState (first);
            EXPECT_EQ (saveState(), first);
        }
    }
}

TEST_F (ProcessorTest, HostilePresetFilesAreNotListedNorImported)
{
    auto& store = processor->presetStore;
    auto& settings = processor->settingsFile;
    const auto goodDocument = store.createPresetDocument ({ 1 });
    ASSERT_TRUE (settings.writePresetFile ("Good", *goodDocument).wasOk());
    const auto chosen = folder / "Chosen.lumivane";

    for (const auto& t : hostileTexts())
    {
        SCOPED_TRACE (t.name);
        ASSERT_TRUE (platform::replaceFileContents (settings.getPresetFile ("Bad"), t.bytes));
        ASSERT_TRUE (platform::replaceFileContents (chosen, t.bytes));

        juce::StringArray listed;
        withinSeconds ([&] { for (const auto& p : store.getUserPresets()) listed.add (p.name); });
        EXPECT_EQ (listed, t.wellFormed ? juce::StringArray ({ "Bad", "Good" }) : juce::StringArray ({ "Good" }));

        UserSettingsFile::ImportReport report;
        withinSeconds ([&] { report = settings.importPresetFiles ({ chosen }); });
        EXPECT_TRUE (report.imported.isEmpty());
        EXPECT_EQ (report.refused.size(), 1);
        EXPECT_EQ (contentsOf (settings.getPresetFile ("Chosen")), "");
    }
}

TEST (OutsideText, HostileSettingsFilesAreKeptAsideAndReplaced)
{
    for (const auto& t : hostileTexts())
    {
        SCOPED_TRACE (t.name);
        TempFolder temp;
        UserSettingsFile settings (temp.get());
        const auto file = settings.getFile();
        ASSERT_TRUE (platform::replaceFileContents (file, t.bytes));

        std::unique_ptr<juce::XmlElement> document;
        withinSeconds ([&] { document = settings.loadOrCreate(); });
        ASSERT_NE (document, nullptr);

        if (t.wellFormed)
        {
            // Any root is used, as before.
            EXPECT_EQ (contentsOf (file), t.bytes);
        }
        else
        {
            // Nothing lost: the bytes are kept aside, byte for byte.
            EXPECT_TRUE (document->hasTagName ("config"));
            EXPECT_EQ (contentsOf (file.getSiblingFile (".config.user.unreadable")), t.bytes);
            EXPECT_NE (XmlText::parse (contentsOf (file)), nullptr);
        }
    }
}

TEST (OutsideText, HostileClientStateRepliesAreRefused)
{
    for (const auto& t : hostileTexts())
    {
        SCOPED_TRACE (t.name);
        auto payload = QuillonMessage (QuillonMessage::ClientState).write();
        payload.setSize (payload.getSize() - 1);   // its empty string's zero
        payload.append (t.bytes.data(), t.bytes.size());

        const auto message = QuillonMessage::read (payload);
        const auto validText = platform::isValidUtf8 (t.bytes.data(), t.bytes.find ('\0') == std::string::npos ? t.bytes.size() : t.bytes.find ('\0'));
        ASSERT_EQ (message.has_value(), validText);

        if (message)
            withinSeconds ([&] { EXPECT_EQ (XmlText::parse (message->clientState) != nullptr, t.wellFormed); });
    }

    // A preset's name or client state that is not UTF-8 refuses the message.
    for (int which = 0; which < 2; ++which)
    {
        auto payload = QuillonMessage (QuillonMessage::PresetLoad).write();
        payload.setSize (payload.getSize() - 2);
        const std::string strings = which == 0 ? bytes ("\xff\0<a/>\0", 7) : bytes ("ok\0\xc3\0", 5);
        payload.append (strings.data(), strings.size());
        EXPECT_FALSE (QuillonMessage::read (payload).has_value()) << which;
    }
}

TEST (OutsideText, HttpBodiesThatAreNotUtf8BecomeNoText)
{
    EXPECT_EQ (HttpClient::textFromBody ("{}\xf0", 3, 100), "");
    EXPECT_EQ (HttpClient::textFromBody ("{}", 2, 1), "");
    EXPECT_EQ (HttpClient::textFromBody ("{}", 2, 2), "{}");
    EXPECT_FALSE (VersionService::readReply (HttpClient::textFromBody ("{}\xf0", 3, 100)).has_value());
}
