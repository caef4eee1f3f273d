#pragma once

// Host-facing root object of one plug-in instance. It owns the host
// parameters and their tree, the undo manager, the user settings record,
// the preset store, the 32 assignable-parameter slots, the link to sibling
// products, the sequencer and a one-thread background pool.
//
// Threads: the host's audio thread runs processBlock; the message thread
// runs the editor, the client updates' timer and the undo listener;
// parameter changes come from any thread; the link's reader thread delivers
// state responses; the background pool runs the version check, the update
// download and the assignment-name refresh.
//
// Locks (all re-entrant), always in this order: mainLock (a whole block,
// slot routing, the preset hand-over, the undo manager and the trees) ->
// the manager's processingLock -> its chainLock -> a module's own lock.
// stateResponseLock guards only latestStateResponse and is taken alone.

#include "AssignableParameterSlot.h"
#include "ClientUpdates.h"
#include "Presets.h"
#include "ProcessorIds.h"
#include "UpdateService.h"
#include "UserSettingsFile.h"

#include "engine/PitchSequencerManager.h"
#include "link/ClientLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class LumivaneAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener,
                               public juce::ValueTree::Listener,
                               public juce::ChangeListener,
                               private juce::AsyncUpdater
{
public:
    // Where the sequencer's output goes (destination): a ProductType's number.
    static constexpr int noDestination = ProductTypes::toInt (ProductType::None);
    static constexpr int midiOutputDestination = ProductTypes::toInt (ProductType::MidiOutput);
    static constexpr int glasstideDestination = ProductTypes::toInt (ProductType::Glasstide);
    static constexpr int fernhollowDestination = ProductTypes::toInt (ProductType::Fernhollow);

    enum PlayState : int
    {
        playing = 0,
        paused = 1,
        stopped = 2
    };

    // Where an instance keeps its files, finds its clients and asks for
    // updates. Hosts get the user's defaults; tests name their own.
    struct Environment
    {
        Environment();

        juce::File roamingFolder;   // holds the settings file and the presets
        IpcManager::Timings linkTimings;
        IpcManager::Folders linkFolders;
        juce::String versionServiceAddress;
    };

    // An assignable parameter: hosts see the text of its current binding.
    class DynamicParameter : public juce::AudioParameterFloat
    {
    public:
        DynamicParameter (const juce::String& displayText, const juce::ParameterID& parameterId,
                          const juce::String& parameterName, float minimum, float maximum, float defaultValue);

        juce::String getName (int maximumStringLength) const override;

        void setHostText (const juce::String& text);
        juce::String getHostText() const;

    private:
        juce::String hostText;
        juce::SpinLock hostTextLock;   // hosts read the name from their own threads
    };

    static constexpr int numAssignableParameters = LumivaneIds::numAssignableParameters;
    static constexpr int numOutputChannels = LumivaneIds::numOutputChannels;
    static constexpr int poolShutdownWaitMs = 100;
    static constexpr int nameRefreshPasses = 5;
    static constexpr int nameRefreshIntervalMs = 1000;
    // The host hears of state changes at most this often.
    static constexpr int hostReportIntervalMs = 500;

    LumivaneAudioProcessor();
    explicit LumivaneAudioProcessor (const Environment& environment);
    ~LumivaneAudioProcessor() override;

    static BusesProperties createBusesProperties();
    static juce::String getAssignableParameterId (int index);
    static juce::String getMidiOutputChannelId (int index);
    static juce::String defaultHostText (int slot);

    //==============================================================================
    // Identity.
    const juce::String getName() const override { return "Lumivane"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Lifecycle.
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override {}

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The editor lives in the editor library, which the plug-in target
    // links and installs here; without it (the processor's own tests)
    // there is no editor.
    using EditorFactory = juce::AudioProcessorEditor* (*) (LumivaneAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    bool hasEditor() const override;
    // The new editor chooses its page itself.
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Listeners.
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Tells the host that parameter names changed. The wrapper's listeners
    // may only be called on the message thread: from any other thread (the
    // audio thread's preset load, the name-refresh job, a host's state
    // thread) the call is passed there.
    void notifyHostOfParameterInfoChange();

    //==============================================================================
    // Parameters.
    DynamicParameter* getAssignableParameter (int slot) const;
    juce::AudioParameterBool* getPlayParameter() const noexcept { return playParameter; }
    juce::AudioParameterInt* getChannelParameter (int index) const;

    //==============================================================================
    // Transport: the sequencer, the play state, the PLAY parameter and a
    // linked client follow together.
    void play();
    void pause();
    void stopAndReset();

    //==============================================================================
    // Undo and redo of every edit (the sequencer's, the assignments'), for
    // the editor: each takes mainLock, so never call them while holding one
    // of the manager's locks.
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;

    //==============================================================================
    // Destination.

    // The plug-in's own MIDI output. The chain is rebuilt unless keepChain is
    // set or the MIDI output was the previous destination; an empty chain
    // is always rebuilt.
    void selectMidiOutput (bool keepChain);
    // A linked client (a ProductType's number, Glasstide or Fernhollow)
    // gets the full state and playback starts.
    void connectToClientDestination (int productType);
    void disconnectDestination();

    //==============================================================================
    // Assignable parameters. A target (a module's parameter, or a
    // sequence-wide setting when no module is named) is bound to one slot
    // at most; other calls are refused silently.
    void assignParameter (int slot, std::optional<int> sequencerIndex, int destinationId, const juce::String& name);
    void unassignParameter (int slot);
    // A copy of slot 0..31; the defaults for any other index.
    AssignableParameterSlot getAssignment (int slot) const;
    // Names of the sequence-wide targets by id; empty where a target does
    // not apply to the current destination.
    juce::StringArray getDestinationNames() const;

    //==============================================================================
    // Saved state and presets.

    // Appends one ASSIGNMENT element per active slot.
    void saveAssignments (juce::XmlElement* parent) const;
    // Replaces every slot by the ASSIGNMENT children of root; elements with
    // a slot or target out of range are skipped.
    void loadAssignments (const juce::XmlElement* root, bool undoable);

    // Message thread: the preset's state is applied by the next block as
    // the undo step "preset load"; its client state goes out at once.
    void queuePresetLoad (const juce::String& name, const juce::String& stateText,
                          std::optional<juce::String> clientState);
    // Called by queuePresetLoad between parsing and building, with no lock held.
    std::function<void()> presetParsedForTesting;

    // Stores the editor's scale, and writes it to the settings file when it
    // changed.
    void setWindowScale (double scale);

    static bool isValidAssignmentTarget (std::optional<int> sequencerIndex, int destinationId) noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::ThreadPool& getBackgroundPool() noexcept { return backgroundPool; }

    //==============================================================================
    // Fields the editor and the pages read and write directly.
    std::atomic<int> playState { stopped };

    std::atomic<bool> pageRefreshRequested { false };
    std::atomic<bool> reconnecting { false };
    std::atomic<bool> clientReconnected { false };
    // Raised when the link to a client is lost; leaving a client on purpose
    // closes the link with clientLink.ipcManager.closeLink (false), which
    // does not raise it.
    std::atomic<bool> clientDisconnected { false };
    std::atomic<bool> sequenceSettingChanged { false };
    std::atomic<int> selectedStage { -1 };
    std::atomic<bool> selectedStageExpanded { false };

    // The last state response of a linked client, under stateResponseLock;
    // its looper count is held to 1..numLoopers.
    std::unique_ptr<QuillonMessage::StateResponseMessage> latestStateResponse;
    juce::CriticalSection stateResponseLock;

    // Built before the sequencer it refers to: the sequencer keeps it.
    juce::CriticalSection mainLock;

    Presets presetStore;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameterState;
    UserSettingsFile settingsFile;

private:
    // Under mainLock. Chain edits reach them through the manager's events;
    // every reader and writer follows the waiting ones first.
    std::array<AssignableParameterSlot, numAssignableParameters> assignmentSlots;

public:
    juce::ValueTree assignmentTree { "ParameterAssignments" };

    // Ends a running assignment-name refresh when the instance goes.
    juce::WaitableEvent shutdownEvent { true };

    std::atomic<int> destination { noDestination };
    std::atomic<int> previousDestination { noDestination };

    ClientLink clientLink;
    PitchSequencerManager manager;
    // Everything a linked client is sent when the model changes goes
    // through here, whoever made the change.
    ClientUpdates clientUpdates { manager, ClientUpdates::Link::to (clientLink) };

    // The host position seen at the previous block; writing 0 makes the
    // next block resynchronise with any other host position.
    std::atomic<double> lastHostPpq { 0.0 };

    std::atomic<bool> awaitingSavedClient { false };
    std::atomic<int> awaitedClientId { -1 };

    std::atomic<bool> prepared { false };
    double windowScale = 1.0;

private:
    double sampleRate = 48000.0;
    int blockSize = 0;

    bool lastHostPlaying = false;
    juce::int64 clientWaitSamples = 0;

    juce::AudioParameterBool* playParameter = nullptr;
    std::atomic<bool> playRequested { false };
    std::atomic<bool> stopRequested { false };

    std::array<juce::AudioParameterInt*, numOutputChannels> channelParameters {};

    // Set on leaving the MIDI output: the next block runs the stopped chain
    // once more, alone, so that the notes it started end.
    std::atomic<bool> endChainNotes { false };
    juce::MidiBuffer endingNotes;   // its output; sized at construction

    std::atomic<bool> presetPending { false };
    std::unique_ptr<juce::XmlElement> pendingPreset;   // under mainLock
    std::unique_ptr<PitchSequencerManager::PreparedChain> pendingPresetChain;   // its modules, under mainLock

    std::atomic<int> nameRefreshPass { 0 };
    std::atomic<bool> nameRefreshRunning { false };

    std::atomic<bool> parameterInfoChangePending { false };
    void handleAsyncUpdate() override;

    // Set, under mainLock, by the clearing of the undo history: whether a
    // state load from the host emptied it. A history still empty since then
    // is no change to tell the host about: it has just set that state.
    bool historyClearedByHostLoad = false;

    // The first change is reported at once; later ones wait for the timer,
    // which reports what came meanwhile once per interval. Message thread.
    struct HostReportTimer : juce::Timer
    {
        explicit HostReportTimer (LumivaneAudioProcessor& p) : processor (p) {}
        void timerCallback() override;

        LumivaneAudioProcessor& processor;
        bool reportPending = false;
    };
    HostReportTimer hostReportTimer { *this };
    void reportStateChangeToHost();

    const juce::Identifier activeKey { "Active" };
    const juce::Identifier sequencerIndexKey { "SequencerIndex" };
    const juce::Identifier destinationIdKey { "DestinationId" };

public:
    // Declared last among the members the destructor waits for: jobs use
    // everything above.
    juce::ThreadPool backgroundPool { 1 };
    UpdateService updateService;

private:
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void applyStateResponse (const QuillonMessage::StateResponseMessage& response);
    std::unique_ptr<juce::XmlElement> restorableParameters (const juce::XmlElement& root);
    void unassignAllParameters();
    enum class HistoryClear { byEdit, byHostLoad };
    void clearUndoHistory (HistoryClear cause);

    // Steps of the per-block routine.
    void finishPendingReconnection (int numSamples);
    void followHostTransport();
    void recordLatestNoteOn (const juce::MidiBuffer& midi);
    void forwardMidiToClient (const juce::MidiBuffer& midi);
    // Writes slot `slot` into its tree child without an undo step. Under mainLock.
    void syncAssignmentChild (int slot);
    bool undoOrRedo (bool backwards);
    bool slotsFromUndo = false;   // an undo or redo wrote the assignment tree; under mainLock
    void applyPendingPreset();
    // loadAssignments without telling the host; callers may hold mainLock.
    void replaceAssignments (const juce::XmlElement& root, bool undoable);
    void followChainEdits();
    // Readers that change nothing else still bring the slots up to date.
    void followChainEditsBeforeReading() const { const_cast<LumivaneAudioProcessor*> (this)->followChainEdits(); }

    // After a load, hosts are told (a few times, a second apart) that the
    // assignable parameters' names changed, and bound values are applied
    // again. Loads during a refresh restart it instead of queueing more.
    class NameRefreshJob;
    void postNameRefresh();
    // Passes each bound parameter's value to its target.
    void applyBoundValues();
    void refreshAssignableParameterNames (juce::ThreadPoolJob& job);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumivaneAudioProcessor)
};
