#include "StockPresetChains.h"

#include "kinds/BrownianMidiModule.h"
#include "kinds/ChordMidiModule.h"
#include "kinds/PitchShifterMidiModule.h"
#include "kinds/ProbabilityMidiModule.h"
#include "kinds/RandomizerMidiModule.h"
#include "kinds/RhythmMidiModule.h"
#include "kinds/SquaresMidiModule.h"
#include "kinds/StepSequencerMidiModule.h"
#include "kinds/TuringMachineMidiModule.h"

namespace
{
    using Manager = PitchSequencerManager;

    // Synced note values (index into the 23 of the progression).
    constexpr int thirtySecond = 1, sixteenth = 3, eighth = 6, quarter = 9, half = 12, wholeBar = 14;

    //==============================================================================
    // Module set-up helpers. Every setter is told not to report; the state
    // element is refreshed once the module is complete.

    template <typename Kind>
    Kind& addModule (Manager& m, int kind, ModuleMode mode)
    {
        m.addModule (kind, true);
        auto* module = dynamic_cast<Kind*> (m.getModule (m.getNumModules() - 1));
        jassert (module != nullptr);
        module->setMode ((int) mode, 0, true);
        return *module;
    }

    ProgressionSettings timed (int syncedIndex)
    {
        ProgressionSettings p;
        p.type = ProgressionType::TimePeriod;
        p.synced = true;
        p.syncedLengthIndex = syncedIndex;
        return p;
    }

    ProgressionSettings onNotes()
    {
        ProgressionSettings p;
        p.type = ProgressionType::NoteReceived;
        return p;
    }

    ProgressionSettings onLoops()
    {
        ProgressionSettings p;
        p.type = ProgressionType::LoopFinishes;
        return p;
    }

    struct Gate
    {
        GateLengthType type = GateLengthType::Relative;
        double relative = 1.0;
        double velocity = 0.8;
        bool keepOriginal = true;
        bool resetOnNotes = false;
    };

    void setUp (MidiModule& module, const ProgressionSettings& progression, Gate gate = {})
    {
        module.setProgression (progression, true);

        GenerateSettings g;
        g.keepOriginalNotes = gate.keepOriginal;
        g.resetOnIncomingNotes = gate.resetOnNotes;
        g.gateLengthType = gate.type;
        g.relativeLength = gate.relative;
        g.velocity = gate.velocity;
        module.setGenerateSettings (g, true);
    }

    void stepPitches (StepSequencerMidiModule& step, std::initializer_list<int> pitches)
    {
        step.setSequenceLength ((int) pitches.size());
        int stage = 0;
        for (auto p : pitches)
            step.setStagePitch (stage++, p, true);
    }

    void morphPitches (TuringMachineMidiModule& morph, int bottom, int top, std::initializer_list<int> pitches)
    {
        morph.setRange (bottom, top, true);
        morph.setSequenceLength ((int) pitches.size());

        // Stages beyond the length get a value too: lengthening the
        // sequence then brings no random stages from construction.
        for (int stage = 0; stage < StageVoices::maxStages; ++stage)
            morph.setStagePitch (stage, 0, true);

        int stage = 0;
        for (auto p : pitches)
            morph.setStagePitch (stage++, p, true);
    }

    struct WeightedPitch
    {
        int pitch;
        double probability;
    };

    void weights (RandomizerMidiModule& weight, std::initializer_list<WeightedPitch> stages)
    {
        WeightData data;
        for (auto& s : data.stages)
            s = WeightStage();

        int i = 0;
        for (auto& s : stages)
        {
            data.stages[i].pitch = s.pitch;
            data.stages[i].probability = s.probability;
            data.stages[i].on = true;
            ++i;
        }

        weight.setModuleData (data.toImage());
    }

    struct SumPitch
    {
        int pitch;
        int period;
    };

    void sums (SquaresMidiModule& sum, std::initializer_list<SumPitch> stages)
    {
        sum.setStageCount ((int) stages.size(), true);
        int i = 0;
        for (auto& s : stages)
        {
            sum.setStagePitch (i, s.pitch, true);
            sum.setStagePeriod (i, s.period, true);
            ++i;
        }
    }

    struct Walk
    {
        double fall;
        int up, down, bottom, top;
    };

    void walk (BrownianMidiModule& brownian, Walk w)
    {
        brownian.setFallProbability (w.fall, true);
        brownian.setUpStep (w.up, true);
        brownian.setDownStep (w.down, true);
        brownian.setRange (w.bottom, w.top, true);
        brownian.setLimitMode (BrownianLimitMode::Wrap, true);
    }

    void harmonies (ChordMidiModule& chord, std::initializer_list<int> intervals)
    {
        for (int i = 0; i < ChordMidiModule::numHarmonies; ++i)
        {
            chord.setHarmonyInterval (i, 0, true);
            chord.setHarmonyOn (i, false, true);
        }

        int i = 0;
        for (auto interval : intervals)
        {
            chord.setHarmonyInterval (i, interval, true);
            chord.setHarmonyOn (i, true, true);
            ++i;
        }
    }

    void probabilities (ProbabilityMidiModule& probability, std::initializer_list<double> values)
    {
        probability.setLength ((int) values.size());
        int i = 0;
        for (auto v : values)
            probability.setProbability (i++, v, true);
    }

    RhythmSequenceData euclid (int length, int pulses, int rotation = 0)
    {
        RhythmSequenceData d;
        d.euclidean = true;
        buildEuclideanPattern (d, length, pulses, rotation);
        return d;
    }

    RhythmSequenceData customRhythm (std::initializer_list<bool> steps)
    {
        RhythmSequenceData d;
        d.euclidean = false;
        d.length = (int) steps.size();
        int i = 0;
        for (auto on : steps)
            d.steps[i++].on = on;
        return d;
    }

    void rhythm (RhythmMidiModule& beat, RhythmSequenceData d, RearrangeMode rearrange = RearrangeMode::Mask)
    {
        d.rearrangeMode = (int) rearrange;
        beat.setModuleData (d.toImage());
    }

}

//==============================================================================
std::vector<StockPresets::StockChain> StockPresets::stockChains()
{
    using M = ModuleMode;
    std::vector<StockChain> c;

    //==========================================================================
    // For the client products: voice v steers looper v. The pitches keep
    // to the clients' octaves and fifths.

    c.push_back ({ "01-fh-dense-pseudo-verb.xml", [] (Manager& m)
    {
        // Each looper keeps drawing a new shift, mostly octaves and fifths.
        auto& w = addModule<RandomizerMidiModule> (m, Manager::Randomizer, M::Generate);
        setUp (w, timed (eighth));
        weights (w, { { 0, 0.35 }, { 12, 0.25 }, { 7, 0.15 }, { 19, 0.1 }, { -12, 0.1 }, { 24, 0.05 } });
    }, true, 2, 3, 0.1, { 0, 2, 0, 0, 0, 0, 0 } });

    c.push_back ({ "02-gt-sliding-loops.xml", [] (Manager& m)
    {
        // A slow line that glides; the loopers read it from different stages.
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (s, timed (half));
        stepPitches (s, { 0, 7, 12, 19, 12, 7, 0, -5 });
        s.setVoiceOffset (1, 3);
        s.setVoiceOffset (2, 5);
    }, true, 2, 3, 0.1 });

    c.push_back ({ "03-random-octave-per-loop.xml", [] (Manager& m)
    {
        auto& w = addModule<RandomizerMidiModule> (m, Manager::Randomizer, M::Generate);
        setUp (w, onLoops());
        weights (w, { { 0, 0.5 }, { 12, 0.25 }, { -12, 0.25 } });
    }, true, 2, 3 });

    c.push_back ({ "04-pseudo-shimmer.xml", [] (Manager& m)
    {
        // The dry loop with copies one and two octaves up.
        auto& s = addModule<PitchShifterMidiModule> (m, Manager::PitchShifter, M::Generate);
        s.setPitch (0, 0, true);
        s.setPitch (1, 12, true);
        s.setPitch (2, 24, true);
    }, true, 2, 3 });

    c.push_back ({ "05-octaves-are-reversed.xml", [] (Manager& m)
    {
        // The loopers shifted by octaves play backwards (loopers 1, 3
        // and 5), the others forwards.
        auto& s = addModule<PitchShifterMidiModule> (m, Manager::PitchShifter, M::Generate);
        const int offsets[] = { 12, 0, -12, 7, 24 };
        for (int v = 0; v < 5; ++v)
            s.setPitch (v, offsets[v], true);
    }, true, 2, 5, 0.0, { 2, 1, 2, 1, 2, 0, 0 } });

    c.push_back ({ "06-offset-looper-positions.xml", [] (Manager& m)
    {
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (s, timed (quarter));
        stepPitches (s, { 0, 12, 7, 0, -5, 12 });
        s.setVoiceOffset (1, 2);
        s.setVoiceOffset (2, 4);
    }, true, 2, 3 });

    c.push_back ({ "07-hemiolic-sequence.xml", [] (Manager& m)
    {
        // Three quarter notes against four: the pattern turns over a
        // beat earlier in every bar.
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (s, timed (quarter));
        stepPitches (s, { 0, 7, 12 });
        s.setVoiceOffset (1, 1);
        s.setVoiceOffset (2, 2);
        s.setVoiceOffset (4, 1);
    }, true, 2, 5 });

    //==========================================================================
    // For the plug-in's own MIDI chain.

    c.push_back ({ "08-init.xml", [] (Manager& m)
    {
        addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
    } });

    c.push_back ({ "09-basic-morph.xml", [] (Manager& m)
    {
        // Every stage starts on the root; one stage changes per loop.
        auto& t = addModule<TuringMachineMidiModule> (m, Manager::TuringMachine, M::Generate);
        setUp (t, timed (eighth));
        morphPitches (t, -12, 12, { 0, 0, 0, 0, 0, 0, 0, 0 });
        t.setNumberOfChanges (1, true);
        t.setChangeFrequency (1, true);
    }, false, 1 });

    c.push_back ({ "10-implied-chord-progression.xml", [] (Manager& m)
    {
        // The sums count through a major-seventh arpeggio over two
        // octaves, once a bar; the Step moves it down by scale degrees,
        // one chord per bar: I, vi, IV, V.
        auto& sum = addModule<SquaresMidiModule> (m, Manager::Squares, M::Generate);
        setUp (sum, timed (eighth), { GateLengthType::Relative, 0.9 });
        sums (sum, { { 7, 1 }, { 4, 2 }, { 12, 4 } });

        auto& step = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Transpose);
        step.setTransposeType (1, false, true);
        setUp (step, timed (wholeBar));
        stepPitches (step, { 0, -2, -4, -3 });
    } });

    c.push_back ({ "11-random-octave-jumps.xml", [] (Manager& m)
    {
        // Each received note draws its own octave.
        auto& w = addModule<RandomizerMidiModule> (m, Manager::Randomizer, M::Transpose);
        w.setTransposeType (0, false, true);
        setUp (w, onNotes(), { GateLengthType::Mirror });
        weights (w, { { 0, 0.4 }, { 12, 0.3 }, { -12, 0.2 }, { 24, 0.1 } });
    } });

    c.push_back ({ "12-phasing-loops.xml", [] (Manager& m)
    {
        // Three lines of 8, 7 and 5 stages drift against each other.
        auto& a = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (a, timed (eighth), { GateLengthType::Relative, 0.9, 0.8 });
        stepPitches (a, { 0, 2, 4, 7, 9, 7, 4, 2 });

        auto& b = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (b, timed (eighth), { GateLengthType::Relative, 0.6, 0.55 });
        stepPitches (b, { 12, 19, 16, 24, 14, 19, 17 });

        auto& c3 = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (c3, timed (quarter), { GateLengthType::Relative, 0.9, 0.7 });
        stepPitches (c3, { -12, -5, -8, -10, -7 });
    } });

    c.push_back ({ "13-play-along-with-me.xml", [] (Manager& m)
    {
        // Plays on its own, starts its phrase again with every note
        // played, and lets the played notes through. The phrase starts
        // an octave up, away from the notes most often played.
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (s, timed (eighth), { GateLengthType::Relative, 0.8, 0.7, true, true });
        stepPitches (s, { 12, 7, 4, 7, 9, 7, 4, 2 });
    } });

    c.push_back ({ "14-pseudo-arpeggiator.xml", [] (Manager& m)
    {
        // The sums count root, third, fifth, seventh, then the same an
        // octave up: held notes are replayed up that arpeggio.
        auto& sum = addModule<SquaresMidiModule> (m, Manager::Squares, M::Transpose);
        sum.setTransposeType (1, false, true);
        setUp (sum, timed (sixteenth));
        sums (sum, { { 2, 1 }, { 4, 2 }, { 7, 4 } });
    } });

    c.push_back ({ "15-rhythmic-melodic-sequence.xml", [] (Manager& m)
    {
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Generate);
        setUp (beat, timed (sixteenth), { GateLengthType::Relative, 0.5 });
        rhythm (beat, euclid (16, 7));

        // Steps on each beat; note lengths follow the beat's.
        auto& t = addModule<TuringMachineMidiModule> (m, Manager::TuringMachine, M::Generate);
        setUp (t, onNotes(), { GateLengthType::Mirror, 1.0, 0.8, false });
        morphPitches (t, -12, 12, { 0, 7, 3, 10, 5, 12, -2, 7 });
        t.setNumberOfChanges (1, true);
        t.setChangeFrequency (2, true);
    } });

    c.push_back ({ "16-irregular-resets.xml", [] (Manager& m)
    {
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Generate);
        setUp (beat, timed (eighth), { GateLengthType::Relative, 0.5 });
        rhythm (beat, euclid (16, 3));

        // Runs on its own clock and starts again on every beat.
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (s, timed (sixteenth), { GateLengthType::Relative, 0.8, 0.8, false, true });
        stepPitches (s, { 0, 4, 7, 12, 11, 7, 4, 2 });
    } });

    c.push_back ({ "17-rhythmic-quantizer.xml", [] (Manager& m)
    {
        // Received notes wait for the next step that is on.
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Transpose);
        setUp (beat, timed (eighth));
        rhythm (beat, euclid (8, 5), RearrangeMode::HoldAll);
    } });

    c.push_back ({ "18-add-trills.xml", [] (Manager& m)
    {
        // A walk between the note and the scale step above it: held
        // notes are replayed as a fast trill.
        auto& b = addModule<BrownianMidiModule> (m, Manager::Brownian, M::Transpose);
        setUp (b, timed (thirtySecond));
        walk (b, { 0.1, 1, 1, 0, 1 });
    } });

    c.push_back ({ "19-brownian-chords.xml", [] (Manager& m)
    {
        auto& b = addModule<BrownianMidiModule> (m, Manager::Brownian, M::Generate);
        setUp (b, timed (half), { GateLengthType::Relative, 0.95 });
        walk (b, { 0.55, 3, 2, -7, 7 });

        // Third and fifth above, the root an octave below.
        auto& chord = addModule<ChordMidiModule> (m, Manager::Chord, M::Transpose);
        harmonies (chord, { 2, 4, -7 });
    } });

    c.push_back ({ "20-randomly-advancing-sequence.xml", [] (Manager& m)
    {
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Generate);
        setUp (beat, timed (eighth), { GateLengthType::Relative, 0.7 });
        rhythm (beat, euclid (8, 8));

        // Lets some beats through...
        auto& p = addModule<ProbabilityMidiModule> (m, Manager::Probability, M::Transpose);
        setUp (p, onNotes());
        probabilities (p, { 0.9, 0.4, 0.7, 0.3 });

        // ...and each one that passes moves the walk on.
        auto& b = addModule<BrownianMidiModule> (m, Manager::Brownian, M::Generate);
        setUp (b, onNotes(), { GateLengthType::Mirror, 1.0, 0.8, false });
        walk (b, { 0.5, 1, 1, -7, 7 });
    } });

    c.push_back ({ "21-random-chord-extensions.xml", [] (Manager& m)
    {
        // Every note gets its third, fifth, seventh and ninth; the
        // Probability, stepping on each note, always keeps the played
        // note and lets each added one through by chance.
        auto& chord = addModule<ChordMidiModule> (m, Manager::Chord, M::Generate);
        harmonies (chord, { 2, 4, 6, 8 });

        auto& p = addModule<ProbabilityMidiModule> (m, Manager::Probability, M::Transpose);
        setUp (p, onNotes());
        probabilities (p, { 1.0, 0.7, 0.6, 0.45, 0.35 });
    } });

    c.push_back ({ "22-random-rhythmic-chords.xml", [] (Manager& m)
    {
        // A walk in eighths, up in thirds and down in fourths...
        auto& b = addModule<BrownianMidiModule> (m, Manager::Brownian, M::Generate);
        setUp (b, timed (eighth));
        walk (b, { 0.4, 2, 3, -7, 7 });

        // ...gathered and played together as short chords on three
        // off-beat sixteenths. No walk note falls on one of them, so
        // every note waits, and a waiting note is never doubled.
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Transpose);
        setUp (beat, timed (sixteenth));
        rhythm (beat, customRhythm ({ false, false, false, true, false, false, false, true,
                                      false, false, false, false, false, true, false, false }),
                RearrangeMode::HoldAll);
    } });

    c.push_back ({ "23-added-glitter.xml", [] (Manager& m)
    {
        auto& t = addModule<TuringMachineMidiModule> (m, Manager::TuringMachine, M::Generate);
        setUp (t, timed (quarter), { GateLengthType::Relative, 0.9 });
        morphPitches (t, -12, 12, { 0, 4, 7, 2, 9, 7, 5, 4 });
        t.setNumberOfChanges (2, true);
        t.setChangeFrequency (1, true);

        // Now and then a note sets off a fading run an octave and two
        // octaves above it.
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Branch);
        setUp (s, timed (sixteenth));
        stepPitches (s, { 12, 24, 12, 24 });
        const double fade[] = { 0.7, 0.5, 0.35, 0.25 };
        for (int i = 0; i < 4; ++i)
            s.setStageVelocityFactor (i, fade[i], true);

        BranchSettings branch;
        branch.keepOriginal = true;
        branch.transposed = true;
        branch.gated = false;
        branch.probability = 0.5;
        s.setBranchSettings (branch, true);
    } });

    c.push_back ({ "24-remove-every-third-note.xml", [] (Manager& m)
    {
        // Steps on each received note: on, on, off.
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Transpose);
        setUp (beat, onNotes());
        rhythm (beat, customRhythm ({ true, true, false }));
    } });

    c.push_back ({ "25-rearrange-chord-voicing.xml", [] (Manager& m)
    {
        auto& beat = addModule<RhythmMidiModule> (m, Manager::Rhythm, M::Generate);
        setUp (beat, timed (quarter), { GateLengthType::Relative, 0.9 });
        rhythm (beat, euclid (8, 3));

        auto& chord = addModule<ChordMidiModule> (m, Manager::Chord, M::Generate);
        harmonies (chord, { 2, 4 });

        // Every chord note draws its own octave; with three pitch
        // classes no two notes of a chord can meet.
        auto& w = addModule<RandomizerMidiModule> (m, Manager::Randomizer, M::Transpose);
        w.setTransposeType (0, false, true);
        setUp (w, onNotes(), { GateLengthType::Mirror });
        weights (w, { { 0, 0.5 }, { 12, 0.25 }, { -12, 0.25 } });
    } });

    //==========================================================================
    // One module each, with its stage pitches bound to the assignable
    // parameters.

    StockChain step { "26-step-pre-assigned-params.xml", [] (Manager& m)
    {
        auto& s = addModule<StepSequencerMidiModule> (m, Manager::StepSequencer, M::Generate);
        setUp (s, timed (eighth));
        stepPitches (s, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    } };
    step.numAssignments = 16;
    step.firstDestination = 4;
    c.push_back (step);

    StockChain morph { "27-morph-pre-assigned-params.xml", [] (Manager& m)
    {
        auto& t = addModule<TuringMachineMidiModule> (m, Manager::TuringMachine, M::Generate);
        setUp (t, timed (eighth));
        morphPitches (t, -12, 12, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    } };
    morph.numAssignments = 16;
    morph.firstDestination = 8;
    c.push_back (morph);

    StockChain weight { "28-weight-pre-assigned-params.xml", [] (Manager& m)
    {
        auto& w = addModule<RandomizerMidiModule> (m, Manager::Randomizer, M::Generate);
        setUp (w, timed (eighth));
    } };
    weight.numAssignments = 8;
    weight.firstDestination = 3;
    weight.destinationStep = 2;
    c.push_back (weight);

    StockChain sum { "29-sum-pre-assigned-params.xml", [] (Manager& m)
    {
        auto& s = addModule<SquaresMidiModule> (m, Manager::Squares, M::Generate);
        setUp (s, timed (eighth));
    } };
    sum.numAssignments = 8;
    sum.firstDestination = 3;
    sum.destinationStep = 2;
    c.push_back (sum);

    return c;
}

//==============================================================================
namespace
{
    // The sequence-wide settings a built-in preset carries, in the order the
    // sequencer writes them; the scale only in the client products' texts.
    bool isCarried (const juce::String& id, bool forClient)
    {
        static const juce::StringArray always { "saveStatePlaybackSyncing", "saveStateOctave",
                                                "saveStateActiveLooperOrOutputCount", "saveStateSequenceLengthBars",
                                                "saveStateSequencerLengthType", "saveStateSlideTimeSeconds",
                                                "saveStateLooperReverse" };
        static const juce::StringArray scale { "saveStateScaleOption", "saveStateScaleHasBeenSet",
                                               "saveStateQuantizedPitch" };
        return always.contains (id) || (forClient && scale.contains (id));
    }
}

std::unique_ptr<juce::XmlElement> StockPresets::makeData (const StockChain& chain)
{
    juce::CriticalSection mainLock;
    Manager m (mainLock);

    if (chain.forClient)
        m.resetForClient();
    else
        m.resetForMidiOutput();
    m.clearChain();

    chain.build (m);

    {
        const juce::ScopedLock pl (m.processingLock);
        // A built-in state has no version, so loading lowers its octave
        // by one: 4 plays in octave 3, and the clients' "no octave" is
        // stored as -1.
        m.context.octave = chain.forClient ? -1 : 4;
        m.context.sequenceLengthBars = 4;
    }
    m.turnOffReset();
    m.setPlaybackSyncing (chain.syncing, true);
    m.setActiveLooperOrOutputCount (chain.loopers);
    m.slideTimeSeconds = chain.glide;
    for (int i = 0; i < Manager::numLoopers; ++i)
        m.setLooperDirection (i, chain.directions[(size_t) i], true);

    for (int i = 0; i < m.getNumModules(); ++i)
        m.getModule (i)->saveState();

    auto data = std::make_unique<juce::XmlElement> ("Data");
    m.writeState (data.get());

    juce::Array<juce::XmlElement*> dropped;
    for (auto* e : data->getChildWithTagNameIterator ("PSM"))
        if (! isCarried (e->getStringAttribute ("id"), chain.forClient))
            dropped.add (e);
    for (auto* e : dropped)
        data->removeChildElement (e, true);

    for (int i = 0; i < chain.numAssignments; ++i)
    {
        auto* a = data->createNewChildElement ("ASSIGNMENT");
        a->setAttribute ("id", i);
        a->setAttribute ("destination", chain.firstDestination + i * chain.destinationStep);
        a->setAttribute ("name", "1: Step " + juce::String (i + 1) + " pitch");
        a->setAttribute ("sequencer", 0);
    }

    return data;
}

juce::String StockPresets::stateText (const juce::XmlElement& data)
{
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    format.newLineChars = "\n";

    juce::StringArray lines;
    lines.addLines (data.toString (format));
    lines.removeEmptyStrings();

    juce::String text ("\n");
    for (auto& line : lines)
        text << "  " << line << "\n";
    return text;
}

juce::String StockPresets::textOf (const StockChain& chain)
{
    return stateText (*makeData (chain));
}
