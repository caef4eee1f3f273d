#pragma once

// Small value types shared by every module kind and the sequencer manager,
// and the free helpers that turn pitch offsets into notes and note values
// into sample counts. Nothing here locks or touches the host.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class MidiModule;

enum class ModuleMode : int
{
    Generate = 1,
    Transpose = 2,
    Branch = 3
};

bool isValidModuleMode (int value) noexcept;

enum class ProgressionType : int
{
    Never = 0,
    LoopFinishes = 1,
    TimePeriod = 2,
    NoteReceived = 3
};

enum class ModuleRunState : int
{
    Running = 0,
    Stopped = 1,
    PauseRequested = 2,
    StopRequested = 3
};

enum class GateLengthType : int
{
    Relative = 1,
    Seconds = 2,
    Musical = 3,
    Mirror = 4,
    Hold = 5
};

bool isValidGateLengthType (int value) noexcept;

// Number of synced note values (index 0..22).
constexpr int numSyncedLengths = 23;

// Limits of a free-running progression period. A period of zero would stall
// every loop that walks steps, so it is never allowed.
constexpr double minProgressionSeconds = 0.01;
constexpr double maxProgressionSeconds = 60.0;

struct ProgressionSettings
{
    static constexpr int numChannelFilters = 7;
    static constexpr int binarySize = 47;

    ProgressionType type = ProgressionType::TimePeriod;
    double seconds = 0.5;
    int syncedLengthIndex = 9;
    bool synced = true;
    int channelFilter[numChannelFilters] {};
    bool reservedFlag1 = true;
    bool reservedFlag2 = true;

    // The 47-byte little-endian image stored in saved states and sent to
    // clients. Reading takes missing bytes as zero; a bad type or note-value
    // index gives the defaults, the other fields are held to their ranges.
    using Image = std::array<uint8_t, (size_t) binarySize>;
    Image toImage() const noexcept;
    juce::MemoryBlock toMemoryBlock() const;
    static ProgressionSettings fromMemoryBlock (const juce::MemoryBlock& block);
    static ProgressionSettings fromBytes (const void* data, size_t size);

    // Period of one step in samples, never below one sample.
    double getPeriodInSamples (double tempo, double sampleRate) const noexcept;

    bool operator== (const ProgressionSettings&) const noexcept = default;
};

struct GenerateSettings
{
    bool keepOriginalNotes = true;
    bool resetOnIncomingNotes = false;
    GateLengthType gateLengthType = GateLengthType::Relative;
    double relativeLength = 1.0;
    double secondsLength = 1.0;
    int syncedLength = 9;
    double velocity = 0.8;

    bool operator== (const GenerateSettings&) const noexcept = default;
};

struct BranchSettings
{
    bool keepOriginal = true;
    bool transposed = true;
    bool polyphonic = true;
    bool gated = false;
    double probability = 1.0;

    bool operator== (const BranchSettings&) const noexcept = default;
};

struct NoteInfo
{
    int note = 0;
    int64_t time = 0;
    int channel = 0;
    int velocity = 0;
};

NoteInfo makeNoteInfo (const juce::MidiMessage& message) noexcept;
NoteInfo makeNoteInfo (const juce::uint8* data, int size) noexcept;

// Random ids that tell generated notes apart. They come from their own
// thread-safe source, so no module's seeded draw sequence depends on how
// many notes were made.
int nextGeneratedNoteId() noexcept;

struct GeneratedNote
{
    GeneratedNote() noexcept;
    explicit GeneratedNote (const juce::MidiMessage& message) noexcept;
    // The same from a message's bytes.
    GeneratedNote (const juce::uint8* data, int size) noexcept;

    NoteInfo input;
    NoteInfo output;
    double gateFactor = 1.0;
    int randomId = 0;
};

struct TimelineEvent
{
    int position = 0;
    bool isStepMarker = false;
    juce::MidiMessage message;
};

struct ModuleParameter
{
    int index = 0;
    juce::String name;
};

struct BranchVoice
{
    BranchVoice() noexcept;
    ~BranchVoice();
    BranchVoice (BranchVoice&&) noexcept;
    BranchVoice& operator= (BranchVoice&&) noexcept;

    bool active = false;
    int note = 0;
    int channel = 1;
    int velocity = 0;
    std::unique_ptr<MidiModule> module;
};

// Nearest allowed pitch within x's own octave; the first of equally near
// classes wins. Non-finite input gives 0.
int quantisePitch (double x, const juce::Array<int>& pitchClasses) noexcept;

int quantiseToScale (double offset, int rootNote, const juce::Array<int>& pitchClasses, int octave) noexcept;

// Pitches between semitones and scale degrees, octave for octave; a
// semitone between two degrees goes to the lower one.
int semitonesToScaleDegrees (int semitones) noexcept;
int scaleDegreesToSemitones (int degrees) noexcept;
// `pitch` converted to scale degrees, or back to semitones.
int convertPitchUnits (int pitch, bool toScaleDegrees) noexcept;

// The nearest int.
int clampToInt (int64_t value) noexcept;

// A stored pitch offset (semitones or scale degrees) never goes beyond the
// whole MIDI range either way: a further one plays the same clamped note.
// Stage pitches, shifts and ranges from a state, a preset or a client are
// held to it where they are read.
constexpr int maxPitchOffset = 127;
constexpr int clampPitchOffset (int pitch) noexcept
{
    return pitch < -maxPitchOffset ? -maxPitchOffset : (pitch > maxPitchOffset ? maxPitchOffset : pitch);
}

// Length of synced note value `index` (0..22) in samples; a bar is four
// quarter notes whatever the time signature. Other indexes give one bar.
double getSyncedLengthInSamples (int index, double tempo, double sampleRate) noexcept;

// Knob mappings from a normalised 0..1 value. The index mapping is computed
// in single precision and reaches 0..21.
int syncedIndexFromKnob (float value) noexcept;
double secondsFromKnob (float value) noexcept;

// Text readers in the manner of the C library's atol: leading blanks, an
// optional sign, digits; anything after is ignored and no digits give 0.
// The value is parsed in 64 bits and saturates instead of overflowing.
int64_t int64FromText (const juce::String& text) noexcept;
int intFromText (const juce::String& text) noexcept;
bool boolFromText (const juce::String& text) noexcept;

// Round half to even, as the default floating-point rounding mode does.
double roundHalfEven (double value) noexcept;
