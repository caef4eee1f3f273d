#pragma once

// The root object of the engine: the chain of modules, the sequencer-wide
// settings every module reads through its ModuleContext, the transport, and
// the two ValueTrees that mirror all of it for undo.
//
// Threads: the host's audio thread (processBlock, syncToHostPosition, the
// transport, preset loads), the message thread (editor edits, undo and redo,
// the tree listener, the timers) and the host's state thread (readState,
// writeState).
//
// Locks, always taken in this order (all re-entrant):
//   mainLock (the processor's, given at construction; it also guards the
//   undo manager and both trees) -> processingLock (settings, transport and
//   block processing) -> chainLock (the slot list, for readers outside the
//   audio thread) -> a module's own lock.
// Every operation that writes a tree or the undo manager takes mainLock
// first, so callers that already hold processingLock must hold mainLock too.
// Undo and redo of the processor's undo manager must be called with mainLock
// held; the tree listener then applies the change under the manager's locks.
//
// Rules for editor pages (message thread). A block holds mainLock and
// processingLock throughout and takes chainLock inside them when it applies
// queued edits or a preset, so code that holds chainLock must never wait for
// processingLock or mainLock:
//   - Under chainLock, use only the chain getters (getNumModules,
//     getModuleKind, getModuleEntryId, getModule, getModuleMode,
//     getModuleProgression, getRhythmModule), getContextSnapshot,
//     takeChainEvent and releaseRetiredModules, the atomics below, and a
//     module's getters and its setters that report deferred or not at all
//     (they take only the module's lock).
//   - Everything else takes processingLock or mainLock: getModuleContext,
//     getNoteControl, getPlayPosition, getQuantizedPitches, the transport,
//     every chain edit and setting, state, export, applyQueuedEdits, a
//     module setter that reports at once (the report records an undo step
//     under mainLock), and the processor's undo, redo and assignments.
//     Call those from event handlers and timers with no manager lock held,
//     or take what they answer before taking chainLock.
//   - A change of kind where no blocks run (client modes):
//     requestModuleTypeChange, then applyQueuedEdits, neither under chainLock.
//
// Module lifetime for pages. Blocks and state loads replace modules (a kind
// change applied at a block, a state or preset load, undo or redo removing
// an entry, clearing). A replaced module is retired, not deleted: while an
// editor is attached (attachEditor) it stays alive, with its reports
// dropped, until the editor has taken the chain event that reported the
// replacement and then called releaseRetiredModules. With no editor
// attached it goes at once when replaced on the message thread, else at the
// collector's next pass there (a fifth of a second). So a panel may keep the
// pointer getModule gave it, and paint or write with it, until its page has
// answered the chain events taken before its next releaseRetiredModules;
// the page attaches before it builds its first panel. Retiring links the
// module into a list through fields of its own: the audio thread allocates
// nothing and holds a spin lock only for a few pointer writes per module.

#include "ChainEvents.h"
#include "MidiModule.h"
#include "ModuleContext.h"
#include "NoteControlSettings.h"
#include "OpenNotes.h"
#include "ProductType.h"
#include "platform/PlatformFiles.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class PlaybackSyncing : int
{
    Ignore = 0,         // the host transport is ignored
    PlayAndPause = 1,   // host start plays, host stop pauses
    StopAndReset = 2    // host stop stops and resets
};

enum class LooperDirection : int
{
    Auto = 0,
    Forward = 1,
    Reverse = 2
};

// Names in the two undo trees.
namespace SequencerTreeIds
{
    inline const juce::Identifier settingsType { "PitchSequencerManager" };
    inline const juce::Identifier modulesType { "MidiModules" };
    inline const juce::Identifier moduleType { "MidiModule" };

    inline const juce::Identifier octave { "Octave" };
    inline const juce::Identifier rootNote { "RootNote" };
    inline const juce::Identifier quantizedPitches { "QuantizedPitches" };
    inline const juce::Identifier scaleOption { "ScaleOption" };
    inline const juce::Identifier sequenceLength { "SequenceLength" };
    inline const juce::Identifier sequenceLengthType { "SequenceLengthType" };
    inline const juce::Identifier slideTime { "SlideTime" };
    inline const juce::Identifier looperReverse { "LooperReverse" };
    inline const juce::Identifier playbackSyncing { "PlaybackSyncing" };
    inline const juce::Identifier noteControlActive { "PlaybackNoteControlActive" };
    inline const juce::Identifier noteControlStartNote { "PlaybackNoteControlStartNote" };
    inline const juce::Identifier noteControlStopNote { "PlaybackNoteControlStopNote" };
    inline const juce::Identifier noteControlLatching { "PlaybackNoteControlLatching" };
    inline const juce::Identifier noteControlCcControl { "PlaybackNoteControlCcControl" };
    inline const juce::Identifier noteControlPauseOnStop { "PlaybackNoteControlPauseOnStop" };

    inline const juce::Identifier moduleId { "ModuleId" };
    inline const juce::Identifier moduleData { "ModuleData" };

    // Positions inside a ModuleData array.
    constexpr int dataKind = 0;
    constexpr int dataStateText = 1;
}

class RhythmMidiModule;

class PitchSequencerManager : public juce::ValueTree::Listener,
                              public juce::Timer
{
public:
    enum SequencerType : int
    {
        PitchShifter = 1,
        MidiController = 2,
        StepSequencer = 3,
        TuringMachine = 4,
        Randomizer = 5,
        Squares = 6,
        Brownian = 7,
        Probability = 8,
        Chord = 9,
        Channels = 10,
        Rhythm = 11,
        Limiter = 12,
        Timing = 13
    };

    static constexpr int numLoopers = 7;
    static constexpr int minSequenceBars = 1;
    static constexpr int maxSequenceBars = 32;
    static constexpr int maxOctave = 8;
    static constexpr int maxEntryId = 9999999;
    static constexpr int deferredStepMs = 250;
    static constexpr double maxSlideTimeSeconds = 5.0;
    // The most modules a chain holds, however it is built (state, preset,
    // undo and redo, the editor): a block's cost grows with the chain, and
    // a damaged or hostile state must not stall the audio thread. Far above
    // any stock preset and what anyone builds by hand.
    static constexpr int maxChainLength = 32;

    static constexpr int firstKind = PitchShifter;
    static constexpr int lastKind = Timing;
    // A kind id a state, a client or the editor may name.
    static constexpr bool isKnownKind (int kind) noexcept { return kind >= firstKind && kind <= lastKind; }

    // Kinds 1 and 2 may only be the single module of a chain.
    static bool isSingleOnlyKind (int kind) noexcept { return kind == PitchShifter || kind == MidiController; }
    // The kind's short name: "Shift", "MIDI", "Step", "Morph", "Weight",
    // "Sum", "Brownian", "Probability", "Chord", "Channel", "Beat",
    // "Limiter", "Timing"; empty for a number that names no kind.
    static juce::String kindName (int kind);
    // The kinds that act on the notes passing through and have no mode of
    // their choosing (no Generate, Transpose or Branch): Probability,
    // Chord, Channels, Limiter and Timing.
    static bool isPassingKind (int kind);

    // One chain slot. The id names the slot's child in the modules tree and
    // is bound into its module's change callback.
    struct ModuleEntry
    {
        ModuleEntry (int kind, int id, std::unique_ptr<MidiModule> module);
        ~ModuleEntry();   // hands the module to MidiModule::dispose

        int kind = 0;
        std::unique_ptr<MidiModule> module;
        int id = 0;

        // Guarded by processingLock:
        // - the notes the slot has sent on whose note-off has not followed;
        // - note-offs owed to the slot's input, sent ahead of its next span
        //   (for notes an edit upstream left without one);
        // - notes that were open at the slot's input when its module came
        //   in: the module never saw them start, so their note-offs go
        //   round it, to the slots after it that did.
        OpenNotes outputNotes;
        OpenNotes owedBefore;
        OpenNotes unseenInput;

        // The module comes into the slot while `openInput` sounds at its
        // input: those notes pass round it, so they are open after it too.
        void enterWithOpenInput (const OpenNotes& openInput)
        {
            unseenInput = openInput;
            outputNotes = openInput;
        }

        JUCE_DECLARE_NON_COPYABLE (ModuleEntry)
    };

    // Chain edits the audio thread applies at the next block boundary. An
    // insertion or move made for undo or redo (fromUndo, with the entry's id
    // and state text) is applied there at once while the chain follows the
    // tree, and writes no tree.
    struct TypeChangeRequest
    {
        int newKind = 0;
        int index = 0;
        bool fromUndo = false;
    };

    struct InsertRequest
    {
        int kind = 0;
        int index = 0;
        std::optional<int> entryId;
        std::optional<juce::String> moduleXml;
        bool fromUndo = false;
    };

    struct MoveRequest
    {
        int from = 0;
        int to = 0;
        bool fromUndo = false;
    };

    // Builds a module of one kind; see ModuleFactory.cpp.
    using ModuleCreator = std::function<std::unique_ptr<MidiModule> (ModuleContext*, MidiModule::ChangeCallback)>;

    //==============================================================================
    // mainLock must outlive the manager. The undo manager may also be given
    // later; without one nothing is recorded.
    explicit PitchSequencerManager (juce::CriticalSection& mainLock, juce::UndoManager* undoManager = nullptr);
    ~PitchSequencerManager() override;

    void setUndoManager (juce::UndoManager* newUndoManager);
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }
    juce::CriticalSection& getMainLock() const noexcept { return mainLock; }

    //==============================================================================
    // Sequencer-wide settings.
    ModuleContext getModuleContext() const;
    // Never waits: the context as it is when processingLock is free, else
    // the copy the last such call took (at most a block old). For readers
    // that hold chainLock, where waiting for processingLock could deadlock.
    ModuleContext getContextSnapshot() const;
    // A copy taken under processingLock.
    NoteControlSettings getNoteControl() const;

    // Drops classes outside 0..11, {0} when empty, sorted; records "scale change".
    void setScale (const juce::Array<int>& pitchClasses, int scaleOption);
    juce::Array<int> getQuantizedPitches() const;
    // The same into `into`, whose storage is kept when it is large enough.
    void copyQuantizedPitches (juce::Array<int>& into) const;
    // Moves the root and the pitch classes with it; records "root note change".
    void setRootNote (int note);
    void clearOctave();
    void turnOffReset();
    // Bars above 32 become 32; bars <= 0 keep the current length.
    void turnOnReset (int bars);
    void setActiveLooperOrOutputCount (int count);
    void setLooperDirection (int looper, int direction, bool silent);
    void setLooperDirectionFromParameter (int looper, float value);
    std::array<int, numLoopers> getLooperDirections() const;
    void setPlaybackSyncing (int syncing, bool silent);

    //==============================================================================
    // Transport.
    void play (bool alreadyLocked);
    void pause (bool alreadyLocked);
    void stopAndReset (bool alreadyLocked);
    bool isPlaying() const noexcept { return playing.load(); }
    int64_t getPlayPosition() const;
    int64_t getTotalSamples() const;

    // Fresh settings and chain for the plug-in's own MIDI output (one Step
    // module) or for a linked client (one Shift module); neither is recorded.
    void resetForMidiOutput();
    void resetForClient();

    //==============================================================================
    // The chain.
    // A new module of `kind` whose change callback reports as entry `entryId`;
    // nothing for a kind that is not registered.
    std::unique_ptr<MidiModule> createModule (int kind, int entryId);

    // False, changing nothing, when the kind cannot stand there or the chain
    // is full.
    bool addModule (int kind, bool silent);
    void deleteModule (int index, bool fromUndo);
    // Deletes every module; the modules tree is left alone.
    void clearChain();
    void requestModuleTypeChange (int index, int newKind, bool fromUndo);
    void requestInsertModule (int index, int kind);
    void requestMoveModule (int from, int to);
    void insertModule (const InsertRequest& request);
    void changeModuleType (const TypeChangeRequest& request);

    // Applies the waiting chain edits now, as a block boundary would. Called
    // by the audio thread between blocks, and from the message thread when no
    // block has run for a while, so edits never wait for a host that stopped
    // calling (a client destination, a host that is not processing).
    void applyQueuedEdits();
    bool hasQueuedEdits() const;

    ProgressionSettings getModuleProgression (int index) const;
    int getModuleMode (int index) const;
    int getNumModules() const;
    // Whether the chain, with the insertions waiting for the next block, holds
    // maxChainLength modules: nothing more can be added.
    bool isChainFull() const;
    int getModuleKind (int index) const;          // 0 outside the chain
    int getModuleEntryId (int index) const;       // -1 outside the chain
    // The module of a slot; callers hold chainLock (or processingLock) while
    // they use it, or are an attached editor (see the rules above).
    MidiModule* getModule (int index) const;
    // The slot's module when it is a Beat module, else null; as getModule.
    RhythmMidiModule* getRhythmModule (int index) const;

    // Tests register kinds of their own here.
    void setModuleCreatorForTesting (int kind, ModuleCreator creator);
    // Entry ids come from this generator; tests may seed it.
    juce::Random& getEntryIdRandom() noexcept { return entryIdRandom; }

    //==============================================================================
    // Undo trees and change recording.
    juce::ValueTree getSettingsTree() const { return settingsTree; }
    juce::ValueTree getModulesTree() const { return modulesTree; }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    // Records a module's change report as one named step.
    void onModuleConfigChanged (int entryId, const juce::String& stateText, const juce::String& changeName);

    // Knobs and rollers: the value is stored at once and recorded as one step
    // 250 ms after the last change.
    void setSlideTimeDeferred (double seconds);
    void setOctaveDeferred (int octave);
    void setNoteControlDeferred (const NoteControlSettings& settings);
    void timerCallback() override;
    void reportRecordedStep();

    //==============================================================================
    // Sequencer state document.

    // Copies the settings and every module's state under the locks, then
    // writes the document from the copy, so blocks wait only for the copy.
    void writeState (juce::XmlElement* parent) const;

    // The chain of a state document, built ahead (modules made, their state
    // loaded and written as text) without any lock the audio thread takes;
    // applying it only swaps the modules in.
    struct PreparedChain
    {
        struct Entry
        {
            std::unique_ptr<ModuleEntry> entry;
            juce::ValueTree child;   // its "MidiModule" child of the modules tree
        };

        std::vector<Entry> entries;
    };

    std::unique_ptr<PreparedChain> prepareChain (const juce::XmlElement& parent);

    // `prepared`, when given, is the chain prepareChain made from `parent`;
    // without it the chain is built here, before the locks are taken.
    bool readState (const juce::XmlElement* parent, bool undoable, std::unique_ptr<PreparedChain> prepared = nullptr);

    // Called by writeState once its copy is taken and no lock is held.
    std::function<void()> stateCopiedForTesting;

    //==============================================================================
    // Per-block processing: the audio thread passes fromAudioThread true, the
    // MIDI file render (on its copy of the chain) false. Takes mainLock and
    // then processingLock, since block boundaries may write the trees.
    void processBlock (juce::MidiBuffer& buffer, int numSamples, bool fromAudioThread);
    void syncToHostPosition (double previousPpq, double currentPpq);
    void armStepRecording (int index);
    void cancelStepRecording();
    bool isRecording() const noexcept { return recording.load(); }
    bool isRecordArmed() const noexcept { return recordArmed.load(); }

    // The loop length in samples, or 0 when the sequence does not loop (free
    // running, or no usable tempo or sample rate). Never below one sample.
    int64_t getLoopLengthInSamples() const;

    //==============================================================================
    // MIDI export (message thread). Plays `bars` bars (1..32) of the chain
    // offline from the sequence start and writes them as a Standard MIDI File
    // "temp_<16 hex digits>.mid", new in `folder` (by default the user's
    // private export folder, getExportFolder), its name drawn from
    // `nameBits`; answers the file's full path, or empty text while playing,
    // without a usable tempo or sample rate, or when the file could not be
    // written (see platform::writeNewPrivateFile). Files are never removed
    // here: a host may have imported one by reference, and each export makes
    // a new one.
    // It plays a copy of the chain and its settings, taken under the locks
    // like a state save, so blocks never wait for it; the live chain is left
    // as it was. A render while one runs answers empty text.
    juce::String renderMidiFile (int bars);
    juce::String renderMidiFile (int bars, const juce::File& folder,
                                 const platform::RandomBits& nameBits = platform::systemRandomBits);

    // The user's folder for exports, mode 0700, made when missing; empty
    // when it cannot be had safely.
    static juce::File getExportFolder();

    // Called by the render after each of its blocks (rendered samples, total).
    std::function<void (int, int)> renderBlockDoneForTesting;

    //==============================================================================
    // What changed behind the backs of the processor and the editor.

    // Chain edits: one event per applied edit, in order, in a queue per
    // follower. The processor keeps its parameter assignments in step; the
    // editor's main page rebuilds its stage panels (it reads under chainLock).
    enum class Follower { processor, editor };
    bool takeChainEvent (Follower follower, ChainEvent& event);
    void discardChainEvents (Follower follower);
    int pendingChainEvents (Follower follower) const;

    // Called, with mainLock held, when the processor's queue is full (no
    // block for a long while): the processor follows what waits, so nothing
    // is lost. Without it the oldest event gives way.
    void setProcessorCatchUp (std::function<void()> catchUp);

    // The editor's hold on retired modules (message thread). Attaching
    // discards the editor's waiting events (a new page builds from the
    // chain as it is); detaching frees every retired module. Attachments
    // count, so each attach needs its detach.
    void attachEditor();
    void detachEditor();
    // Frees the retired modules whose replacement was reported by events the
    // editor has taken (or discarded). Call it once the panels answered
    // those events, e.g. at the end of each refresh. Takes no manager lock
    // but a short spin lock; deletes on this thread.
    void releaseRetiredModules();
    // Modules retired and not freed yet (tests and diagnostics).
    int getNumRetiredModules() const noexcept { return numRetired.load(); }

    // Attaches for its own lifetime.
    struct ScopedEditorAttachment
    {
        explicit ScopedEditorAttachment (PitchSequencerManager& m) : manager (m) { manager.attachEditor(); }
        ~ScopedEditorAttachment() { manager.detachEditor(); }
        PitchSequencerManager& manager;
        JUCE_DECLARE_NON_COPYABLE (ScopedEditorAttachment)
    };

    // Settings the editor shows, changed by undo or redo or by its own
    // panels; each reader refreshes from the current values and clears.
    std::atomic<bool> sequenceLengthChanged { false };
    std::atomic<bool> progressionTypeChanged { false };
    std::atomic<bool> syncingChanged { false };
    // A queued move was applied; read and cleared by the rearrange list.
    std::atomic<bool> chainMoved { false };
    // Raised by the processor with every incoming note-on; see lastNoteOn.
    std::atomic<bool> noteOnReceived { false };

    // Settings a linked client follows; the processor sends the current
    // value of each one set with its next block.
    std::atomic<bool> clientModuleDirty { false };
    std::atomic<bool> clientScaleDirty { false };
    std::atomic<bool> clientLooperDirty { false };
    std::atomic<bool> clientGlideDirty { false };
    std::atomic<bool> clientSyncingDirty { false };

    // The latest incoming note-on, stored by the processor.
    void setLastNoteOn (const juce::MidiMessage& message);
    juce::MidiMessage getLastNoteOn() const;

    //==============================================================================
    // Fields the processor and the editor use directly.

    // What every module reads. Writers hold processingLock.
    ModuleContext context;

    std::atomic<int> playbackSyncing { (int) PlaybackSyncing::PlayAndPause };
    // Guarded by processingLock.
    NoteControlSettings noteControl;
    // Set while a MIDI file render runs.
    std::atomic<bool> rendering { false };
    // Set once the plug-in's own MIDI output is chosen; before that blocks
    // pass through untouched.
    std::atomic<bool> outputReady { false };

    std::atomic<bool> connectedToClient { false };
    std::atomic<int> connectedClientId { -1 };
    std::atomic<int> connectedClientType { ProductTypes::toInt (ProductType::None) };   // a client's ProductType
    std::atomic<double> slideTimeSeconds { 0.0 };

    juce::CriticalSection processingLock;
    juce::CriticalSection chainLock;

private:
    friend struct SequenceSettings;

    class QueueWatchdog;
    class RetireCollector;

    // Marks the manager's own tree writes: the listener then has nothing to
    // apply, since fields and chain were changed first.
    struct TreeWriteScope
    {
        explicit TreeWriteScope (PitchSequencerManager& m) : manager (m) { ++manager.ownTreeWrites; }
        ~TreeWriteScope() { --manager.ownTreeWrites; }
        PitchSequencerManager& manager;
    };

    // Recording: begins the named transaction unless loading or without an
    // undo manager. Callers hold mainLock.
    void beginStep (const juce::String& name);
    void writeSetting (const juce::Identifier& property, const juce::var& value);
    void writeNoteControlProperties();
    void writeBaseState();
    // Starts afresh without undo steps: the trees are emptied, `setSettings`
    // sets what differs from the defaults, and the chain becomes one module
    // of `kind`.
    void resetSettingsAndChain (int kind, const std::function<void()>& setSettings);

    void restartModule (MidiModule& module);
    void newModuleSetup (MidiModule& module, const ModuleEntry* predecessor, bool force);
    void advanceTimedProgression (MidiModule& module, int64_t samples, bool force);
    int64_t positionInLoop() const;
    int newEntryId();
    bool canCreate (int kind) const;

    // The registered module kinds (ModuleFactory.cpp).
    static std::unique_ptr<MidiModule> createRegisteredModule (int kind, ModuleContext* context,
                                                               MidiModule::ChangeCallback callback);
    static bool isKindRegistered (int kind);
    bool isTypeChangeAllowed (int index, int newKind) const;
    juce::ValueTree makeModuleChild (int id, int kind, const juce::String& stateText) const;
    juce::ValueTree findModuleChild (int entryId) const;
    void refreshTreeText (ModuleEntry& entry);
    int findEntryIndex (int entryId) const;
    static juce::String refreshedStateText (MidiModule& module);
    void clearQueues();
    void followRemovalInQueues (int removedIndex);
    // One applied chain edit, for the followers named.
    void report (const ChainEvent& event, bool toProcessor, bool toEditor);
    void pauseForQueuedEdit (bool& resumeFlag);
    // Plays on where a queued edit paused the chain, and lowers the flag.
    void resumeAfterQueuedEdit (bool& resumeFlag);
    void startWatchdog();
    void watchdogTick();
    void applyBoundaryEdits();
    bool applyMove (const MoveRequest& request);
    void applyModuleData (juce::ValueTree& child);

    // Undo and redo change the modules tree at once; where that moves or
    // brings back a module, the chain follows at the next block boundary,
    // paused until then. Guarded by processingLock.
    bool chainMatchesTree() const;
    void followTreeAtBoundary();
    void followTree();
    void appendFromTree (int kind, int id, const juce::String& stateText);

    // Notes an edit leaves without their note-off are ended by the next
    // span: before the slot after the edit (its input), or at the output
    // when the edit is at the end of the chain.
    OpenNotes& owedBeforeSlot (size_t index);
    const OpenNotes& notesBeforeSlot (size_t index) const;
    const OpenNotes& notesAtChainEnd() const;
    void injectOwedNoteOffs (OpenNotes& owed, int position);
    void takeUnseenNoteOffs (OpenNotes& unseen, int startSample, int numSamples);
    void emitPendingNoteOffs (juce::MidiBuffer& buffer, int position);

    void processChain (juce::MidiBuffer& buffer, int numSamples, int startSample, int64_t blockTotal);
    // Puts the chain's and the passed events of the span [start, start + n)
    // in the place of the buffer's own.
    void replaceSpanWithChainOutput (juce::MidiBuffer& buffer, int n, int start);
    // True when the span went to step recording instead of the chain.
    bool recordSteps (juce::MidiBuffer& buffer, int numSamples, int startSample);
    void runModules (int numSamples, int startSample, int64_t blockTotal, bool loopEndsHere);

    // Runs the chain offline for the render and collects its output; false
    // when nothing was rendered. `tempo` and `sampleRate` are those used.
    bool renderChain (int bars, juce::MidiBuffer& collected, double& tempo, double& sampleRate,
                      int& numerator, int& denominator);

    //==============================================================================
    juce::CriticalSection& mainLock;
    juce::UndoManager* undoManager = nullptr;

    juce::ValueTree settingsTree { SequencerTreeIds::settingsType };
    juce::ValueTree modulesTree { SequencerTreeIds::modulesType };

    juce::MidiBuffer chainBuffer, passBuffer, controlCopyBuffer;
    // Where the chain buffer is rebuilt in one pass (a merge, a span over
    // its event limit); it trades storage with the buffers it rebuilds.
    juce::MidiBuffer rebuildScratch;
    // Each span's result is built here, then swapped with the control copy
    // or copied into the caller's buffer, whose storage stays its own.
    juce::MidiBuffer outputBuffer;

    std::vector<std::unique_ptr<ModuleEntry>> chain;
    std::optional<MoveRequest> pendingMove;
    bool resumeAfterMove = false;
    std::vector<InsertRequest> insertQueue;
    // Its length, for isChainFull, which must not wait for processingLock.
    std::atomic<int> insertsWaiting { 0 };
    bool resumeAfterInsert = false;
    std::vector<TypeChangeRequest> typeChangeQueue;
    bool chainFollowsTree = false;
    bool resumeAfterFollow = false;

    std::atomic<int> recordTarget { -1 };
    std::atomic<bool> recording { false };
    std::atomic<bool> recordArmed { false };
    // The last stage step recording wrote, and the slot it wrote in, waiting
    // for the timer to report them on the message thread (-1: nothing).
    std::atomic<int> recordedStage { -1 };
    std::atomic<int> recordedEntryId { -1 };

    int64_t totalSamples = 0;
    int64_t playPosition = 0;
    std::atomic<bool> playing { false };

    std::array<std::atomic<int>, numLoopers> looperDirections;

    bool loadingState = false;
    int ownTreeWrites = 0;   // guarded by mainLock

    std::atomic<bool> pendingSlideTime { false };
    std::atomic<bool> pendingOctave { false };
    std::atomic<bool> pendingNoteControl { false };

    juce::MidiMessage lastNoteOn;
    mutable juce::SpinLock lastNoteOnLock;

    // Note-offs owed at the chain output, the notes open at the chain input,
    // and room to put owed note-offs ahead of a span's events. Guarded by
    // processingLock.
    OpenNotes owedAtOutput;
    OpenNotes chainInputNotes;
    juce::MidiBuffer injectBuffer, bypassBuffer;

    std::array<ModuleCreator, lastKind + 1> creatorOverrides;
    juce::Random entryIdRandom;
    mutable juce::SpinLock entryIdRandomLock;   // ids are also drawn off the audio thread
    int drawEntryId();

    ChainEventQueue processorEvents, editorEvents;
    std::function<void()> processorCatchUp;   // set once, before blocks run

    //==============================================================================
    // Retired modules. Callers of retire hold mainLock (every chain edit
    // does), which orders retiring against the editor's events and against
    // change reports (onModuleConfigChanged). `tellsEditor`: an event of this
    // edit still reports the replacement to the editor (chainReloaded or
    // moduleKindChanged), which stamps the module with its serial; otherwise
    // the editor made the change itself and already let go.
    void retire (std::unique_ptr<MidiModule> module, bool tellsEditor);
    // Retires every module of the chain and empties it (a reload follows).
    void retireChain();
    // The collector's pass: frees what the editor acknowledged or never held.
    void collectAcknowledged();
    void stampRetired (uint64_t serial);
    // Frees those stamped at or below `upTo` (all with the maximum).
    void collectRetired (uint64_t upTo);
    static void deleteRetired (MidiModule* first);

    mutable juce::SpinLock retireLock;
    // Under retireLock: modules waiting for the event that reports them,
    // those stamped with it, the editors attached and the serial the
    // editor acknowledged with releaseRetiredModules.
    MidiModule* unstampedRetired = nullptr;
    MidiModule* stampedRetired = nullptr;
    int editorsAttached = 0;
    uint64_t acknowledgedSerial = 0;
    std::atomic<int> numRetired { 0 };
    // The last serial stamped on an editor event (pushed under mainLock),
    // and the last one the editor took (message thread).
    std::atomic<uint64_t> editorEventSerial { 0 };
    std::atomic<uint64_t> editorTakenSerial { 0 };
    std::unique_ptr<RetireCollector> retireCollector;

    // The last context getContextSnapshot copied (made once, from context).
    std::unique_ptr<ModuleContext> contextSnapshot;
    mutable juce::SpinLock contextSnapshotLock;

    std::unique_ptr<QueueWatchdog> watchdog;
    std::atomic<uint32_t> chainRuns { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchSequencerManager)
};
