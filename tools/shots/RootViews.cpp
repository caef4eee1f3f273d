/*
 * Builds the editor's root over a real processor whose roaming, link and socket folders all sit in
 * a fresh temporary folder, then advances it a set number of ticks by calling its timer callback
 * by hand. The constructor creates the folder and the processor, optionally selects MIDI output,
 * builds the root with two backdrop random sources seeded from seed and seed + 1, stops the root's
 * timer, prepares the processor and runs the ticks. The destructor undoes this in reverse and
 * deletes the folder.
 */
#include "RootViews.h"

#include "ShotRegistry.h"

namespace
{
    constexpr int chainOutput = LumivaneAudioProcessor::midiOutputDestination;
    constexpr int noOutput = LumivaneAudioProcessor::noDestination;

    // Every file path the processor is given points under folder, so a view reads and writes only
    // inside its own scratch folder.
    LumivaneAudioProcessor::Environment scratchEnvironment (const juce::File& folder)
    {
        LumivaneAudioProcessor::Environment environment;
        environment.roamingFolder = folder.getChildFile ("roaming");
        environment.linkFolders.linkFolder = folder.getChildFile ("link");
        environment.linkFolders.socketFolder = folder.getChildFile ("sockets");
        // Nothing listens there: the version check fails at once, offline.
        environment.versionServiceAddress = "http://127.0.0.1:1";
        return environment;
    }
}

// getNonexistentChildFile picks a name not yet taken in the temp directory, so views built one
// after another never share a folder.
RootView::RootView (const Setup& setup)
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("lumivane-shots-", "", false))
{
    folder.createDirectory();
    processor = std::make_unique<LumivaneAudioProcessor> (scratchEnvironment (folder));
    if (setup.destination == LumivaneAudioProcessor::midiOutputDestination)
        processor->selectMidiOutput (false);

    root = std::make_unique<ResizableComponent> (*processor, processor->parameterState, processor->undoManager,
                                                 processor->clientLink, processor->manager,
                                                 std::make_unique<SeededBackdropRandom> (setup.seed),
                                                 std::make_unique<SeededBackdropRandom> (setup.seed + 1));
    // The view is driven here, tick by tick, never by the clock.
    root->stopTimer();
    addAndMakeVisible (*root);
    // The holder takes the root's own size, so a snapshot of the holder covers exactly the root.
    setSize (root->getWidth(), root->getHeight());

    // Prepared before the ticks, so every tick runs against a processor that already has a sample
    // rate and block size.
    processor->prepareToPlay (48000.0, 512);
    for (int i = 0; i < setup.ticks; ++i)
        root->timerCallback();
}

RootView::~RootView()
{
    // The root was built from the processor and its members, so it goes first; the folder is
    // deleted last, once nothing can still use it.
    root.reset();
    processor.reset();
    folder.deleteRecursively();
}

void registerRootViews (ShotRegistry& registry)
{
    registry.add ("root.start", "The start page over the backdrop, bottom bar, title and logo after 300 ticks (12 s)",
                  [] { return std::make_unique<RootView> (RootView::Setup { noOutput, 300, 1 }); });
    registry.add ("root.start.later", "The same after 2400 ticks (98 s): more strips, a second far picture",
                  [] { return std::make_unique<RootView> (RootView::Setup { noOutput, 2400, 1 }); });
    registry.add ("root.home", "The main page in MIDI-chain mode over the backdrop after 300 ticks; strips in front too",
                  [] { return std::make_unique<RootView> (RootView::Setup { chainOutput, 300, 7 }); });
}
