// lumivane-host: plays a VST3 plug-in headless and prints the MIDI it makes.

#include "HostEditorShot.h"
#include "HostSession.h"

#include <iostream>

namespace juce
{
    // Defined by juce_events for every platform's message loop.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Prints the option list to stdout. It runs for --help, which exits 0, and for an unknown
    // option or a missing plug-in path, which exit 2.
    void usage()
    {
        std::cout <<
R"(usage: lumivane-host PLUGIN.vst3 [options]
  --info                 print the identity and exit
  --bars N               bars to play (default 4)
  --bpm X                tempo (default 120)
  --sig N/D              time signature (default 4/4)
  --rate HZ              sample rate (default 48000)
  --block N              block size (default 512)
  --start-stopped        the transport starts stopped
  --play-at SAMPLE       press play at this sample (with --start-stopped)
  --state-in FILE        restore this plug-in state before playing: a raw
                         state chunk, or a readable XML document that is
                         wrapped as the plug-in expects
  --state-out FILE       save the plug-in state chunk after playing
  --midi-in FILE.mid     feed this Standard MIDI File as input
  --midi-out FILE.mid    write the produced events as a Standard MIDI File
  --param I=V@SAMPLE     set host parameter I to normalised V at SAMPLE
  --quiet                print only the events
  --reload-on-report     answer every report that the plug-in's state changed
                         by getting and setting its state, as some hosts do;
                         plays in real time with the message loop running
                         between blocks and after them until no report has
                         come for 0.8 s (at most 5 s), then prints
                         "state reports: N" and "reloads: N" (from loading);
                         with --editor-shot it plays in real time on an audio
                         thread of its own while the editor is open
  --names-after-state    print the parameter names again after --state-in,
                         as "after parameter I: NAME"
  --editor-shot FILE.png open the editor in a window (after --state-in), save
                         what it shows as PNG and exit; needs an X display
                         with a window manager (tools/host/window-session.sh)
  --scale S              with --editor-shot: resize the window to S times the
                         size it opened at
  --resize WxH           with --editor-shot: then resize the window to W x H,
                         as a host does through the plug-in's view; given
                         more than once, the sizes follow 100 ms apart
  --click X,Y            with --editor-shot: then left-click there as a user
                         does (X Test extension), X,Y in the editor's design
                         size of 784 x 580, scaled to the window's size;
                         given more than once, the clicks follow 1 s apart
                         and the shot is taken 1.5 s after the last one
)";
    }

    // Parses "I=V@SAMPLE". For example, "3=0.25@96000" gives index 3, value 0.25 and sample 96000;
    // "3=0.25" without '@' gives sample 0, so the change applies from the first block.
    bool parseParam (const juce::String& text, HostParameterChange& change)
    {
        const auto eq = text.indexOfChar ('=');
        // indexOfChar gives -1 when there is no '=' and 0 when nothing comes before it; both are
        // rejected.
        if (eq <= 0)
            return false;
        const auto at = text.indexOfChar ('@');
        change.index = text.substring (0, eq).getIntValue();
        // The value runs up to '@', or to the end of the text when there is none.
        change.value = text.substring (eq + 1, at < 0 ? text.length() : at).getFloatValue();
        // Read as a 64-bit integer, like the host's sample positions.
        change.sample = at < 0 ? 0 : text.substring (at + 1).getLargeIntValue();
        return true;
    }
}

// Exit codes: 0 on success, 2 for a bad command line, 1 when loading, reading, playing or writing
// fails. The window system is checked first; then the arguments are parsed and checked, and the
// plug-in is loaded and described. An optional state restore follows, then either an editor shot
// or an offline play. After that come late reports, the event listing, and the MIDI and state
// files.
int main (int argc, char** argv)
{
    // JUCE reads the window manager's atoms once, when it first opens the
    // display, so an editor window waits for the manager before JUCE starts.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--editor-shot" && ! waitForWindowSystem())
            return 1;

    // Declared before the session, so the session and plug-in are destroyed before JUCE shuts
    // down.
    juce::ScopedJuceInitialiser_GUI juceInit;

    HostOptions options;
    EditorShotOptions shot;
    bool infoOnly = false, quiet = false, namesAfterState = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Advances i to consume the option's argument. When the option comes last, it returns an
        // empty string, which reads as 0; for example, "--bpm" last gives 0 bpm, which the check
        // below rejects.
        auto next = [&]() -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };

        // Help exits before anything is loaded, whatever else was given.
        if (arg == "--help" || arg == "-h") { usage(); return 0; }
        else if (arg == "--info") infoOnly = true;
        else if (arg == "--quiet") quiet = true;
        else if (arg == "--names-after-state") namesAfterState = true;
        else if (arg == "--reload-on-report") options.reloadOnReport = true;
        else if (arg == "--bars") options.bars = next().getDoubleValue();
        else if (arg == "--bpm") options.bpm = next().getDoubleValue();
        else if (arg == "--rate") options.sampleRate = next().getDoubleValue();
        else if (arg == "--block") options.blockSize = next().getIntValue();
        else if (arg == "--sig")
        {
            const auto sig = next();
            // "3/4" gives 3 and 4. With no '/', the numerator takes the whole text and the
            // denominator is empty, so it reads 0 and is rejected below.
            options.timeSigNumerator = sig.upToFirstOccurrenceOf ("/", false, false).getIntValue();
            options.timeSigDenominator = sig.fromFirstOccurrenceOf ("/", false, false).getIntValue();
        }
        else if (arg == "--start-stopped") options.startStopped = true;
        else if (arg == "--play-at") options.playAtSample = next().getLargeIntValue();
        else if (arg == "--state-in") options.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--state-out") options.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--midi-in") options.midiIn = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--midi-out") options.midiOut = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--editor-shot") shot.file = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--scale") shot.scale = next().getDoubleValue();
        else if (arg == "--resize")
        {
            const auto size = next();
            // "800x600" splits into "800" and "600"; with no 'x', the height part is empty.
            const auto w = size.upToFirstOccurrenceOf ("x", false, false), h = size.fromFirstOccurrenceOf ("x", false, false);
            // Only digits are allowed, so "-5" and "80.5" fail. An empty part passes containsOnly
            // but reads 0 and fails the greater-than-zero test.
            if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.getIntValue() <= 0 || h.getIntValue() <= 0)
            {
                std::cerr << "bad --resize " << size << "\n";
                return 2;
            }
            // Kept in command-line order; the editor shot applies the sizes in that order.
            shot.resizes.push_back ({ w.getIntValue(), h.getIntValue() });
        }
        else if (arg == "--click")
        {
            const auto point = next();
            const auto x = point.upToFirstOccurrenceOf (",", false, false), y = point.fromFirstOccurrenceOf (",", false, false);
            // Digits and dots only, so negative points are refused. Emptiness is tested separately
            // because containsOnly accepts an empty string. "392,290" is the middle of the 784 x
            // 580 design size.
            if (! x.containsOnly ("0123456789.") || ! y.containsOnly ("0123456789.") || x.isEmpty() || y.isEmpty())
            {
                std::cerr << "bad --click " << point << "\n";
                return 2;
            }
            // Stored in design coordinates; the editor shot scales each point to the window's
            // width when it clicks.
            shot.clicks.push_back ({ x.getFloatValue(), y.getFloatValue() });
        }
        else if (arg == "--param")
        {
            HostParameterChange change;
            // A bad --param exits with code 2 without printing the usage.
            if (! parseParam (next(), change)) { std::cerr << "bad --param\n"; return 2; }
            options.parameterChanges.push_back (change);
        }
        else if (arg.startsWith ("--")) { std::cerr << "unknown option " << arg << "\n"; usage(); return 2; }
        else options.pluginPath = juce::File::getCurrentWorkingDirectory().getChildFile (arg).getFullPathName();
    }

    // The last argument that does not start with "--" is the plug-in path; without one, the usage
    // is printed.
    if (options.pluginPath.isEmpty()) { usage(); return 2; }
    // Clicks happen only in the editor shot. --scale and --resize are not checked here, and
    // without --editor-shot no shot is taken, so they have no effect.
    if (! shot.clicks.empty() && shot.file == juce::File()) { std::cerr << "--click needs --editor-shot\n"; return 2; }

    // Zero bars is accepted and plays nothing; a scale of 0 means the window keeps its opening
    // size.
    if (options.sampleRate <= 0 || options.blockSize <= 0 || options.bpm <= 0 || options.bars < 0
        || options.timeSigNumerator <= 0 || options.timeSigDenominator <= 0 || shot.scale < 0)
    {
        std::cerr << "invalid rate, block size, tempo, bars, time signature or scale\n";
        return 2;
    }

    HostSession session;
    juce::String error;
    if (! session.load (options.pluginPath, options.sampleRate, options.blockSize, error))
    {
        std::cerr << "cannot load plug-in: " << error << "\n";
        return 1;
    }

    // Set before the state is restored, so reports raised by --state-in are handled the same way.
    session.setReloadOnReport (options.reloadOnReport);

    if (! quiet)
        for (auto& line : session.describe())
            std::cout << line << "\n";

    // --info stops after the description; with --quiet as well, it prints nothing.
    if (infoOnly)
        return 0;

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock chunk;
        if (! options.stateIn.loadFileAsData (chunk)) { std::cerr << "cannot read " << options.stateIn.getFullPathName() << "\n"; return 1; }

        // A readable document goes into the framework's binary wrapper.
        if (chunk.toString().trimStart().startsWithChar ('<'))
        {
            // A document that starts with '<' but does not parse is an error rather than being
            // sent raw.
            const auto document = juce::parseXML (chunk.toString());
            if (document == nullptr) { std::cerr << "cannot parse " << options.stateIn.getFullPathName() << "\n"; return 1; }
            // Replaced by JUCE's binary XML wrapper; restoreState then puts that, base64-encoded,
            // into the VST3 container.
            chunk.reset();
            juce::AudioProcessor::copyXmlToBinary (*document, chunk);
        }

        // Keeps only the "parameter I: NAME" lines, so that before and after compare names alone.
        const auto names = [&session]
        {
            juce::StringArray lines;
            for (auto& line : session.describe())
                if (line.startsWith ("parameter "))
                    lines.add (line);
            return lines;
        };

        // Taken before the state goes in: the plug-in may rename its
        // parameters before this thread looks again.
        const auto before = namesAfterState ? names() : juce::StringArray();

        // It fails only without an instance, which the successful load above rules out.
        session.restoreState (chunk);

        // What the host shows once the plug-in has renamed its parameters.
        // The news comes through the message loop, so the loop runs until
        // the names change, or for three seconds when they never do.
        if (namesAfterState)
        {
            auto after = names();
            // The deadline is three seconds on the unsigned millisecond counter.
            const auto end = juce::Time::getMillisecondCounter() + 3000u;
            while (after == before && juce::Time::getMillisecondCounter() < end)
            {
                // Dispatches one pending message at a time, sleeping 2 ms when none is waiting,
                // and rereads the names after each.
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (2);
                after = names();
            }

            // Printed whether or not the names changed before the deadline.
            for (auto& line : after)
                std::cout << "after " << line << "\n";
        }
    }

    std::vector<HostedEvent> events;
    // The editor shot takes the place of the offline play; --midi-in is not read in that path.
    if (shot.file != juce::File())
    {
        // On failure it returns at once, so no events, MIDI file or state are written.
        if (const auto result = takeEditorShot (session, options, shot, events); result != 0)
            return result;
    }
    else
    {
        juce::MidiMessageSequence input;
        if (options.midiIn != juce::File())
        {
            bool ok = false;
            // Timestamps come back in samples at the given rate, as play expects.
            input = HostSession::readMidiFile (options.midiIn, options.sampleRate, ok);
            if (! ok) { std::cerr << "cannot read MIDI file " << options.midiIn.getFullPathName() << "\n"; return 1; }
        }

        // Runs offline block by block; with --reload-on-report, it is paced to real time with the
        // message loop between blocks.
        events = session.play (options, input);
    }

    if (options.reloadOnReport)
    {
        // Reports are gathered for half a second before they are sent.
        session.answerLateReports (800.0, 5000.0);
        // Counted over the whole run, including any reports from --state-in.
        std::cout << "state reports: " << session.getStateReports() << "\n";
        std::cout << "reloads: " << session.getReloads() << "\n";
    }

    // Only the count is hidden by --quiet; the events themselves are always printed.
    if (! quiet)
        std::cout << "events: " << events.size() << "\n";
    for (const auto& e : events)
        std::cout << HostSession::formatEvent (e) << "\n";

    // Written with the same tempo and time signature used to play, so sample times map back to the
    // same beats.
    if (options.midiOut != juce::File()
        && ! HostSession::writeMidiFile (options.midiOut, events, options.sampleRate, options.bpm,
                                         options.timeSigNumerator, options.timeSigDenominator))
    {
        std::cerr << "cannot write " << options.midiOut.getFullPathName() << "\n";
        return 1;
    }

    if (options.stateOut != juce::File())
    {
        // The raw component chunk, unwrapped from JUCE's container; it is empty when the container
        // holds no IComponent.
        const auto chunk = session.saveState();
        // replaceWithData overwrites the whole file, so the saved chunk can be fed back through
        // --state-in.
        if (! options.stateOut.replaceWithData (chunk.getData(), chunk.getSize()))
        {
            std::cerr << "cannot write " << options.stateOut.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
