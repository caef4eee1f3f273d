#pragma once

// What a linked client is sent when the model changes, decided in one place.
//
// An edit says what it changed by raising a mark, wherever it was made: a
// module panel or the main page's progression card (a module), the scale
// page, the looper-direction and glide cards, the syncing list, undo and
// redo (the sequencer's tree listener raises the same marks), host
// automation (through a throttle). The marks are the sequencer's
// client*Dirty flags. sendMarked sends the current value of each marked
// setting once and clears its mark; while no client is linked the marks
// stay and go out with the first send after linking. Connecting, a saved
// client coming back and a preset load send the full state instead, which
// covers every mark.
//
// Who sends, and when:
//   - the audio thread, at the start of every block (sendMarked);
//   - the message thread, at once after an edit made there (edited,
//     moduleEdited), so that an edit reaches the client whether or not
//     blocks run;
//   - the throttle, for automation: at once when its last release is at
//     least 50 ms old, else from its timer on the message thread, 50 ms
//     after the last change.
// Callers hold none of the sequencer's locks; the audio thread holds
// mainLock, which comes first. A block that sends allocates nothing: module
// data goes through the stack, the pitch classes through storage kept from
// send to send under mainLock.

#include "engine/PitchSequencerManager.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>

class ClientLink;

class ClientUpdates : private juce::Timer
{
public:
    // What an edit changed, as far as a client follows it.
    enum Change : int
    {
        module = 1,   // the module the client plays
        scale = 2,
        looperDirections = 4,
        glide = 8,
        syncing = 16
    };

    // The link's send operations (tests hand in recorders).
    struct Link
    {
        std::function<bool()> isLinked;
        std::function<void (int kind, const ProgressionSettings&, const void* data, size_t size)> sendModuleConfig;
        std::function<void (const juce::Array<int>& sortedPitchClasses)> sendQuantizedPitches;
        std::function<void (double seconds)> sendGlideTime;
        std::function<void (const int* directions, int count)> sendLooperDirections;
        std::function<void (int syncing)> sendPlaybackSyncing;

        // Through the link's connection; the link must outlive the updates.
        static Link to (ClientLink& link);
    };

    static constexpr int throttleMs = 50;

    ClientUpdates (PitchSequencerManager& manager, Link link);
    ~ClientUpdates() override;

    // The kinds whose edits a client follows: the pitch sources, Shift to
    // Brownian.
    static bool followsKind (int kind) noexcept;

    // Raises the marks of `changes`, a set of Change bits (any thread).
    void mark (int changes) noexcept;

    // An edit made on the message thread: marks and sends at once.
    void edited (int changes);

    // A panel's edit of `module`, of `kind`; on the message thread. The
    // client hears of it (only for kinds it follows) as that module's kind
    // and progression with the data of the chain's first module, the one it
    // plays; in a client's chain they are the same module.
    void moduleEdited (int kind, const MidiModule& module);

    // Host automation changed `changes` (any thread): released to the marks
    // and sent at most once every 50 ms while changes keep coming, and once
    // more 50 ms after the last. While no client is linked they are held
    // for a later release.
    void automated (int changes);

    // Sends what is marked, when a client is linked.
    void sendMarked();

    // Everything a client follows, in the order it expects: ModuleConfig,
    // QuantizedPitches, GlideTime, LooperDirections, SyncingMode. Callers
    // check that a client is linked.
    void sendFullState();

    // Stops the throttle's timer: nothing it holds goes out afterwards. For
    // an owner that is going away.
    void stopThrottle();

private:
    // Each mark and what sends its setting, in the order a block sends them.
    struct Mark
    {
        Change change;
        std::atomic<bool> PitchSequencerManager::* dirty;
        void (ClientUpdates::* send)();
    };
    static const std::array<Mark, 5> marks;

    void timerCallback() override;
    void release();
    bool isLinked() const;

    // The edited module's kind and progression, when it is still in the
    // chain, else the first module's; with the first module's data.
    void sendModule (const MidiModule* target);
    void sendEditedModule();
    void sendScale();
    void sendLooperDirections();
    void sendGlide();
    void sendSyncing();

    PitchSequencerManager& manager;
    const Link link;

    // The module whose panel edit raised the module mark; only compared
    // with the chain's modules, never followed. Null: the first module.
    std::atomic<const MidiModule*> editedModule { nullptr };

    // The throttle: changes held back, and when it last released some.
    std::atomic<int> held { 0 };
    std::atomic<juce::int64> lastReleaseMs { 0 };
    std::atomic<bool> released { false };

    // The pitch classes on their way; guarded by the sequencer's mainLock.
    juce::Array<int> pitches;

    JUCE_DECLARE_NON_COPYABLE (ClientUpdates)
};
