/*
 * Holds a table of named state replies, a per-kind check of what a module holds, and a way to
 * deliver a reply through a link. Each reply names the kind of the chain's first module and
 * carries a StateResponseMessage. That message's finalValue is a looper count and its first entry
 * is a position image. replies() builds the inputs and deliver() pushes a payload through a real
 * link. boundsProblem() then inspects the module's data, and an empty result means every checked
 * value was in range.
 */
#pragma once

// State replies a broken or hostile client could send, what a module may
// hold after taking one, and the delivery of a reply through a real link:
// the hostile-input table of the editor tests and the client reply fuzz
// target share them.

#include "kinds/BrownianMidiModule.h"
#include "ClientLink.h"
#include "PitchSequencerManager.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/RhythmMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/StepSequencerMidiModule.h"
#include "TestClientPeer.h"
#include "kinds/TuringMachineMidiModule.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hostile_client
{
    // The two ends of int. They are written into the replies' counts, positions, stages and
    // pitches.
    constexpr int intMin = std::numeric_limits<int>::min();
    constexpr int intMax = std::numeric_limits<int>::max();

    // One row of the table: a label, the module kind, and the message to send.
    struct Reply
    {
        const char* name;
        int kind;   // of the chain's first module, whose play positions the reply carries
        QuillonMessage::StateResponseMessage response;
    };

    // Puts the looper count in finalValue and the position image in the first entry. The default
    // leaves that entry empty, as the looper-count rows use it.
    inline QuillonMessage::StateResponseMessage responseWith (int looperCount, juce::MemoryBlock positions = {})
    {
        QuillonMessage::StateResponseMessage r;
        r.finalValue = looperCount;
        r.entries[0].entryData = std::move (positions);
        return r;
    }

    // Lays the values out as consecutive 32-bit words through LittleEndianWriter, at offsets 0, 4,
    // 8 and so on.
    inline juce::MemoryBlock int32Image (std::initializer_list<int> values)
    {
        LittleEndianWriter w (4 * values.size());
        size_t offset = 0;
        for (auto v : values)
            w.writeInt32 (std::exchange (offset, offset + 4), v);
        return w.release();
    }

    // The inputs found by feeding the built code hostile replies.
    inline std::vector<Reply> replies()
    {
        using M = PitchSequencerManager;
        // The first three rows carry huge and negative looper counts with no position data.
        std::vector<Reply> rows;

        rows.push_back ({ "looper count 10,000,000", M::PitchShifter, responseWith (10000000) });
        rows.push_back ({ "looper count 2,147,483,647", M::PitchShifter, responseWith (intMax) });
        rows.push_back ({ "looper count -2,147,483,648", M::PitchShifter, responseWith (intMin) });

        {
            BrownianData d;
            // Every history and value slot is set to INT32_MIN, the one int whose negation
            // overflows.
            for (auto& h : d.history) h = intMin;
            for (auto& v : d.values) v = intMin;
            d.historyCounter = intMin;
            rows.push_back ({ "Brownian history and values at INT32_MIN", M::Brownian, responseWith (3, d.toImage()) });
            // Reuses d for the second row, flipping the same fields to INT32_MAX and setting every
            // cascading flag. historyCounter keeps INT32_MIN from the first row.
            for (auto& h : d.history) h = intMax;
            for (auto& v : d.values) v = intMax;
            for (auto& c : d.cascading) c = true;
            rows.push_back ({ "Brownian history and values at INT32_MAX, cascading", M::Brownian, responseWith (3, d.toImage()) });
        }
        {
            StepSequenceData d;
            for (int i = 0; i < StepSequenceData::maxStages; ++i)
                d.stages[i].pitch = i % 2 == 0 ? intMax : intMin;
            rows.push_back ({ "Step pitches beyond any note", M::StepSequencer, responseWith (3, d.toImage()) });

            StepSequenceData far;
            far.length = 16;   // ours is 8
            // Voice v takes positions[v]. The list holds in-sequence-for-the-sender values (15,
            // 8), -1, both int extremes, exactly the length 16, and 7.
            const int positions[] = { 15, 8, -1, intMax, intMin, 16, 7 };
            for (int v = 0; v < StepSequenceData::numVoices; ++v)
                far.voicePositions[v] = positions[v];
            rows.push_back ({ "Step positions beyond our sequence", M::StepSequencer, responseWith (3, far.toImage()) });
        }
        {
            MorphSequenceData d;
            // Finite doubles of ±1e300 alternate by stage. boundsProblem compares them against
            // maxStageValue.
            for (int i = 0; i < MorphSequenceData::maxStages; ++i)
                d.stages[i].value = i % 2 == 0 ? 1.0e300 : -1.0e300;
            d.length = 16;
            // Voice 0 sits at 12 within a claimed length of 16. The loop counter starts negative,
            // which boundsProblem's count check rejects.
            d.voicePositions[0] = 12;
            d.loopCounter = intMin;
            rows.push_back ({ "Morph values far beyond the range", M::TuringMachine, responseWith (3, d.toImage()) });
        }
        {
            WeightData d;
            // Stage indices below zero, the int extremes, 8, 100, 7 and 3. boundsProblem accepts
            // only 0 to numStages - 1.
            const int stages[] = { -1, 8, intMax, intMin, 7, 100, 3 };
            for (int v = 0; v < WeightData::numVoices; ++v)
                d.currentStages[v] = stages[v];
            rows.push_back ({ "Weight stages that do not exist", M::Randomizer, responseWith (3, d.toImage()) });
        }
        {
            SumData d;
            for (int i = 0; i < SumData::numStages; ++i)
                d.stages[i].counter = i % 2 == 0 ? intMax : -1;
            rows.push_back ({ "Sum counters past their periods", M::Squares, responseWith (3, d.toImage()) });
        }
        {
            // Only a block of the pattern's raw size carries the position.
            auto raw = RhythmSequenceData().toImage();
            // Cuts or grows the toImage block to exactly rawSize before patching it.
            raw.setSize (RhythmSequenceData::rawSize);
            auto* bytes = static_cast<uint8_t*> (raw.getData());
            // Writes INT32_MAX at byte 768, least significant byte first: the four bytes are FF FF
            // FF 7F.
            for (int i = 0; i < 4; ++i)
                bytes[768 + i] = (uint8_t) ((uint32_t) intMax >> (8 * i));
            rows.push_back ({ "Beat position beyond its length", M::Rhythm, responseWith (3, raw) });
        }
        // Eight words hold the int extremes, ±128, ±1000, 0 and 60. The pitch check reads only the
        // first seven.
        rows.push_back ({ "MIDI pitches beyond any note", M::MidiController,
                          responseWith (3, int32Image ({ intMin, intMax, 128, -128, 1000, -1000, 0, 60 })) });
        // A zero-filled block one byte short of a full step image.
        rows.push_back ({ "Step block one byte short", M::StepSequencer,
                          responseWith (3, juce::MemoryBlock (StepSequenceData::imageSize - 1, true)) });
        return rows;
    }

    //==============================================================================
    // What is wrong with what `module` (of `kind`) holds, or nothing: every
    // value within what the kind can hold.
    inline std::string boundsProblem (int kind, MidiModule& module)
    {
        using M = PitchSequencerManager;
        // Pitches are offsets checked in the closed range -maxPitchOffset to maxPitchOffset.
        // Factors must lie in 0 to maxStageFactor.
        auto pitchOk = [] (int p) { return p >= -maxPitchOffset && p <= maxPitchOffset; };
        auto factorOk = [] (double f) { return f >= 0.0 && f <= maxStageFactor; };
        // Length must be 1 to maxStages, and every voice offset and position must index a live
        // stage. With length 8, values 0 to 7 pass and -1 or 8 fail.
        auto voicesOk = [] (const StageVoices& d)
        {
            if (d.length < 1 || d.length > StageVoices::maxStages)
                return false;
            for (int v = 0; v < StageVoices::numVoices; ++v)
                if (d.voiceOffsets[v] < 0 || d.voiceOffsets[v] >= d.length || d.voicePositions[v] < 0 || d.voicePositions[v] >= d.length)
                    return false;
            return true;
        };
        // The module's data image, read back after it took the reply. Every case but Rhythm
        // inspects it.
        const auto image = module.getModuleData();

        switch (kind)
        {
            case M::PitchShifter:
            case M::MidiController:
            {
                LittleEndianReader r (image);
                // Reads seven int32 pitches at byte offsets 0 through 24.
                for (size_t v = 0; v < 7; ++v)
                    if (! pitchOk (r.readInt32 (4 * v)))
                        return "a pitch beyond any note";
                return {};
            }
            case M::StepSequencer:
            {
                const auto d = StepSequenceData::fromImage (image);
                for (auto& s : d.stages)
                    if (! pitchOk (s.pitch) || ! factorOk (s.gateFactor) || ! factorOk (s.velocityFactor))
                        return "a stage beyond what it holds";
                return voicesOk (d) ? std::string() : "a voice beyond the sequence";
            }
            case M::TuringMachine:
            {
                const auto d = MorphSequenceData::fromImage (image);
                for (auto& s : d.stages)
                    if (! (std::abs (s.value) <= MorphSequenceData::maxStageValue) || ! factorOk (s.gateFactor) || ! factorOk (s.velocityFactor))
                        return "a stage beyond what it holds";
                // Both ends of the range must be notes, and the bottom may not lie above the top.
                if (! pitchOk (d.rangeBottom) || ! pitchOk (d.rangeTop) || d.rangeBottom > d.rangeTop)
                    return "a range beyond any note";
                if (d.loopCounter < 0 || d.numberOfChanges < 0 || d.numberOfChanges > MorphSequenceData::maxStages
                    || d.changeFrequency < 1 || d.changeFrequency > MorphSequenceData::maxChangeFrequency)
                    return "a count out of range";
                return voicesOk (d) ? std::string() : "a voice beyond the sequence";
            }
            case M::Randomizer:
            {
                const auto d = WeightData::fromImage (image);
                // The probability check uses the same negated form, so a NaN probability fails
                // too.
                for (auto& s : d.stages)
                    if (! pitchOk (s.pitch) || ! (s.probability >= 0.0 && s.probability <= 1.0) || ! factorOk (s.gateFactor) || ! factorOk (s.velocityFactor))
                        return "a stage beyond what it holds";
                for (auto s : d.currentStages)
                    if (s < 0 || s >= WeightData::numStages)
                        return "a voice on no stage";
                return {};
            }
            case M::Squares:
            {
                const auto d = SumData::fromImage (image);
                if (d.stageCount < 1 || d.stageCount > SumData::numStages)
                    return "a stage count out of range";
                for (auto& s : d.stages)
                    if (! pitchOk (s.pitch) || s.period < 1 || s.period > SumData::maxPeriod || s.counter < 0 || s.counter >= s.period
                        || ! factorOk (s.gateFactor) || ! factorOk (s.velocityFactor))
                        return "a stage beyond what it holds";
                return {};
            }
            case M::Brownian:
            {
                const auto d = BrownianData::fromImage (image);
                auto inRange = [] (int x) { return x >= -BrownianData::maxRange && x <= BrownianData::maxRange; };
                for (auto v : d.values)
                    if (! inRange (v))
                        return "a voice beyond the widest range";
                for (auto h : d.history)
                    if (! inRange (h))
                        return "a history entry beyond the widest range";
                // The range must straddle zero within ±maxRange. Steps must be 1 to 7, limitMode 0
                // or 1, and fallProbability 0 to 1.
                if (d.rangeTop < 0 || d.rangeBottom > 0 || ! inRange (d.rangeTop) || ! inRange (d.rangeBottom)
                    || d.upStep < 1 || d.upStep > 7 || d.downStep < 1 || d.downStep > 7 || (d.limitMode != 0 && d.limitMode != 1)
                    || ! (d.fallProbability >= 0.0 && d.fallProbability <= 1.0))
                    return "a setting out of range";
                return {};
            }
            case M::Rhythm:
            {
                // Rhythm is checked through the module's getData rather than the image, so the
                // module must really be a RhythmMidiModule.
                auto* beat = dynamic_cast<RhythmMidiModule*> (&module);
                if (beat == nullptr)
                    return "not a Beat module";
                const auto d = beat->getData();
                if (d.length < 1 || d.length > RhythmSequenceData::maxSteps || d.position < 0 || d.position >= d.length)
                    return "a position beyond the rhythm";
                for (auto& s : d.steps)
                    if (! factorOk (s.gateFactor) || ! factorOk (s.velocityFactor))
                        return "a step beyond what it holds";
                if (d.changesPerLoop < 0 || d.changesPerLoop > RhythmSequenceData::maxSteps || d.changeFrequency < 1
                    || d.changeFrequency > RhythmSequenceData::maxChangeFrequency)
                    return "a count out of range";
                return {};
            }
            // Kinds with no case here are not checked and pass.
            default:
                return {};
        }
    }

    //==============================================================================
    // Sends `payload` as a data frame from the client and waits until the
    // plug-in's reader thread has handled it: a client-state message sent
    // after it reaches `link`'s handler, in order.
    inline bool deliver (TestClientPeer& peer, ClientLink& link, const juce::MemoryBlock& payload, int timeoutMs)
    {
        // The flag is shared with the handler, so it stays alive even if the handler runs after
        // this call returns.
        auto handled = std::make_shared<std::atomic<bool>> (false);
        // Replaces whatever client-state handler the link had before, and leaves this one
        // installed after returning.
        link.setClientStateHandler ([handled] (const juce::String&) { *handled = true; });

        QuillonMessage marker (QuillonMessage::ClientState);
        marker.clientState = "<handled/>";
        // Returns false at once if either send fails, without waiting.
        if (! peer.sendFrame (IpcFrame::Data, payload) || ! peer.sendMessage (marker))
            return false;

        // Polls every millisecond against a deadline on the high-resolution counter. With
        // timeoutMs 2000 it gives up about two seconds after the sends.
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (! handled->load())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            juce::Thread::sleep (1);
        }
        return true;
    }
}
