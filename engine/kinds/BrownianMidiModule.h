#pragma once

// Module kind 7, "Brownian": each voice walks up or down by whole scale
// degrees, falling with a set chance. A range bounds the walk: a voice first
// stops on a limit, and only a further push past it wraps the voice to the
// centre or bounces it into a walk back to the centre (cascade).

#include "ProductType.h"
#include "SteppingModule.h"

enum class BrownianLimitMode : int
{
    Wrap = 0,
    Cascade = 1
};

struct BrownianData
{
    static constexpr int numVoices = 7;
    static constexpr int historySize = 10;
    static constexpr size_t imageSize = 168;
    // The widest range a knob or host parameter sets, either way of the
    // centre; a voice never walks further.
    static constexpr int maxRange = 15;
    // For a client the range reaches at most seven degrees either way.
    static constexpr int clientRange = 7;
    // How far the range may reach for that destination.
    static constexpr int rangeLimit (ProductType destination) noexcept
    {
        return destination == ProductType::MidiOutput ? maxRange : clientRange;
    }

    double fallProbability = 0.65;   // chance that a free voice steps down
    int upStep = 4;                  // degrees, 1..7
    int downStep = 1;                // degrees, 1..7
    int values[numVoices] {};        // degrees from the centre
    int rangeTop = 7;                // 0..maxRange
    int rangeBottom = -7;            // -maxRange..0
    int history[historySize] {};     // voice 0's values, oldest first
    int historyCounter = 0;          // steps of voice 0 plus resets
    int limitMode = (int) BrownianLimitMode::Wrap;
    bool cascading[numVoices] {};
    double degreeTable[numVoices] { 0.0, 1.5, 3.5, 5.5, 7.0, 8.5, 10.5 };

    // The 168-byte little-endian image saved in states and sent to clients.
    juce::MemoryBlock toImage() const;
    void writeImage (LittleEndianWriter& w) const;
    // Reads an image field by field, as it is; callers validate the values.
    static BrownianData fromImage (const juce::MemoryBlock& block);

    bool operator== (const BrownianData&) const noexcept = default;
};

// One step of voice `voice` (0..6). A voice that is not cascading takes one
// nextDouble from `random`: above the fall chance it steps up, else down.
void stepBrownianVoice (BrownianData& data, int voice, juce::Random& random);

class BrownianMidiModule : public SequenceModule<BrownianData>
{
public:
    BrownianMidiModule (ModuleContext* context, ChangeCallback changeCallback);

    void setModuleData (const juce::MemoryBlock& block) override;
    void restorePlayPositions (const juce::MemoryBlock& block) override;
    bool isTransposeTypeFixed() override { return true; }
    // Semitones between the two scale steps around the voice's degree; in
    // Transpose mode it first sets the transposition to semitones.
    double getVoicePitch (int voice) override;
    void advanceVoice (int voice) override;
    void advanceVoicesBy (uint64_t steps) override;
    // Every voice back to the centre; cascades keep running.
    void resetVoices() override;
    std::unique_ptr<MidiModule> clone() override;

    // Editor edits. Each reports its named change unless told not to: the
    // range, steps and limit mode at once, the fall chance deferred.
    // The top is kept at or above 0, the bottom at or below 0, steps 1..7.
    void setRange (int bottom, int top, bool dontNotify);
    void setUpStep (int degrees, bool dontNotify);
    void setDownStep (int degrees, bool dontNotify);
    // Switching to wrap ends every cascade.
    void setLimitMode (BrownianLimitMode limitMode, bool dontNotify);
    void setFallProbability (double probability, bool dontNotify);
    // The data (history oldest first, newest last) with the number of
    // history steps (steps of voice 0 and resets) since the last call, which
    // starts the count again: the editor's poll. The count may exceed the
    // ten values kept. The image's counter is left alone.
    BrownianData takeNewHistory (int& numNew);

private:
    void addParameterNames (juce::Array<ModuleParameter>& names, bool withModeEntries) override;
    bool applyParameter (int index, float value, int destinationCode) override;

    // data.historyCounter at the editor's last read.
    int historyCounterRead = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrownianMidiModule)
};
