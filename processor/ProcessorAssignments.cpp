// The assignable host parameters and the routing of parameter changes.

#include "LumivaneAudioProcessor.h"

#include <cmath>

namespace
{
    // Linear search over the assignable parameter ids. The slot index is the id's position in
    // LumivaneIds::assignableParameterIds, and -1 means the id is not assignable, which
    // parameterChanged treats as nothing to route.
    int findAssignableSlot (const juce::String& parameterId)
    {
        for (int i = 0; i < LumivaneIds::numAssignableParameters; ++i)
            if (LumivaneIds::assignableParameterIds[(size_t) i] == parameterId)
                return i;
        return -1;
    }
}

// With a sequencer index, any non-negative index and destination pass, and a missing module is
// only dropped later in parameterChanged. Without one, the destination must be a sequence-wide
// target, 0 up to numSequenceTargets - 1.
bool LumivaneAudioProcessor::isValidAssignmentTarget (std::optional<int> sequencerIndex, int destinationId) noexcept
{
    if (sequencerIndex)
        return *sequencerIndex >= 0 && destinationId >= 0;
    return destinationId >= 0 && destinationId < AssignableParameterSlot::numSequenceTargets;
}

//==============================================================================
void LumivaneAudioProcessor::assignParameter (int slot, std::optional<int> sequencerIndex, int destinationId,
                                              const juce::String& name)
{
    // An out-of-range slot or an invalid target returns silently, without touching the tree or
    // notifying the host.
    if (slot < 0 || slot >= numAssignableParameters || ! isValidAssignmentTarget (sequencerIndex, destinationId))
        return;

    juce::String displayName;

    {
        const juce::ScopedLock ml (mainLock);
        // Pending chain edits are taken in first, so the duplicate check compares module indices
        // as the chain is now. followChainEdits locks mainLock again, which juce::CriticalSection
        // allows because it is re-entrant.
        followChainEdits();

        // Only the target is filled in, for hasSameTarget. Because the check skips the slot
        // itself, assigning a slot its own current target again is allowed.
        AssignableParameterSlot wanted;
        wanted.sequencerIndex = sequencerIndex;
        wanted.destinationId = destinationId;

        // A target is bound to one slot at most.
        for (int other = 0; other < numAssignableParameters; ++other)
            if (other != slot && assignmentSlots[(size_t) other].hasSameTarget (wanted))
                return;

        syncAssignmentChild (slot);
        auto& s = assignmentSlots[(size_t) slot];
        s.active = true;
        s.sequencerIndex = sequencerIndex;
        s.destinationId = destinationId;
        // Module targets show a one-based index, so sequencer index 2 with name "Rate" becomes "3:
        // Rate". Sequence-wide targets keep the name as given.
        s.displayName = sequencerIndex ? juce::String (*sequencerIndex + 1) + ": " + name : name;
        // The name is copied out so the host text can be set after mainLock is released.
        displayName = s.displayName;

        // The three property writes share one transaction, so a single undo reverts the whole
        // assignment.
        undoManager.beginNewTransaction ("assign parameter");
        auto child = assignmentTree.getChild (slot);
        child.setProperty (activeKey, true, &undoManager);
        // -1 stands for no sequencer index in the tree, and valueTreePropertyChanged reads any
        // negative value back as none.
        child.setProperty (sequencerIndexKey, sequencerIndex.value_or (-1), &undoManager);
        child.setProperty (destinationIdKey, destinationId, &undoManager);
    }

    // The host text and the info-change notice happen outside mainLock. When no parameter object
    // exists for the slot, only the notice is sent.
    if (auto* parameter = getAssignableParameter (slot))
        parameter->setHostText (displayName);
    notifyHostOfParameterInfoChange();
}

// The writes pass no undo manager, so they add no undo step. The slot index is not checked here,
// so callers must range-check it and hold mainLock.
void LumivaneAudioProcessor::syncAssignmentChild (int slot)
{
    // Chain edits move the slots, not the tree (blocks write no tree). What
    // an undo step records as the old value must be the slot as it is now.
    const auto& s = assignmentSlots[(size_t) slot];
    auto child = assignmentTree.getChild (slot);
    child.setProperty (activeKey, s.active, nullptr);
    child.setProperty (sequencerIndexKey, s.sequencerIndex.value_or (-1), nullptr);
    child.setProperty (destinationIdKey, s.destinationId, nullptr);
}

// An out-of-range slot is ignored. Otherwise the slot becomes inactive, with no sequencer index
// and destination -1, as one undoable step.
void LumivaneAudioProcessor::unassignParameter (int slot)
{
    if (slot < 0 || slot >= numAssignableParameters)
        return;

    {
        const juce::ScopedLock ml (mainLock);
        followChainEdits();
        syncAssignmentChild (slot);

        auto& s = assignmentSlots[(size_t) slot];
        s.active = false;
        s.sequencerIndex.reset();
        s.destinationId = -1;

        undoManager.beginNewTransaction ("unassign parameter");
        auto child = assignmentTree.getChild (slot);
        child.setProperty (activeKey, false, &undoManager);
        child.setProperty (sequencerIndexKey, -1, &undoManager);
        child.setProperty (destinationIdKey, -1, &undoManager);
    }

    // The host sees the slot's default text again once it is free.
    if (auto* parameter = getAssignableParameter (slot))
        parameter->setHostText (defaultHostText (slot));
    notifyHostOfParameterInfoChange();
}

// An out-of-range slot yields a default-constructed slot. Otherwise the caller gets a copy taken
// under mainLock.
AssignableParameterSlot LumivaneAudioProcessor::getAssignment (int slot) const
{
    if (slot < 0 || slot >= numAssignableParameters)
        return {};

    const juce::ScopedLock ml (mainLock);
    followChainEditsBeforeReading();
    return assignmentSlots[(size_t) slot];
}

// For MIDI output only the first entry is named, and the rest are empty so the list still has
// numSequenceTargets entries. For clients the first entry is empty, then comes "Glide time", then
// one "Looper N Reverse" per looper.
juce::StringArray LumivaneAudioProcessor::getDestinationNames() const
{
    juce::StringArray names;

    if (destination == midiOutputDestination)
    {
        names.add ("Octave");
        for (int i = 1; i < AssignableParameterSlot::numSequenceTargets; ++i)
            names.add ({});
        return names;
    }

    names.add ({});
    names.add ("Glide time");
    for (int looper = 1; looper <= PitchSequencerManager::numLoopers; ++looper)
        names.add ("Looper " + juce::String (looper) + " Reverse");
    return names;
}

//==============================================================================
void LumivaneAudioProcessor::parameterChanged (const juce::String& parameterId, float newValue)
{
    // NaN or infinite host values are dropped before any state is touched.
    if (! std::isfinite (newValue))
        return;

    // A disagreeing PLAY value only sets a request flag, which followHostTransport acts on. An
    // agreeing one falls through to the slot routing below.
    if (parameterId == LumivaneIds::externalPlay)
    {
        // A PLAY change that disagrees with the play state becomes a
        // request for the next block with a host position.
        const bool on = playParameter != nullptr && playParameter->get();
        if (on != (playState == playing))
        {
            if (on)
                playRequested = true;
            else
                stopRequested = true;
            return;
        }
    }

    // With no destination, no assignment is routed, module targets included.
    const auto currentDestination = ProductTypes::fromInt (destination.load());
    if (currentDestination == ProductType::None)
        return;

    const auto destinationCode = ProductTypes::destinationCodeFor (currentDestination);

    // Ids that are not assignable, such as PLAY when it agrees, stop here before any lock is
    // taken.
    const auto slotIndex = findAssignableSlot (parameterId);
    if (slotIndex < 0)
        return;

    const juce::ScopedLock ml (mainLock);
    followChainEdits();

    // The slot is copied, so the routing below works on one consistent set of values.
    const auto slot = assignmentSlots[(size_t) slotIndex];
    if (! slot.active)
        return;

    if (slot.sequencerIndex)
    {
        const auto index = *slot.sequencerIndex;
        bool firstModuleChanged = false;

        {
            const juce::ScopedLock cl (manager.chainLock);
            // A chain edit may have removed the module, in which case getModule gives null and the
            // value goes nowhere. chainLock is taken inside mainLock.
            if (auto* module = manager.getModule (index); module != nullptr && slot.destinationId >= 0)
            {
                module->setParameter (slot.destinationId, newValue, destinationCode);
                // Only a change to the first module is reported to the client.
                firstModuleChanged = index == 0;
            }
        }

        // Sent after chainLock is released, which comes after mainLock in
        // the lock order. A module is sent only while linked: automation of
        // the MIDI chain never starts the throttle's timer.
        if (firstModuleChanged && clientLink.isLinked())
            clientUpdates.automated (ClientUpdates::module);
        return;
    }

    switch (slot.destinationId)
    {
        case AssignableParameterSlot::octaveTarget:
        {
            if (clientLink.isLinked())
                break;

            // The value is scaled by 8, rounded and clamped: 0.5 gives (int) 4.5 = 4, 0.3 gives
            // (int) 2.9 = 2, and values past the top clamp to maxOctave. While a client is linked,
            // octave automation is ignored.
            const auto octave = juce::jlimit (0, PitchSequencerManager::maxOctave, (int) (newValue * 8.0f + 0.5f));
            {
                const juce::ScopedLock pl (manager.processingLock);
                manager.context.octave = octave;
            }
            sequenceSettingChanged = true;
            break;
        }

        case AssignableParameterSlot::glideTimeTarget:
            // Five seconds per unit, clamped: 0.4 gives 2.0 s and 1.0 gives at most
            // maxSlideTimeSeconds. This is written without processingLock.
            manager.slideTimeSeconds = juce::jlimit (0.0, PitchSequencerManager::maxSlideTimeSeconds,
                                                     (double) (newValue * 5.0f));
            clientUpdates.automated (ClientUpdates::glide);
            break;

        default:
            // The looper index is the offset from firstLooperTarget, so firstLooperTarget + 1
            // drives the second looper. Any other id does nothing.
            if (slot.destinationId >= AssignableParameterSlot::firstLooperTarget
                && slot.destinationId <= AssignableParameterSlot::lastLooperTarget)
            {
                manager.setLooperDirectionFromParameter (slot.destinationId - AssignableParameterSlot::firstLooperTarget,
                                                         newValue);
                clientUpdates.automated (ClientUpdates::looperDirections);
            }
            break;
    }
}

void LumivaneAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Undo and redo of assignments change the tree; the slots follow it.
    if (tree.getParent() != assignmentTree)
        return;

    // Trees that are not children of the assignment tree return earlier, and children past the
    // slot count are ignored.
    const auto index = assignmentTree.indexOf (tree);
    if (index < 0 || index >= numAssignableParameters)
        return;

    const juce::ScopedLock ml (mainLock);
    followChainEdits();
    slotsFromUndo = true;
    auto& slot = assignmentSlots[(size_t) index];

    if (property == activeKey)
    {
        slot.active = (bool) tree[property];
    }
    else if (property == sequencerIndexKey)
    {
        // Any negative value, as assign and unassign write -1, clears the sequencer index.
        const auto value = (int) tree[property];
        if (value < 0)
            slot.sequencerIndex.reset();
        else
            slot.sequencerIndex = value;
    }
    else if (property == destinationIdKey)
    {
        slot.destinationId = (int) tree[property];
    }
}

//==============================================================================
// Hosts re-read names and values when told the parameter info changed; no
// value of another parameter is nudged to make them look (that would write
// automation the user never made).
void LumivaneAudioProcessor::notifyHostOfParameterInfoChange()
{
    // On the message thread the host is told at once. The pending flag is cleared because this
    // notice covers any queued one.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        parameterInfoChangePending = false;
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
        return;
    }

    // The exchange queues only one async update for any number of calls from other threads before
    // handleAsyncUpdate runs.
    if (! parameterInfoChangePending.exchange (true))
        triggerAsyncUpdate();
}

void LumivaneAudioProcessor::handleAsyncUpdate()
{
    // If a direct notice already cleared the flag, nothing is sent again.
    if (parameterInfoChangePending.exchange (false))
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}
