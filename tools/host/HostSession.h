#pragma once

// A small VST3 host: loads a plug-in bundle, plays it for a number of bars
// against a simulated transport and collects the MIDI it produces.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct HostParameterChange
{
    int index = 0;          // host parameter index
    float value = 0.0f;     // normalised 0..1
    int64_t sample = 0;     // applied at the start of the block containing it
};

struct HostOptions
{
    juce::String pluginPath;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double bars = 4.0;

    // Transport: playing from position 0 unless startStopped; then play is
    // pressed at playAtSample (never when negative).
    bool startStopped = false;
    int64_t playAtSample = -1;

    juce::File stateIn;     // raw plug-in state chunk to restore before playing
    juce::File stateOut;    // raw plug-in state chunk saved after playing
    juce::File midiIn;      // Standard MIDI File fed as input
    juce::File midiOut;     // produced events written as a Standard MIDI File

    std::vector<HostParameterChange> parameterChanges;

    // Behave as a host that answers every report of a changed plug-in state
    // by getting the state and setting it again. Blocks then come in real
    // time, with the host's message loop running between them, and the
    // loop runs for settleMs after the last one.
    bool reloadOnReport = false;
    int settleMs = 1500;
};

struct HostedEvent
{
    int64_t sample = 0;
    juce::MidiMessage message;
};

class HostSession
{
public:
    HostSession();
    ~HostSession();

    // Loads the bundle; on failure returns false and sets the error text.
    bool load (const juce::String& pluginPath, double sampleRate, int blockSize, juce::String& error);

    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    // Identity lines: name, vendor, category, buses, first parameter names.
    juce::StringArray describe (int maxParameters = 40) const;

    bool restoreState (const juce::MemoryBlock& rawChunk);
    juce::MemoryBlock saveState();

    // Reports that the plug-in's state changed (VST3 setDirty, which the
    // plug-in sends with its restart request), counted from loading; with
    // reloading on, each one is answered by a reload.
    void setReloadOnReport (bool shouldReload) noexcept { reloadOnReport = shouldReload; }
    int getStateReports() const noexcept { return stateReports.load(); }
    int getReloads() const noexcept { return reloads; }

    // Runs the message loop, answering reports, until the high-resolution
    // millisecond counter reaches untilMs.
    void runMessageLoop (double untilMs);

    // Answers reports that come after the host stopped running its loop (the
    // plug-in's own message thread sends them once its editor is closed)
    // until none has come for quietMs, or maxMs have passed.
    void answerLateReports (double quietMs, double maxMs);

    // Plays the session and returns every produced MIDI event with its
    // absolute sample time.
    std::vector<HostedEvent> play (const HostOptions& options, const juce::MidiMessageSequence& input);

    // Plays in real time on a thread of its own, as a host's audio device
    // does, with the transport of `options` (no input, no automation),
    // until stopPlaying, which returns what was produced. The caller has
    // prepared the plug-in and runs the message loop meanwhile.
    void startPlaying (const HostOptions& options);
    std::vector<HostedEvent> stopPlaying();

    static juce::MidiMessageSequence readMidiFile (const juce::File& file, double sampleRate, bool& ok);
    static bool writeMidiFile (const juce::File& file, const std::vector<HostedEvent>& events,
                               double sampleRate, double bpm, int num, int den);

    static juce::String formatEvent (const HostedEvent& event);

private:
    struct ReportListener : juce::AudioProcessorListener
    {
        explicit ReportListener (HostSession& s) : session (s) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

        HostSession& session;
    };

    void reload();
    bool answerPendingReport();

    struct RealTimePlayer;
    std::unique_ptr<RealTimePlayer> player;

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    ReportListener reportListener { *this };
    bool reloadOnReport = false;
    // Once the editor is closed, JUCE's VST3 wrapper runs the plug-in's
    // message loop on a thread of its own, and reports arrive from there.
    std::atomic<int> stateReports { 0 };
    int reloads = 0;
    std::atomic<int> pendingReloads { 0 };
};
