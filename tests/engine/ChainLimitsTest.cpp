// The longest chain and the most events a span carries: every way a chain is
// built stops at the longest chain, and a chain of modules that multiply
// notes keeps its spans within the limit without leaving a note hanging.

#include "ManagerRunner.h"
#include "kinds/ChannelsMidiModule.h"
#include "kinds/ChordMidiModule.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    using Manager = PitchSequencerManager;
    namespace ids = SequencerTreeIds;

    constexpr int maxLength = Manager::maxChainLength;
    constexpr int maxEvents = EventStorage::maxSpanEvents;

    std::vector<int> kindsOf (Manager& m)
    {
        std::vector<int> kinds;
        for (int i = 0; i < m.getNumModules(); ++i)
            kinds.push_back (m.getModuleKind (i));
        return kinds;
    }

    std::vector<int> entryIds (Manager& m)
    {
        std::vector<int> result;
        for (int i = 0; i < m.getNumModules(); ++i)
            result.push_back (m.getModuleEntryId (i));
        return result;
    }

    std::vector<int> treeIds (Manager& m, size_t count)
    {
        std::vector<int> result;
        for (const auto& child : m.getModulesTree())
            if (result.size() < count)
                result.push_back ((int) child[ids::moduleId]);
        return result;
    }

    // The kinds that can share a chain, in turn: Step, Morph, ... Timing, Step, ...
    int kindInTurn (int i) { return Manager::StepSequencer + i % (Manager::Timing - Manager::StepSequencer + 1); }

    // A state document whose chain holds `count` modules of the kinds in turn,
    // each as a fresh chain would save it.
    std::unique_ptr<juce::XmlElement> stateOfModules (int count)
    {
        juce::CriticalSection lock;
        Manager source (lock);
        source.resetForMidiOutput();
        for (int i = 1; i < Manager::Timing - Manager::StepSequencer + 1; ++i)
            source.addModule (kindInTurn (i), true);

        auto saved = std::make_unique<juce::XmlElement> ("Data");
        source.writeState (saved.get());

        std::vector<const juce::XmlElement*> modules;
        auto document = std::make_unique<juce::XmlElement> ("Data");
        for (auto* child : saved->getChildIterator())
        {
            if (child->hasTagName ("MODULE"))
                modules.push_back (child);
            else
                document->addChildElement (new juce::XmlElement (*child));
        }

        for (int i = 0; i < count; ++i)
        {
            auto* module = new juce::XmlElement (*modules[(size_t) i % modules.size()]);
            module->setAttribute ("index", i);
            document->addChildElement (module);
        }
        return document;
    }

    // A full chain of Chords, each adding five harmonies to every note.
    void fillWithChords (Manager& m)
    {
        m.resetForMidiOutput();
        while (m.addModule (Manager::Chord, true)) {}
        m.deleteModule (0, false);
        m.addModule (Manager::Chord, true);
        ASSERT_EQ (m.getNumModules(), maxLength);

        const juce::ScopedLock cl (m.chainLock);
        for (int i = 0; i < maxLength; ++i)
            if (auto* chord = dynamic_cast<ChordMidiModule*> (m.getModule (i)))
                for (int h = 0; h < ChordMidiModule::numHarmonies; ++h)
                    chord->setHarmony (h, (h + 1) * 2 * (h % 2 == 0 ? 1 : -1), true);
    }

    // Note-ons per block of `blockSize` samples.
    std::map<int64_t, int> noteOnsPerBlock (const std::vector<TimedMidi>& events, int blockSize)
    {
        std::map<int64_t, int> counts;
        for (const auto& e : events)
            if (e.message.isNoteOn())
                ++counts[e.time / blockSize];
        return counts;
    }

    bool hasNoteOn (const std::vector<TimedMidi>& events, int64_t time, int channel, int note)
    {
        for (const auto& e : events)
            if (e.time == time && e.message.isNoteOn() && e.message.getChannel() == channel
                && e.message.getNoteNumber() == note)
                return true;
        return false;
    }
}

//==============================================================================
TEST (ChainLength, EditsStopAtTheLongestChain)
{
    ManagerHarness h;
    auto& m = h.manager;
    m.resetForMidiOutput();

    while (m.addModule (Manager::Randomizer, false)) {}
    EXPECT_EQ (m.getNumModules(), maxLength);
    EXPECT_TRUE (m.isChainFull());
    EXPECT_EQ (m.getModulesTree().getNumChildren(), maxLength);

    // An insertion is not even queued.
    m.requestInsertModule (0, Manager::Chord);
    EXPECT_FALSE (m.hasQueuedEdits());
    h.runner.run (512);
    EXPECT_EQ (m.getNumModules(), maxLength);

    // With one place free, a waiting insertion takes it: nothing else may.
    m.deleteModule (3, false);
    EXPECT_FALSE (m.isChainFull());
    m.requestInsertModule (0, Manager::Chord);
    EXPECT_TRUE (m.isChainFull());
    EXPECT_FALSE (m.addModule (Manager::Randomizer, false));
    m.requestInsertModule (1, Manager::Channels);
    h.runner.run (512);
    ASSERT_EQ (m.getNumModules(), maxLength);
    EXPECT_EQ (m.getModuleKind (0), Manager::Chord);
    EXPECT_EQ (m.getModuleKind (1), Manager::StepSequencer);
    EXPECT_FALSE (m.hasQueuedEdits());
}

TEST (ChainLength, ALongerStateKeepsItsFirstModulesAndPlays)
{
    ManagerHarness h;
    auto& m = h.manager;
    m.resetForMidiOutput();

    const auto document = stateOfModules (maxLength + 9);
    ASSERT_TRUE (m.readState (document.get(), false));

    std::vector<int> expected;
    for (int i = 0; i < maxLength; ++i)
        expected.push_back (kindInTurn (i));
    EXPECT_EQ (kindsOf (m), expected);
    EXPECT_EQ (m.getModulesTree().getNumChildren(), maxLength);

    juce::XmlElement saved ("Data");
    m.writeState (&saved);
    int savedModules = 0;
    for ([[maybe_unused]] auto* child : saved.getChildWithTagNameIterator ("MODULE"))
        ++savedModules;
    EXPECT_EQ (savedModules, maxLength);

    m.play (false);
    const auto out = h.runner.run (48000, { noteOnAt (100, 60), noteOffAt (20000, 60) });
    EXPECT_FALSE (notesOnly (out).empty());
}

TEST (ChainLength, RedoPastTheLongestChainKeepsTheTreesFirstModules)
{
    ManagerHarness h;
    auto& m = h.manager;
    m.resetForMidiOutput();

    while (m.getNumModules() < maxLength - 1)
        m.addModule (Manager::Randomizer, false);
    ASSERT_TRUE (m.addModule (Manager::Chord, false));
    ASSERT_TRUE (h.undo());
    h.runner.run (512);
    ASSERT_EQ (m.getNumModules(), maxLength - 1);

    // Added where undo does not see it: redoing the Chord puts one module
    // too many in the tree, the Chord before the Brownian.
    ASSERT_TRUE (m.addModule (Manager::Brownian, true));
    ASSERT_TRUE (h.redo());
    h.runner.run (512);
    ASSERT_EQ (m.getModulesTree().getNumChildren(), maxLength + 1);
    EXPECT_EQ (m.getNumModules(), maxLength);
    EXPECT_EQ (m.getModuleKind (maxLength - 1), Manager::Chord);
    EXPECT_EQ (entryIds (m), treeIds (m, (size_t) maxLength));

    m.play (false);
    EXPECT_FALSE (notesOnly (h.runner.run (24000, { noteOnAt (0, 60), noteOffAt (1000, 60) })).empty());

    // Undone, the Brownian is within the longest chain again.
    ASSERT_TRUE (h.undo());
    h.runner.run (1024);
    EXPECT_EQ (m.getNumModules(), maxLength);
    EXPECT_EQ (m.getModuleKind (maxLength - 1), Manager::Brownian);
    EXPECT_EQ (entryIds (m), treeIds (m, (size_t) maxLength));
}

//==============================================================================
TEST (SpanLimit, AChainOfChordsStaysWithinTheLimitAndEndsEveryNote)
{
    ManagerHarness h;
    auto& m = h.manager;
    fillWithChords (m);

    // Short notes, each chord ending in the block it starts in, then held
    // notes released two blocks later: the spans fill at once.
    std::vector<TimedMidi> input;
    for (int i = 0; i < 200; ++i)
    {
        input.push_back (noteOnAt (2 * i, 30 + i % 60, 100, 1 + i / 60));
        input.push_back (noteOffAt (2 * i + 1, 30 + i % 60, 1 + i / 60));
    }
    for (int i = 0; i < 600; ++i)
        input.push_back (noteOnAt (1024 + i % 512, 20 + i % 100, 90, 5 + i / 100));
    for (int i = 0; i < 600; ++i)
        input.push_back (noteOffAt (2048 + i % 512, 20 + i % 100, 5 + i / 100));
    std::stable_sort (input.begin(), input.end(), [] (auto& a, auto& b) { return a.time < b.time; });

    const auto out = h.runner.run (4096, input);

    for (const auto& [block, count] : noteOnsPerBlock (out, 512))
        EXPECT_LE (count, maxEvents) << "block " << block;
    EXPECT_GT (noteOnsPerBlock (out, 512)[0], 200);
    EXPECT_TRUE (hangingNotes (out).empty()) << hangingNotes (out).size() << " notes hang";

    // The earliest notes come through at their own samples.
    EXPECT_TRUE (hasNoteOn (out, 0, 1, 30));
    EXPECT_TRUE (hasNoteOn (out, 1024, 5, 20));
}

TEST (SpanLimit, ModulesThatMultiplyNotesWithoutALimitOfTheirOwnAreHeldToIt)
{
    // Channels sending every note to five channels: a span left unbounded
    // would grow fivefold per module.
    ManagerHarness h;
    auto& m = h.manager;
    m.resetForMidiOutput();
    while (m.addModule (Manager::Channels, true)) {}
    m.deleteModule (0, false);
    m.addModule (Manager::Channels, true);
    {
        const juce::ScopedLock cl (m.chainLock);
        for (int i = 0; i < m.getNumModules(); ++i)
        {
            auto* channels = dynamic_cast<ChannelsMidiModule*> (m.getModule (i));
            ASSERT_NE (channels, nullptr);
            channels->setDistributionMode ((int) ChannelsMode::Duplicate, true);
            for (int o = 0; o < ChannelsMidiModule::numOutputs; ++o)
                channels->setOutputChannel (o, 1 + o, true);
        }
    }

    std::vector<TimedMidi> input;
    for (int i = 0; i < 40; ++i)
    {
        input.push_back (noteOnAt (10 * i, 40 + i));
        input.push_back (noteOffAt (10 * i + 5, 40 + i));
    }

    const auto out = h.runner.run (1024, input);
    EXPECT_LE (noteOnsPerBlock (out, 512)[0], maxEvents);
    EXPECT_GE (noteOnsPerBlock (out, 512)[0], 40);
    EXPECT_TRUE (hangingNotes (out).empty()) << hangingNotes (out).size() << " notes hang";
    EXPECT_TRUE (hasNoteOn (out, 0, 1, 40));
}

TEST (SpanLimit, TheHostsNotesBeyondTheLimitAreLeftOutWithTheirNoteOffs)
{
    ManagerHarness h;
    auto& m = h.manager;
    m.resetForMidiOutput();
    ASSERT_TRUE (m.addModule (Manager::Chord, true));
    m.deleteModule (0, false);   // a Chord without harmonies passes every note

    std::vector<TimedMidi> input;
    for (int i = 0; i < 1500; ++i)
        input.push_back (noteOnAt (i / 3, i % 100, 100, 1 + i / 100));
    for (int i = 0; i < 1500; ++i)
        input.push_back (noteOffAt (512 + i / 3, i % 100, 1 + i / 100));
    // Control changes pass beside the chain, untouched by the limit.
    input.push_back (controllerAt (600, 7, 100));

    const auto out = h.runner.run (1024, input);

    int ons = 0, offs = 0, controllers = 0;
    for (const auto& e : out)
    {
        ons += e.message.isNoteOn() ? 1 : 0;
        offs += e.message.isNoteOff() ? 1 : 0;
        controllers += e.message.isController() ? 1 : 0;
    }
    EXPECT_EQ (ons, maxEvents);
    EXPECT_EQ (offs, maxEvents);
    EXPECT_EQ (controllers, 1);
    EXPECT_TRUE (hangingNotes (out).empty());

    // The first notes in time stay: the last one kept, and the first left out.
    EXPECT_TRUE (hasNoteOn (out, (maxEvents - 1) / 3, 1 + (maxEvents - 1) / 100, (maxEvents - 1) % 100));
    EXPECT_FALSE (hasNoteOn (out, maxEvents / 3, 1 + maxEvents / 100, maxEvents % 100));
}
