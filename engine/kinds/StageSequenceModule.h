#pragma once

// The part the stage-sequence kinds (Step and Turing) share: a sequence of
// up to sixteen stages (`Data` derives from StageVoices and has a `stages`
// array with on switches and note-length and velocity factors) read by
// seven voices, and in Branch mode the stages of the branch started last.

#include "SteppingModule.h"
#include "StageSequence.h"
#include "StepJumps.h"

template <typename Data>
class StageSequenceModule : public SequenceModule<Data>
{
public:
    bool isCurrentStageOn() override
    {
        const juce::ScopedLock sl (this->lock);
        const auto stage = getSoundingStage();
        return stage >= 0 && this->data.stages[stage].on;
    }

    double getVoicePitch (int voice) override
    {
        const juce::ScopedLock sl (this->lock);
        return StageVoices::isVoice (voice) ? stagePitch (this->data.voicePositions[voice]) : 0.0;
    }

    void advanceVoice (int voice) override
    {
        const juce::ScopedLock sl (this->lock);

        if (this->data.advance (voice) && voice == 0)
            loopsCompleted (1);
    }

    void advanceVoicesBy (uint64_t steps) override
    {
        if (steps == 0)
            return;

        const juce::ScopedLock sl (this->lock);
        uint64_t loops = 0;

        for (int v = 0; v < StageVoices::numVoices; ++v)
        {
            // The first step as advanceVoice takes it (a place beyond the
            // length goes back to 0), the rest at once.
            const uint64_t first = this->data.advance (v) ? 1 : 0;
            const auto more = step_jumps::cycle (this->data.voicePositions[v], this->data.length, steps - 1);
            if (v == 0)
                loops = first + more;
        }

        loopsCompleted (loops);
    }

    void resetVoices() override
    {
        const juce::ScopedLock sl (this->lock);
        this->data.resetPositions();

        // A reset counts as a loop.
        loopsCompleted (1);
    }

    int getNumSteps() override
    {
        const juce::ScopedLock sl (this->lock);
        return this->data.length;
    }

    // Reported at once under the kind's name.
    void setStageOn (int stage, bool on) override
    {
        this->setStageValue (this->data.stages, stage, &std::remove_extent_t<decltype (Data::stages)>::on, on);
        this->commitChange (this->changeName (" stage #") + juce::String (stage + 1) + (on ? " on" : " off"));
    }

    // Sequence length and voice starts; the caller reports the change.
    void setSequenceLength (int length)
    {
        const juce::ScopedLock sl (this->lock);
        this->data.setLength (length);
    }

    // Moves voice `voice`'s start to `offset` (0..length-1); its position moves with it.
    void setVoiceOffset (int voice, int offset)
    {
        const juce::ScopedLock sl (this->lock);
        this->data.setVoiceOffset (voice, offset);
    }

    // Stage the voice is on; in Branch mode, voice 0's stage of the branch
    // started last (0 when there is none).
    int getCurrentStage (int voice)
    {
        const juce::ScopedLock sl (this->lock);

        if (this->mode.load() == ModuleMode::Branch)
        {
            auto* branchModule = dynamic_cast<StageSequenceModule*> (this->getLastBranchModule());
            return branchModule != nullptr ? branchModule->getCurrentStage (0) : 0;
        }

        return this->data.positionOf (voice);
    }

protected:
    StageSequenceModule (ModuleContext* contextToUse, MidiModule::ChangeCallback callback, const char* name)
        : SequenceModule<Data> (contextToUse, std::move (callback), SteppingModule::Branching::offered, name)
    {
    }

    using Factor = typename SequenceModule<Data>::Factor;

    double soundingFactor (Factor which) override
    {
        const auto stage = getSoundingStage();
        return stage >= 0 ? this->factorOf (this->data.stages[stage], which) : 0.0;
    }

    // The pitch of stage `stage` (any number: a voice's position is not
    // checked before). Callers hold the lock.
    virtual double stagePitch (int stage) = 0;

    // Voice 0 came back to the start `loops` times, or the voices were
    // reset (one loop). Callers hold the lock.
    virtual void loopsCompleted (uint64_t /*loops*/) {}

    // Stage whose factors and switch the next generated note uses, or -1.
    int getSoundingStage()
    {
        const auto stage = getCurrentStage (0);
        return StageVoices::isStage (stage) ? stage : -1;
    }
};
