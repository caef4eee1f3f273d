#pragma once

// What the kinds built from stages (Step, Morph, Weight, Sum) share: the
// voices of the Step and Morph sequences, the pitch a stage knob sets, the
// factors a stage takes from a data image, and the two parameters per stage
// of Weight and Sum.

#include "EngineRecords.h"
#include "LittleEndian.h"

#include <cmath>
#include <optional>

// The length of a Step or Morph sequence and its seven voices, each starting
// at its own offset and standing at its own position.
struct StageVoices
{
    static constexpr int maxStages = 16;
    static constexpr int numVoices = 7;

    int length = 8;                         // 1..16
    int voiceOffsets[numVoices] {};         // 0..length-1
    int voicePositions[numVoices] {};       // 0..length-1

    static bool isStage (int stage) noexcept { return stage >= 0 && stage < maxStages; }
    static bool isVoice (int voice) noexcept { return voice >= 0 && voice < numVoices; }

    // Sets the length when it is 1..16 and pulls every voice offset and
    // position that is not below it to length - 1.
    void setLength (int newLength) noexcept;

    // Moves voice `voice`'s start to `offset` (0..length-1); its position
    // moves with it, to 0 when it would leave the sequence.
    void setVoiceOffset (int voice, int offset) noexcept;

    // Takes the length and the voice offsets of `source` as the setters do;
    // values out of range leave the current ones. Source positions are not
    // taken, and a position left beyond the length goes back to 0.
    void takeLengthAndOffsets (const StageVoices& source) noexcept;

    // Takes the source's positions that lie within our length.
    void restorePositions (const StageVoices& source) noexcept;

    // Moves a voice one stage on, back to 0 after the last; answers whether
    // it went back.
    bool advance (int voice) noexcept;

    // Every voice back on its offset.
    void resetPositions() noexcept;

    // The stage a voice stands on; 0 for no voice.
    int positionOf (int voice) const noexcept { return isVoice (voice) ? voicePositions[voice] : 0; }

    // The length, the offsets and the positions at their places in an
    // image: the voices' part of a kind's layout (see writeFields).
    template <typename Self, typename At>
    static void voiceFields (Self& d, size_t lengthOffset, size_t offsetsOffset, size_t positionsOffset, At&& at)
    {
        at (lengthOffset, d.length);

        for (size_t v = 0; v < (size_t) numVoices; ++v)
        {
            at (offsetsOffset + 4 * v, d.voiceOffsets[v]);
            at (positionsOffset + 4 * v, d.voicePositions[v]);
        }
    }

    bool operator== (const StageVoices&) const noexcept = default;
};

// The pitch offset a stage knob value 0..1 sets: -range..range semitones (or
// scale degrees), rounding halves up.
int knobToStagePitch (float value, int range) noexcept;

// The largest note-length or velocity factor a stage knob sets.
constexpr double maxStageFactor = 10.0;

// A stored factor held to 0..maxStageFactor; one that is not a number
// leaves `current`, as it would reach every note it shapes.
inline double takeStageFactor (double current, double stored) noexcept
{
    return std::isfinite (stored) ? (stored < 0.0 ? 0.0 : (stored > maxStageFactor ? maxStageFactor : stored)) : current;
}

// Takes the note-length and velocity factors of a source stage as above.
template <typename Stage>
void takeFiniteFactors (Stage& stage, const Stage& source) noexcept
{
    stage.gateFactor = takeStageFactor (stage.gateFactor, source.gateFactor);
    stage.velocityFactor = takeStageFactor (stage.velocityFactor, source.velocityFactor);
}

// Weight and Sum list two parameters per stage after the first three: index
// 2n + 1 sets the pitch of stage n - 1 (n from 1) and 2n + 2 its second value.
namespace StagePairParameters
{
    struct Target
    {
        int stage = 0;
        bool second = false;   // the stage's second value, else its pitch
    };

    // The stage and value an index sets, if it sets one of `numStages` stages.
    std::optional<Target> find (int index, int numStages) noexcept;

    // "Step n pitch" and "Step n <secondName>" for every stage.
    void addNames (juce::Array<ModuleParameter>& names, int numStages, const juce::String& secondName);
}
