// MIDI export: the chain played offline from the sequence start, written as
// a Standard MIDI File (format 1, one track, 960 ticks per quarter note).

#include "PitchSequencerManager.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int renderBlockSize = 256;
    constexpr int ticksPerQuarterNote = 960;
    constexpr int maxTempoMicroseconds = 0xffffff;   // three bytes

    // FF 58 04 nn dd 01 60: dd is the smallest power of two that reaches the
    // denominator, one MIDI clock per click, 96 thirty-seconds per 24 clocks.
    juce::MidiMessage timeSignatureEvent (int numerator, int denominator)
    {
        int power = 0;
        while (power < 31 && (int64_t { 1 } << power) < (int64_t) denominator)
            ++power;

        const juce::uint8 bytes[] = { 0xff, 0x58, 0x04, (juce::uint8) juce::jlimit (1, 255, numerator),
                                      (juce::uint8) power, 0x01, 0x60 };
        return juce::MidiMessage (bytes, (int) sizeof (bytes), 0.0);
    }

    juce::String trackName (int bars)
    {
        return "Lumivane - " + juce::String (bars) + " bar" + (bars == 1 ? "" : "s");
    }

    bool isUsable (double value) noexcept
    {
        return std::isfinite (value) && value > 0.0;
    }
}

juce::File PitchSequencerManager::getExportFolder()
{
    return platform::preparePrivateUserFolder ("lumivane-midi");
}

juce::String PitchSequencerManager::renderMidiFile (int bars)
{
    return renderMidiFile (bars, getExportFolder());
}

juce::String PitchSequencerManager::renderMidiFile (int bars, const juce::File& folder, const platform::RandomBits& nameBits)
{
    if (playing.load())
        return {};

    bars = juce::jlimit (minSequenceBars, maxSequenceBars, bars);

    juce::MidiBuffer collected;
    double tempo = 0.0, sampleRate = 0.0;
    int numerator = 4, denominator = 4;

    if (! renderChain (bars, collected, tempo, sampleRate, numerator, denominator))
        return {};

    juce::MidiMessageSequence track;
    const auto microseconds = juce::jlimit (1.0, (double) maxTempoMicroseconds, std::trunc (60000000.0 / tempo));
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) microseconds), 0.0);
    track.addEvent (timeSignatureEvent (numerator, denominator), 0.0);
    track.addEvent (juce::MidiMessage::textMetaEvent (3, trackName (bars)), 0.0);

    // 960 ticks per quarter note of 60 / tempo * sampleRate samples. Dividing
    // last keeps whole beats whole: at 120 BPM and 44.1 kHz a factor worked
    // out first puts sample 22050 at tick 959.999...
    for (const auto m : collected)
        track.addEvent (juce::MidiMessage (m.data, m.numBytes,
                                           std::trunc ((double) m.samplePosition * ticksPerQuarterNote * tempo / (60.0 * sampleRate))));

    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (track);

    juce::MemoryOutputStream bytes;
    if (! midi.writeTo (bytes, 1))
        return {};

    // A new file of our own, never one that is there already: someone else's
    // link at the name must not make us write elsewhere. It stays: a host may
    // have imported it by reference.
    const auto file = platform::writeNewPrivateFile (folder, "temp_", ".mid", bytes.getData(), bytes.getDataSize(), nameBits);
    return file == juce::File() ? juce::String() : file.getFullPathName();
}

bool PitchSequencerManager::renderChain (int bars, juce::MidiBuffer& collected, double& tempo, double& sampleRate,
                                         int& numerator, int& denominator)
{
    // One render at a time.
    if (rendering.exchange (true))
        return false;

    struct RenderingScope
    {
        ~RenderingScope() { flag = false; }
        std::atomic<bool>& flag;
    } renderingScope { rendering };

    // The render plays a copy of the chain and its settings, so the live
    // chain is held only while the copy is taken and the host's blocks go
    // on meanwhile.
    struct KeptModule
    {
        int kind;
        std::unique_ptr<juce::XmlElement> state;
    };

    std::vector<KeptModule> kept;
    ModuleContext settings;
    NoteControlSettings control;

    {
        const juce::ScopedLock ml (mainLock);
        const juce::ScopedLock pl (processingLock);

        cancelStepRecording();

        // Edits waiting for a block boundary land first: the file is the
        // chain as the editor shows it.
        applyBoundaryEdits();

        // Playback may have started, or resumed after an edit, since the caller looked.
        if (playing.load())
            return false;

        settings = context;
        control = noteControl;

        // Saved first, so that changes made without a report (host
        // parameters) are rendered too.
        kept.reserve (chain.size());
        for (auto& entry : chain)
        {
            auto& module = *entry->module;
            const juce::ScopedLock sl (module.getLock());
            module.saveState();
            kept.push_back ({ entry->kind, module.createStateElementCopy() });
        }
    }

    tempo = settings.tempo;
    sampleRate = settings.sampleRate;
    numerator = settings.numerator;
    denominator = settings.denominator;

    if (! isUsable (tempo) || ! isUsable (sampleRate) || ! isUsable (settings.barRatio))
        return false;

    const auto bar = std::trunc (60.0 / tempo * 4.0 * sampleRate * settings.barRatio);
    // Positions in a MIDI buffer are ints.
    if (! (bar * bars < (double) (std::numeric_limits<int>::max() - renderBlockSize)))
        return false;

    const auto total = (int) bar * bars;

    juce::CriticalSection copyLock;
    PitchSequencerManager copy (copyLock);
    copy.creatorOverrides = creatorOverrides;
    copy.context = settings;
    copy.noteControl = control;
    copy.outputReady = true;

    for (auto& k : kept)
    {
        const auto id = copy.newEntryId();
        auto module = copy.createModule (k.kind, id);
        if (module == nullptr)
            continue;

        // The state carries the live play positions; the file starts at
        // the top of the sequence.
        module->loadState (k.state.get());
        module->restart();
        module->requestRun();
        copy.chain.push_back (std::make_unique<ModuleEntry> (k.kind, id, std::move (module)));
    }

    copy.playing = true;

    juce::MidiBuffer block;
    for (int offset = 0; offset < total; offset += renderBlockSize)
    {
        block.clear();
        copy.processBlock (block, juce::jmin (total - offset, renderBlockSize), false);

        for (const auto m : block)
            if (m.samplePosition >= 0 && m.samplePosition < renderBlockSize)
                collected.addEvent (m.data, m.numBytes, offset + m.samplePosition);

        if (renderBlockDoneForTesting != nullptr)
            renderBlockDoneForTesting (offset + renderBlockSize, total);
    }

    return true;
}
