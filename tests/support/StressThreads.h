#pragma once

// Pieces of the stress tests that drive a processor or manager from several
// threads: a thread that repeats one step until stopped, the input of an
// audio thread, a count of the notes its output leaves open, the chain
// edits made meanwhile, and an editor's panels.

#include "kinds/BrownianMidiModule.h"
#include "kinds/ChannelsMidiModule.h"
#include "kinds/LimiterMidiModule.h"
#include "MessagePump.h"
#include "PitchSequencerManager.h"
#include "kinds/StepSequencerMidiModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Runs `step` over and over on a thread of its own, pausing between runs so
// that the other threads get room, until stopped.
class LoopThread
{
public:
    LoopThread (std::function<void()> stepToRun, std::chrono::microseconds pauseBetween)
        : step (std::move (stepToRun)), pause (pauseBetween), thread ([this] { run(); }) {}

    ~LoopThread() { stop(); }

    void stop()
    {
        quit = true;
        if (thread.joinable())
            thread.join();
    }

    uint64_t iterations() const noexcept { return count.load(); }

    // Pumps the message queue until the step has run `more` more times.
    bool waitFor (uint64_t more) const
    {
        const auto target = iterations() + more;
        return pumpMessagesUntil ([&] { return iterations() >= target; }, 60000);
    }

    // Called after each operation of another thread: every 8th, waits for
    // one run if none came since the last check, so that operations and
    // runs stay interleaved in slow builds too.
    bool keepPace()
    {
        if (++operations % 8 != 0)
            return true;

        const bool ran = iterations() != lastChecked || waitFor (1);
        lastChecked = iterations();
        return ran;
    }

private:
    void run()
    {
        while (! quit.load())
        {
            step();
            ++count;
            std::this_thread::sleep_for (pause);
        }
    }

    std::function<void()> step;
    std::chrono::microseconds pause;
    uint64_t operations = 0, lastChecked = 0;
    std::atomic<bool> quit { false };
    std::atomic<uint64_t> count { 0 };
    std::thread thread;
};

// One input note at a time, held for a few blocks; none starts once quiet.
class HeldInputNote
{
public:
    explicit HeldInputNote (int seed) : random (seed) {}

    void addTo (juce::MidiBuffer& buffer, int blockSize)
    {
        if (held >= 0 && (quiet.load() || random.nextInt (6) == 0))
        {
            buffer.addEvent (juce::MidiMessage::noteOff (1, held, (juce::uint8) 0), random.nextInt (blockSize));
            held = -1;
        }
        else if (held < 0 && ! quiet.load() && random.nextInt (4) == 0)
        {
            held = 48 + random.nextInt (24);
            buffer.addEvent (juce::MidiMessage::noteOn (1, held, (juce::uint8) 100), random.nextInt (blockSize));
        }
    }

    std::atomic<bool> quiet { false };
    juce::Random random;

private:
    int held = -1;
};

// Counts the notes an output stream leaves open per channel and key.
class OpenNoteCounter
{
public:
    void add (const juce::MidiBuffer& buffer)
    {
        for (const auto m : buffer)
        {
            const auto message = m.getMessage();
            if (! message.isNoteOnOrOff())
                continue;

            auto& count = open[(size_t) message.getChannel() - 1][(size_t) message.getNoteNumber()];
            if (message.isNoteOn())
            {
                ++count;
                ++noteOns;
            }
            else if (count > 0)
            {
                --count;
            }
        }
    }

    // "channel:note xN" for each key left with N open note-ons; read once
    // the writing thread has stopped.
    std::vector<std::string> openNotes() const
    {
        std::vector<std::string> result;
        for (int c = 0; c < 16; ++c)
            for (int n = 0; n < 128; ++n)
                if (open[(size_t) c][(size_t) n] > 0)
                    result.push_back (std::to_string (c + 1) + ":" + std::to_string (n) + " x"
                                      + std::to_string (open[(size_t) c][(size_t) n]));
        return result;
    }

    int64_t noteOnsSeen() const noexcept { return noteOns.load(); }

private:
    std::array<std::array<int, 128>, 16> open {};
    std::atomic<int64_t> noteOns { 0 };
};

// Ends a stress run: the input notes end, `stop` is called until nothing is
// queued or playing, a few hundred blocks let the modules end their notes,
// then the audio thread stops and late messages run.
inline bool settleAfterStress (LoopThread& audio, HeldInputNote& input, const PitchSequencerManager& m,
                               const std::function<void()>& stop)
{
    input.quiet = true;
    for (int round = 0; round < 100 && (m.hasQueuedEdits() || m.isPlaying() || round < 2); ++round)
    {
        stop();
        if (! audio.waitFor (2))
            return false;
    }

    const bool settled = ! m.hasQueuedEdits() && ! m.isPlaying() && audio.waitFor (200);
    audio.stop();

    // Deferred steps and deletions still waiting.
    pumpMessagesUntil ([] { return false; }, 400);
    return settled;
}

// Repeats `operation` on the message thread at least `minimum` times and
// for at least three seconds, keeping pace with `audio`; false once the
// audio thread stops running.
inline bool repeatWhileBlocksRun (LoopThread& audio, int minimum, const std::function<void()>& operation)
{
    const auto start = std::chrono::steady_clock::now();

    for (int done = 0; done < minimum || std::chrono::steady_clock::now() - start < std::chrono::seconds (3); ++done)
    {
        operation();

        if (! audio.keepPace())
            return false;
    }

    return true;
}

// Chain edit `choice` (0..4): an addition (up to 8 slots), a deletion (down
// to 1), a change of kind, an insertion or a move, at random places.
inline void randomChainEdit (PitchSequencerManager& m, juce::Random& random, int choice)
{
    using Manager = PitchSequencerManager;
    auto anyKind = [&] { return Manager::StepSequencer + random.nextInt (Manager::Timing - Manager::StepSequencer + 1); };
    auto anyIndex = [&] { return random.nextInt (juce::jmax (1, m.getNumModules())); };

    switch (choice)
    {
        case 0:
            if (m.getNumModules() < 8)
                m.addModule (anyKind(), false);
            break;
        case 1:
            if (m.getNumModules() > 1)
                m.deleteModule (anyIndex(), false);
            break;
        case 2:  m.requestModuleTypeChange (anyIndex(), anyKind(), false); break;
        case 3:  m.requestInsertModule (anyIndex(), anyKind()); break;
        default: m.requestMoveModule (anyIndex(), anyIndex()); break;
    }
}

// The edits that the manager's and the processor's stress runs share, by
// `choice` out of 15: 0..4 a chain edit, 11 a new scale and root, 12 a new
// octave and slide time. False for the other choices, which each run makes
// its own way.
inline bool sharedStressEdit (PitchSequencerManager& m, juce::Random& random, int choice)
{
    switch (choice)
    {
        case 0: case 1: case 2: case 3: case 4:
            randomChainEdit (m, random, choice);
            return true;
        case 11:
            m.setScale ({ 0, 2, 4, 7, 9 }, random.nextBool() ? 6 : 8);
            m.setRootNote (random.nextInt (12));
            return true;
        case 12:
            m.setOctaveDeferred (random.nextInt (PitchSequencerManager::maxOctave + 1));
            m.setSlideTimeDeferred (random.nextDouble());
            return true;
        default:
            return false;
    }
}

// The slot ids of the chain, and those of the modules tree, in order: after
// any mix of edits, undo and loads the two must agree.
inline std::vector<int> chainEntryIds (const PitchSequencerManager& m)
{
    std::vector<int> ids;
    for (int i = 0; i < m.getNumModules(); ++i)
        ids.push_back (m.getModuleEntryId (i));
    return ids;
}

inline std::vector<int> treeEntryIds (const PitchSequencerManager& m)
{
    std::vector<int> ids;
    for (const auto& child : m.getModulesTree())
        ids.push_back ((int) child[SequencerTreeIds::moduleId]);
    return ids;
}

// A page's stage panels: the module each one shows, found under the
// chain lock when the chain events say so, and used without it.
struct PanelSide
{
    explicit PanelSide (PitchSequencerManager& m) : manager (m) { rebuildAll(); }

    void rebuildAll()
    {
        const juce::ScopedLock cl (manager.chainLock);
        panels.clear();
        for (int i = 0; i < manager.getNumModules(); ++i)
            panels.push_back (manager.getModule (i));
    }

    // The refresh: answers the events, then lets go of what they replaced.
    void refresh()
    {
        bool all = false;
        ChainEvent e;
        while (manager.takeChainEvent (PitchSequencerManager::Follower::editor, e))
        {
            if (e.kind != ChainEvent::moduleKindChanged || all)
            {
                all = true;
                continue;
            }

            const juce::ScopedLock cl (manager.chainLock);
            if (e.index >= 0 && e.index < (int) panels.size() && e.index < manager.getNumModules())
                panels[(size_t) e.index] = manager.getModule (e.index);
            else
                all = true;
        }

        if (all)
            rebuildAll();

        manager.releaseRetiredModules();
    }

    // One turn of the page: paints and clicks, then its refresh, each
    // followed by what waits on the message thread (deferred reports, the
    // collector, late deletions).
    void turn (juce::Random& random)
    {
        touchPanels (random);
        juce::dispatchNextMessageOnSystemQueue (true);
        refresh();
        juce::dispatchNextMessageOnSystemQueue (true);
    }

    // Polls and edits, with no manager lock held.
    void touchPanels (juce::Random& random)
    {
        const auto settings = manager.getContextSnapshot();

        for (auto* module : panels)
        {
            if (module == nullptr)
                continue;

            if (module->isRetired())
                ++retiredTouched;

            pitches += module->getOutputPitch (random.nextInt (7), settings);
            module->setProgression (module->getProgression(), true);

            if (auto* step = dynamic_cast<StepSequencerMidiModule*> (module))
                step->setStagePitch (random.nextInt (16), random.nextInt (13) - 6, random.nextInt (4) != 0);

            int numNew = 0;
            if (auto* brownian = dynamic_cast<BrownianMidiModule*> (module))
                brownian->takeNewHistory (numNew);
            else if (auto* limiter = dynamic_cast<LimiterMidiModule*> (module))
                limiter->takeHistory (numNew);
            else if (auto* channels = dynamic_cast<ChannelsMidiModule*> (module))
                numNew = channels->activity.exchange (false) ? channels->lastOutput.load() : 0;

            // Reported at once: the report records a step under mainLock.
            if (random.nextInt (25) == 0)
                module->commitChange ("panel edit");
        }
    }

    PitchSequencerManager& manager;
    std::vector<MidiModule*> panels;
    int64_t retiredTouched = 0;
    int64_t pitches = 0;
};
