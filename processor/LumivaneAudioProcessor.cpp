// Construction, identity, parameters and lifecycle of the processor.

#include "LumivaneAudioProcessor.h"

#include "engine/EventBuffer.h"

#include "platform/PlatformFiles.h"

//==============================================================================
LumivaneAudioProcessor::Environment::Environment()
    : roamingFolder (platform::getRoamingDataFolder()),
      versionServiceAddress (VersionService::defaultAddress)
{
}

//==============================================================================
LumivaneAudioProcessor::DynamicParameter::DynamicParameter (const juce::String& displayText,
                                                            const juce::ParameterID& parameterId,
                                                            const juce::String& parameterName,
                                                            float minimum, float maximum, float defaultValue)
    : juce::AudioParameterFloat (parameterId, parameterName, juce::NormalisableRange<float> (minimum, maximum, 0.01f, 1.0f),
                                 defaultValue)
{
    // Set without the lock, since no other thread can reach the parameter while it is being
    // constructed.
    hostText = displayText;
}

juce::String LumivaneAudioProcessor::DynamicParameter::getName (int maximumStringLength) const
{
    // The host sees the changeable host text, not the fixed parameter name, cut to the host's
    // limit; a negative limit gives an empty string.
    return getHostText().substring (0, juce::jmax (0, maximumStringLength));
}

void LumivaneAudioProcessor::DynamicParameter::setHostText (const juce::String& text)
{
    // getName may run on a host thread while this runs; the spin lock keeps every read and write
    // of the string whole.
    const juce::SpinLock::ScopedLockType sl (hostTextLock);
    hostText = text;
}

juce::String LumivaneAudioProcessor::DynamicParameter::getHostText() const
{
    const juce::SpinLock::ScopedLockType sl (hostTextLock);
    // Returns a copy made under the lock.
    return hostText;
}

//==============================================================================
LumivaneAudioProcessor::LumivaneAudioProcessor()
    : LumivaneAudioProcessor (Environment())
{
}

// presetStore gets pointers to other members and a callback that writes this processor's
// assignments into the saved element.
LumivaneAudioProcessor::LumivaneAudioProcessor (const Environment& environment)
    : AudioProcessor (createBusesProperties()),
      presetStore (&settingsFile, &manager, &clientLink,
                   [this] (juce::XmlElement* element) { saveAssignments (element); }),
      // Host parameter values are not undo steps: automation would flood the
      // history, and the parameter tree is written on the message thread
      // without the lock that guards the undo manager.
      parameterState (*this, nullptr, LumivaneIds::BVSMorrowset, createParameterLayout()),
      settingsFile (environment.roamingFolder),
      clientLink (environment.linkTimings, environment.linkFolders),
      manager (mainLock),
      updateService (backgroundPool, environment.versionServiceAddress)
{
    endingNotes.ensureSize (EventStorage::reservedBytes);
    manager.setUndoManager (&undoManager);
    // The manager calls followChainEdits through this hook; the destructor clears it.
    manager.setProcessorCatchUp ([this] { followChainEdits(); });
    undoManager.addChangeListener (this);

    // Caches the typed channel parameters, and dynamic_cast yields null for a parameter of another
    // type.
    for (int i = 0; i < numOutputChannels; ++i)
        channelParameters[(size_t) i] = dynamic_cast<juce::AudioParameterInt*> (
            parameterState.getParameter (LumivaneIds::midiOutputChannelIds[(size_t) i]));

    // The listener is attached first, so it hears about the children added below. Each child
    // mirrors a slot's active flag, its sequencer index (-1 when unset) and its destination id.
    assignmentTree.addListener (this);
    for (auto& slot : assignmentSlots)
    {
        juce::ValueTree child ("ParameterAssignment");
        child.setProperty (activeKey, slot.active, nullptr);
        child.setProperty (sequencerIndexKey, slot.sequencerIndex.value_or (-1), nullptr);
        child.setProperty (destinationIdKey, slot.destinationId, nullptr);
        assignmentTree.appendChild (child, nullptr);
    }

    for (auto& id : LumivaneIds::midiOutputChannelIds)
        parameterState.addParameterListener (id, this);
    for (auto& id : LumivaneIds::assignableParameterIds)
        parameterState.addParameterListener (id, this);
    parameterState.addParameterListener (LumivaneIds::externalPlay, this);
    playParameter = dynamic_cast<juce::AudioParameterBool*> (parameterState.getParameter (LumivaneIds::externalPlay));

    // Saved settings are applied once every member and listener is in place.
    settingsFile.applyToManager (manager);
    windowScale = settingsFile.readWindowScale();
}

LumivaneAudioProcessor::~LumivaneAudioProcessor()
{
    // Throttle, timers and the pending async update are stopped first, so no callback starts
    // during teardown.
    clientUpdates.stopThrottle();
    hostReportTimer.stopTimer();
    cancelPendingUpdate();

    // Running jobs end at their next check; none may outlive the members.
    shutdownEvent.signal();
    // Cancelling the update service lets a blocked request return; removeAllJobs then waits up to
    // poolShutdownWaitMs for running jobs.
    updateService.cancel();
    backgroundPool.removeAllJobs (true, poolShutdownWaitMs);

    // Listeners come off in the reverse order of the constructor.
    parameterState.removeParameterListener (LumivaneIds::externalPlay, this);
    for (auto& id : LumivaneIds::assignableParameterIds)
        parameterState.removeParameterListener (id, this);
    for (auto& id : LumivaneIds::midiOutputChannelIds)
        parameterState.removeParameterListener (id, this);

    assignmentTree.removeListener (this);
    undoManager.removeChangeListener (this);

    // Clears the callbacks that capture this processor.
    clientLink.setStateResponseHandler (nullptr);
    clientLink.ipcManager.setDisconnectedCallback (nullptr);
    manager.setProcessorCatchUp (nullptr);
}

//==============================================================================
juce::AudioProcessor::BusesProperties LumivaneAudioProcessor::createBusesProperties()
{
    // When loaded as an Audio Unit there are no buses; every other format gets stereo in and out.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_AudioUnit)
        return BusesProperties();

    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

bool LumivaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (wrapperType == wrapperType_Standalone)
        return true;

    // Audio Unit: only a layout with both main buses disabled is accepted.
    if (wrapperType == wrapperType_AudioUnit)
        return layouts.getMainInputChannelSet().isDisabled() && layouts.getMainOutputChannelSet().isDisabled();

    // Other formats accept a mono or stereo output with a matching input. Example: stereo in with
    // stereo out passes, and mono in with stereo out fails.
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

juce::String LumivaneAudioProcessor::getAssignableParameterId (int index)
{
    // An out-of-range index gives an empty id.
    if (index < 0 || index >= numAssignableParameters)
        return {};
    return LumivaneIds::assignableParameterIds[(size_t) index];
}

juce::String LumivaneAudioProcessor::getMidiOutputChannelId (int index)
{
    if (index < 0 || index >= numOutputChannels)
        return {};
    return LumivaneIds::midiOutputChannelIds[(size_t) index];
}

juce::String LumivaneAudioProcessor::defaultHostText (int slot)
{
    // Slot 0 shows as "Assignable (1)".
    return "Assignable (" + juce::String (slot + 1) + ")";
}

juce::AudioProcessorValueTreeState::ParameterLayout LumivaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { LumivaneIds::externalPlay, 1 },
                                                            "PLAY", false));

    // Every assignable runs from 0 to 1 in steps of 0.01 with a default of 0.5, and the host shows
    // its host text rather than this name.
    for (int i = 0; i < numAssignableParameters; ++i)
        layout.add (std::make_unique<DynamicParameter> (defaultHostText (i),
                                                        juce::ParameterID { getAssignableParameterId (i), 1 },
                                                        "Assignable Parameter " + juce::String (i + 1),
                                                        0.0f, 1.0f, 0.5f));

    // The first output is always on; the others can be switched off with 0.
    for (int i = 0; i < numOutputChannels; ++i)
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { getMidiOutputChannelId (i), 1 },
                                                               "MIDI Channel - Output " + juce::String (i + 1),
                                                               i == 0 ? 1 : 0, 16, i == 0 ? 1 : 0));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { LumivaneIds::max4LiveToggleTransport, 1 },
                                                            "M4L TOGGLE TRANSPORT", false));
    return layout;
}

LumivaneAudioProcessor::DynamicParameter* LumivaneAudioProcessor::getAssignableParameter (int slot) const
{
    // An out-of-range slot gives an empty id, and the cast yields null for a parameter that is not
    // a DynamicParameter.
    return dynamic_cast<DynamicParameter*> (parameterState.getParameter (getAssignableParameterId (slot)));
}

juce::AudioParameterInt* LumivaneAudioProcessor::getChannelParameter (int index) const
{
    if (index < 0 || index >= numOutputChannels)
        return nullptr;
    return channelParameters[(size_t) index];
}

//==============================================================================
void LumivaneAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    {
        // The processor's copies are set under mainLock, and the manager's context under
        // processingLock nested inside it.
        const juce::ScopedLock ml (mainLock);
        sampleRate = newSampleRate;
        blockSize = maximumBlockSize;

        const juce::ScopedLock pl (manager.processingLock);
        manager.context.sampleRate = newSampleRate;
        manager.context.blockSize = maximumBlockSize;
    }

    // The rest runs only once, on the first prepare; later calls just update the rates and sizes
    // above.
    if (prepared)
        return;

    auto& ipc = clientLink.ipcManager;
    ipc.setOwnSenderCode (IpcManager::controllerSenderCode);
    // The disconnect callback only raises a flag, and the destructor clears it.
    ipc.setDisconnectedCallback ([this] { clientDisconnected = true; });
    clientLink.setLinkMode (ClientLink::controllerLinkMode);
    clientLink.setStateResponseHandler ([this] (const QuillonMessage::StateResponseMessage& response)
                                        { applyStateResponse (response); });
    prepared = true;

    // The version check starts once the link is set up.
    updateService.startVersionCheck();
}

void LumivaneAudioProcessor::applyStateResponse (const QuillonMessage::StateResponseMessage& response)
{
    // The count is bounded here, where it enters, to what a state load
    // takes: the editor builds one circle per looper on every paint. The
    // play positions are bounded by the module that reads them.
    auto copy = std::make_unique<QuillonMessage::StateResponseMessage> (response);
    // A finalValue of 0 or less becomes 1, and one above numLoopers becomes numLoopers.
    copy->finalValue = juce::jlimit (1, PitchSequencerManager::numLoopers, copy->finalValue);
    // The copy and the clamp happen outside the lock; only the pointer swap, which frees the
    // previous message, runs under it.
    const juce::ScopedLock sl (stateResponseLock);
    latestStateResponse = std::move (copy);
}

//==============================================================================
bool LumivaneAudioProcessor::undo()
{
    return undoOrRedo (true);
}

bool LumivaneAudioProcessor::redo()
{
    return undoOrRedo (false);
}

bool LumivaneAudioProcessor::undoOrRedo (bool backwards)
{
    const juce::ScopedLock ml (mainLock);

    // Slots given back by the step are those of the chain it gives back:
    // its own chain edits after them (undoing a preset load takes the
    // preset's modules away after the bindings) must not move them again.
    followChainEdits();
    // slotsFromUndo is raised elsewhere when the step gives back bindings; it is reset before and
    // after, so only this step's value counts.
    slotsFromUndo = false;
    const auto done = backwards ? undoManager.undo() : undoManager.redo();
    if (slotsFromUndo)
        manager.discardChainEvents (PitchSequencerManager::Follower::processor);
    slotsFromUndo = false;
    return done;
}

bool LumivaneAudioProcessor::canUndo() const
{
    // Undo state is read under mainLock, the lock undoOrRedo holds while it changes that state.
    const juce::ScopedLock ml (mainLock);
    return undoManager.canUndo();
}

bool LumivaneAudioProcessor::canRedo() const
{
    const juce::ScopedLock ml (mainLock);
    return undoManager.canRedo();
}

juce::String LumivaneAudioProcessor::getUndoDescription() const
{
    const juce::ScopedLock ml (mainLock);
    return undoManager.getUndoDescription();
}

juce::String LumivaneAudioProcessor::getRedoDescription() const
{
    const juce::ScopedLock ml (mainLock);
    return undoManager.getRedoDescription();
}
