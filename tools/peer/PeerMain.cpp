// Stands in for a sibling client product: creates its link socket and
// registry line, answers the plug-in, and prints every frame it receives.
// Runs until its standard input closes.

#include "TestClientPeer.h"

#include "LinkFiles.h"
#include "platform/LocalSockets.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    void usage()
    {
        std::cout << "lumivane-test-peer [--product glasstide|fernhollow] [--id N] [--version N]\n"
                     "                   [--socket-folder DIR] [--link-folder DIR]\n"
                     "                   [--no-ack] [--ack-delay MS] [--no-presence]\n"
                     "Defaults: the per-user socket and link folders, glasstide, id 42, version 2.\n";
    }

    // Maps frame kinds 0 to 6 to names in this order; any other value prints "?".
    const char* kindName (int kind)
    {
        static const char* names[] = { "Hello", "Ack", "Goodbye", "Presence", "Ping", "PingReply", "Data" };
        return kind >= 0 && kind <= 6 ? names[kind] : "?";
    }
}

// Parses flags over the defaults, configures and starts the peer, then prints new events until
// standard input reaches end of file.
int main (int argc, char** argv)
{
    TestClientPeer::Options options;
    options.socketFolder = platform::getDefaultSocketFolder();
    options.linkFolder = LinkFiles::getDefaultFolder();
    options.timeStamp = juce::Time::currentTimeMillis();
    bool answer = true, presence = true;
    int ackDelay = 0;

    for (int i = 1; i < argc; ++i)
    {
        juce::String arg (argv[i]);
        // Consumes the following argument when there is one; a trailing flag gets an empty string,
        // so numeric flags then read 0.
        auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };

        // Folder flags resolve relative paths against the working directory; an unknown flag
        // prints usage and exits with 2, and --help exits with 0.
        if (arg == "--product")             options.productToken = next();
        else if (arg == "--id")             options.clientId = next().getIntValue();
        else if (arg == "--version")        options.linkVersion = next().getIntValue();
        else if (arg == "--socket-folder")  options.socketFolder = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--link-folder")    options.linkFolder = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--no-ack")         answer = false;
        else if (arg == "--ack-delay")      ackDelay = next().getIntValue();
        else if (arg == "--no-presence")    presence = false;
        else { usage(); return arg == "--help" ? 0 : 2; }
    }

    TestClientPeer peer (options);
    peer.setAnswerHello (answer);
    peer.setAckDelayMs (ackDelay);
    peer.setSendPresence (presence);

    if (! peer.start())
    {
        std::cerr << "cannot create the link socket in " << options.socketFolder.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "listening as " << peer.getPipeName() << std::endl;

    std::atomic<bool> inputClosed { false };
    // Standard input is drained on its own thread so the main loop can keep polling; end of input
    // or a read error ends it and sets the flag.
    std::thread input ([&]
    {
        std::string line;
        while (std::getline (std::cin, line)) {}
        inputClosed = true;
    });

    // Count of events already printed; getEvents returns the whole list each time, so only the
    // entries past this index are new.
    size_t shown = 0;

    while (! inputClosed)
    {
        // The bounded wait makes the loop recheck inputClosed even when the peer receives nothing.
        peer.waitUntil ([&] { return peer.getEvents().size() > shown; }, 250);
        auto events = peer.getEvents();

        for (; shown < events.size(); ++shown)
        {
            auto& e = events[shown];

            if (e.kind == TestClientPeer::Event::accepted)      std::cout << "connection " << e.connection << " accepted\n";
            if (e.kind == TestClientPeer::Event::ended)         std::cout << "connection " << e.connection << " ended\n";
            if (e.kind == TestClientPeer::Event::protocolError) std::cout << "connection " << e.connection << " sent a bad header\n";
            // A frame prints its kind when it parsed and "unreadable" otherwise, followed by the
            // message type when a message is present.
            if (e.kind == TestClientPeer::Event::frame)
                std::cout << "frame " << (e.parsed ? kindName (e.parsed->frameKind) : "unreadable")
                          << (e.message ? " message type " + std::to_string (e.message->type) : std::string())
                          << "\n";
        }

        std::cout.flush();
    }

    // The reader thread has already finished by the time the loop exits, so the join returns at
    // once, before the peer is stopped.
    input.join();
    peer.stop();
    return 0;
}
