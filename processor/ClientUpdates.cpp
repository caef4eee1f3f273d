/*
 * Turns model changes, given as Change bits, into sends over a client link. The marks are the
 * manager's atomic dirty flags, and the marks table ties each one to its send method. edited and
 * moduleEdited raise marks and send at once. automated gathers bits in held and lets release move
 * them to the marks at most once per throttle interval, with the timer releasing whatever is left.
 * sendMarked clears each raised flag and calls its send in table order, while sendFullState clears
 * all flags and sends every setting; the sends read the manager under chainLock or mainLock and
 * pass the values to the Link's functions.
 */
#include "ClientUpdates.h"

#include "link/ClientLink.h"

namespace
{
    juce::int64 monotonicMs() noexcept
    {
        // The fractional part is dropped; only differences of these values are compared, against
        // throttleMs.
        return (juce::int64) juce::Time::getMillisecondCounterHiRes();
    }
}

ClientUpdates::Link ClientUpdates::Link::to (ClientLink& clientLink)
{
    // Every function captures a reference to clientLink or its ipcManager, so the returned Link
    // works only while clientLink lives.
    auto& ipc = clientLink.ipcManager;
    return { [&clientLink] { return clientLink.isLinked(); },
             [&ipc] (int kind, const ProgressionSettings& progression, const void* data, size_t size)
             { ipc.sendModuleConfig (kind, progression, data, size); },
             [&ipc] (const juce::Array<int>& classes) { ipc.sendQuantizedPitches (classes); },
             [&ipc] (double seconds) { ipc.sendGlideTime (seconds); },
             [&ipc] (const int* directions, int count) { ipc.sendLooperDirections (directions, count); },
             [&ipc] (int syncing) { ipc.sendPlaybackSyncing (syncing); } };
}

//==============================================================================
ClientUpdates::ClientUpdates (PitchSequencerManager& managerToUse, Link linkToUse)
    : manager (managerToUse), link (std::move (linkToUse))
{
    // Reserved up front so that copying up to 128 pitch classes in sendScale reuses this storage.
    pitches.ensureStorageAllocated (128);
}

ClientUpdates::~ClientUpdates()
{
    stopThrottle();
}

void ClientUpdates::stopThrottle()
{
    stopTimer();
}

bool ClientUpdates::followsKind (int kind) noexcept
{
    // Inclusive range over the manager's kind numbers: PitchShifter through Brownian return true,
    // and every other kind returns false.
    return kind >= PitchSequencerManager::PitchShifter && kind <= PitchSequencerManager::Brownian;
}

// Table order is the send order of sendMarked: module, scale, looper directions, glide, syncing.
// Each entry pairs a Change bit with a pointer to the manager's flag and a pointer to the send
// method.
const std::array<ClientUpdates::Mark, 5> ClientUpdates::marks { {
    { module, &PitchSequencerManager::clientModuleDirty, &ClientUpdates::sendEditedModule },
    { scale, &PitchSequencerManager::clientScaleDirty, &ClientUpdates::sendScale },
    { looperDirections, &PitchSequencerManager::clientLooperDirty, &ClientUpdates::sendLooperDirections },
    { glide, &PitchSequencerManager::clientGlideDirty, &ClientUpdates::sendGlide },
    { syncing, &PitchSequencerManager::clientSyncingDirty, &ClientUpdates::sendSyncing },
} };

void ClientUpdates::mark (int changes) noexcept
{
    // Only raises flags and never clears them; bits that are not in the table are ignored.
    // Example: changes = 6 (scale | looperDirections) sets clientScaleDirty and clientLooperDirty.
    for (const auto& m : marks)
        if ((changes & m.change) != 0)
            manager.*m.dirty = true;
}

bool ClientUpdates::isLinked() const
{
    // A Link without an isLinked function counts as unlinked, so nothing goes out.
    return link.isLinked != nullptr && link.isLinked();
}

void ClientUpdates::edited (int changes)
{
    // Marking comes first, so when no client is linked the flags stay raised for a later send.
    mark (changes);
    sendMarked();
}

void ClientUpdates::moduleEdited (int kind, const MidiModule& target)
{
    if (! followsKind (kind))
        return;

    // Only the address is stored, and sendModule only compares it. A second panel edit made before
    // the send replaces it.
    editedModule = &target;
    edited (module);
}

//==============================================================================
void ClientUpdates::automated (int changes)
{
    held.fetch_or (changes);

    // The very first call releases at once. After that, a call releases at once only when the last
    // release is at least throttleMs old. Example: with a release at 1000 ms, calls at 1020 and
    // 1040 are only held, and a call at 1055 releases.
    if (! released || monotonicMs() - lastReleaseMs.load() >= throttleMs)
        release();

    // The timer is restarted on every call, so the trailing release comes throttleMs after the
    // latest change.
    startTimer (throttleMs);
}

void ClientUpdates::timerCallback()
{
    release();
    stopTimer();
}

void ClientUpdates::release()
{
    // Held while no client is linked, for the next release after linking.
    if (! isLinked())
        return;

    // Taking and clearing in one step leaves any change that arrives during the send in held for
    // the next release.
    const auto changes = held.exchange (0);
    if (changes == 0)
        return;

    mark (changes);
    sendMarked();
    lastReleaseMs = monotonicMs();
    released = true;
}

//==============================================================================
void ClientUpdates::sendMarked()
{
    if (! isLinked())
        return;

    for (const auto& m : marks)
        if ((manager.*m.dirty).exchange (false))
            (this->*m.send)();
}

void ClientUpdates::sendFullState()
{
    // Cleared first: a change made while the state goes out is marked again.
    for (const auto& m : marks)
        manager.*m.dirty = false;
    // With the edited module dropped, sendModule reports the first module's kind and progression.
    editedModule = nullptr;

    sendModule (nullptr);
    sendScale();
    sendGlide();
    sendLooperDirections();
    sendSyncing();
}

//==============================================================================
void ClientUpdates::sendModule (const MidiModule* target)
{
    // An empty chain sends kind 0 with the default progression and no data.
    int kind = 0;
    ProgressionSettings progression;
    // On the stack: a block that forwards an edit allocates nothing.
    uint8_t data[MidiModule::maxModuleDataSize];
    size_t size = 0;

    {
        const juce::ScopedLock cl (manager.chainLock);

        if (auto* first = manager.getModule (0))
        {
            int index = 0;
            // Searches from index 1 for the edited module. A null target, or one no longer in the
            // chain, leaves index 0. Example: a target at position 2 of 3 gives module 2's kind
            // and progression, with data still written from module 0.
            for (int i = 1; target != nullptr && i < manager.getNumModules(); ++i)
                if (manager.getModule (i) == target)
                    index = i;

            kind = manager.getModuleKind (index);
            progression = manager.getModule (index)->getProgression();
            // The data always comes from the first module, and its size is clamped to the stack
            // buffer.
            size = juce::jmin (first->writeModuleData (data), sizeof (data));
        }
    }

    // Sent after chainLock is released.
    link.sendModuleConfig (kind, progression, data, size);
}

void ClientUpdates::sendEditedModule()
{
    // Takes and clears the edited module in one step.
    sendModule (editedModule.exchange (nullptr));
}

void ClientUpdates::sendScale()
{
    // mainLock guards the reused pitches array.
    const juce::ScopedLock ml (manager.getMainLock());
    manager.copyQuantizedPitches (pitches);
    pitches.sort();
    link.sendQuantizedPitches (pitches);
}

void ClientUpdates::sendLooperDirections()
{
    const auto directions = manager.getLooperDirections();
    link.sendLooperDirections (directions.data(), (int) directions.size());
}

void ClientUpdates::sendGlide()
{
    link.sendGlideTime (manager.slideTimeSeconds.load());
}

void ClientUpdates::sendSyncing()
{
    // Only a mode goes out.
    const auto mode = manager.playbackSyncing.load();
    // A value outside Ignore..StopAndReset is not sent.
    if (mode >= (int) PlaybackSyncing::Ignore && mode <= (int) PlaybackSyncing::StopAndReset)
        link.sendPlaybackSyncing (mode);
}
