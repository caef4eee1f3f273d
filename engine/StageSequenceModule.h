#pragma once

// The part the stage-sequence kinds (Step and Turing) share: a sequence of
// up to sixteen stages (`Data` derives from StageVoices and has a `stages`
// array with on switches and note-length and velocity factors) read by
// seven voices, and in Branch mode the stages of the branch started last.

#include "SteppingModule.h"
#include "StageSequence.h"

template <typename Data>
class StageSequenceModule : public SequenceModule<Data>
{
public:
    double getStepGateFactor() override
    {
        const juce::ScopedLock sl (this->lock);
        const auto stage = getSoundingStage();
        return stage >= 0 ? this->data.stages[stage].gateFactor : 0.0;
    }

    double getStepVelocityFactor() override
    {
        const juce::ScopedLock sl (this->lock);
        const auto stage = getSoundingStage();
        return stage >= 0 ? this->data.stages[stage].velocityFactor : 0.0;
    }

    bool isCurrentStageOn() override
    {
        const juce::ScopedLock sl (this->lock);
        const auto stage = getSoundingStage();
        return stage >= 0 && this->data.stages[stage].on;
    }

    int getNumSteps() override
    {
        const juce::ScopedLock sl (this->lock);
        return this->data.length;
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
    StageSequenceModule (ModuleContext* contextToUse, MidiModule::ChangeCallback callback)
        : SequenceModule<Data> (contextToUse, std::move (callback), SteppingModule::Branching::offered)
    {
    }

    // Stage whose factors and switch the next generated note uses, or -1.
    int getSoundingStage()
    {
        const auto stage = getCurrentStage (0);
        return StageVoices::isStage (stage) ? stage : -1;
    }
};
