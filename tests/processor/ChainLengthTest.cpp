// The longest chain at the processor's doors: a state, a preset and a state
// for a linked client keep the first modules of a longer chain, quickly
// however long it is, and the chain then plays.

#include "ProcessorFixture.h"

namespace
{
    using Manager = PitchSequencerManager;
    constexpr int maxLength = Manager::maxChainLength;

    // The document with its first MODULE element repeated `count` times in
    // place of its modules (built from the back: appending walks the list).
    void repeatModule (juce::XmlElement& document, int count)
    {
        auto* module = document.getChildByName ("MODULE");
        ASSERT_NE (module, nullptr);
        const juce::XmlElement copy (*module);

        std::vector<juce::XmlElement*> kept;
        while (auto* child = document.getFirstChildElement())
        {
            document.removeChildElement (child, false);
            if (child->hasTagName ("MODULE"))
                delete child;
            else
                kept.push_back (child);
        }

        for (int i = count; --i >= 0;)
        {
            auto* added = new juce::XmlElement (copy);
            added->setAttribute ("index", i);
            document.prependChildElement (added);
        }
        for (auto k = kept.rbegin(); k != kept.rend(); ++k)
            document.prependChildElement (*k);
    }

    juce::MidiBuffer someNotes()
    {
        juce::MidiBuffer notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60), 400);
        return notes;
    }

    int notesIn (const juce::MidiBuffer& buffer)
    {
        int count = 0;
        for (const auto m : buffer)
            count += m.getMessage().isNoteOnOrOff() ? 1 : 0;
        return count;
    }
}

TEST_F (ProcessorTest, AStateOfTwentyThousandModulesLoadsItsFirstAtOnce)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);
    auto document = documentOf (saveState());
    ASSERT_NE (document, nullptr);
    repeatModule (*document, 20000);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*document, chunk);
    document.reset();
    EXPECT_GT (chunk.getSize(), (size_t) 30'000'000);

    makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    loadState (chunk);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Building every module took over six seconds; parsing the document
    // takes under half a second (about 1.5 s with AddressSanitizer, 6 s with
    // ThreadSanitizer on a loaded machine). A generous bound, not a race.
#if defined(__SANITIZE_THREAD__)
    constexpr double boundMs = 30000.0;
#else
    constexpr double boundMs = 5000.0;
#endif
    RecordProperty ("load_ms", (int) tookMs);
    EXPECT_LT (tookMs, boundMs);
    EXPECT_EQ (processor->manager.getNumModules(), maxLength);

    processor->play();
    EXPECT_GT (notesIn (runBlocks (200, someNotes())), 0);
    EXPECT_LT (saveState().getSize(), (size_t) 200'000);
}

TEST_F (ProcessorTest, PresetsAndClientStatesKeepTheFirstModulesOfALongerChain)
{
    processor->prepareToPlay (48000.0, 512);
    processor->selectMidiOutput (false);

    // A preset: queued, applied at the next block as one undo step.
    juce::XmlElement preset ("Data");
    processor->manager.writeState (&preset);
    repeatModule (preset, maxLength + 20);
    processor->queuePresetLoad ("Long", preset.toString(), std::nullopt);
    runBlocks (1);
    EXPECT_EQ (processor->manager.getNumModules(), maxLength);
    EXPECT_EQ (processor->undoManager.getUndoDescription(), "preset load");
    processor->play();
    EXPECT_GT (notesIn (runBlocks (200, someNotes())), 0);

    // A state saved for a linked client, loaded while none is linked.
    auto document = documentOf (saveState());
    ASSERT_NE (document, nullptr);
    for (auto* global : document->getChildWithTagNameIterator ("GLOBAL"))
        global->setAttribute ("value", 2);
    // One MODULE element left, made three times the longest chain.
    for (int i = 1; i < maxLength; ++i)
        document->removeChildElement (document->getChildByName ("MODULE"), true);
    repeatModule (*document, maxLength * 3);

    makeProcessor();
    loadDocument (*document);
    EXPECT_EQ (processor->destination.load(), 2);
    EXPECT_EQ (processor->manager.getNumModules(), maxLength);
}
