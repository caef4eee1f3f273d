#pragma once

// One typed message on a client link, carried as the payload of a data
// frame: an int32 type followed by that type's fields, little-endian.

#include "EngineRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <optional>

struct QuillonMessage
{
    enum Type : int32_t
    {
        ModuleConfig = 0,
        StateRequest = 1,
        StateResponse = 2,
        MidiEvents = 3,
        LooperDirections = 4,
        GlideTime = 5,
        QuantizedPitches = 6,
        TransportCommand = 7,
        SyncingMode = 8,
        ClientStateRequest = 9,
        ClientState = 10,
        PresetLoad = 11
    };

    static constexpr int numStateEntries = 5;
    static constexpr int numLooperDirections = 7;
    static constexpr int progressionBlockSize = ProgressionSettings::binarySize;

    struct StateResponseMessage
    {
        struct Entry
        {
            int32_t entryValue = 0;
            juce::MemoryBlock entryData;

            bool operator== (const Entry&) const = default;
        };

        std::array<Entry, numStateEntries> entries;
        int32_t finalValue = 0;

        bool operator== (const StateResponseMessage&) const = default;
    };

    QuillonMessage() = default;
    explicit QuillonMessage (Type t) : type (t) {}

    int32_t type = ModuleConfig;

    // ModuleConfig
    int32_t targetIndex = 0;
    int32_t targetValue = 0;
    int32_t moduleKind = 0;
    ProgressionSettings progression;
    juce::MemoryBlock moduleData;

    // StateResponse
    StateResponseMessage stateResponse;

    // MidiEvents: a MIDI buffer's event store (int32 position, uint16 size, bytes).
    juce::MemoryBlock midiData;

    // LooperDirections
    std::array<int32_t, numLooperDirections> looperDirections {};

    // GlideTime
    bool glideTimeSet = false;
    double glideTimeSeconds = 0.0;

    // QuantizedPitches
    bool pitchesSet = false;
    juce::Array<int> quantizedPitches;

    // TransportCommand: 0 play, 1 pause, 2 stop and reset
    int32_t transportCommand = 0;

    // SyncingMode
    int32_t playbackSyncing = 2;

    // ClientState
    juce::String clientState;

    // PresetLoad
    juce::String presetName;
    juce::String presetClientState;

    static bool isValidType (int32_t t) noexcept { return t >= ModuleConfig && t <= PresetLoad; }

    void setMidiData (const juce::MidiBuffer& buffer);
    // The MidiEvents fields after the type, from a MIDI buffer's event store.
    static void writeMidiData (juce::OutputStream& out, const void* data, size_t size);
    // The ModuleConfig fields after the type, from a module image in place.
    static void writeModuleConfig (juce::OutputStream& out, int32_t targetIndex, int32_t targetValue,
                                   int32_t moduleKind, const ProgressionSettings& progression,
                                   const void* moduleData, size_t moduleDataSize);
    // The QuantizedPitches fields after the type.
    static void writeQuantizedPitches (juce::OutputStream& out, bool pitchesSet, const juce::Array<int>& pitches);

    void writeTo (juce::OutputStream& out) const;
    juce::MemoryBlock write() const;

    // Reads a received payload. Nothing comes back for a type outside 0..11,
    // nor when a count or block size claims more bytes than the payload
    // holds; doubtful values are replaced as each type allows.
    static std::optional<QuillonMessage> read (const void* data, size_t size);
    static std::optional<QuillonMessage> read (const juce::MemoryBlock& payload) { return read (payload.getData(), payload.getSize()); }

    bool operator== (const QuillonMessage& other) const;
};
