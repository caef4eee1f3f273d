#pragma once

// Local stream sockets that stand in for named pipes. Every socket lives in
// one private per-user folder; nothing outside it is ever connected to,
// listed or removed, and every peer must run as the same user.

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace platform
{
    // $XDG_RUNTIME_DIR/brisvalesound when that variable is set, absolute and
    // names a folder of this user's, else /tmp/brisvalesound-<uid>.
    // Not created.
    juce::File getDefaultSocketFolder();

    // Creates the folder (0700) when missing, then checks it is private
    // (see isPrivateFolder). False means links are off.
    bool prepareSocketFolder (const juce::File& folder);

    // A plain file name whose full path fits a socket address.
    bool isUsableSocketName (const juce::File& folder, const std::string& name);

    // Names in the folder that begin with the prefix and are sockets owned
    // by this user, sorted. Empty when the folder is not private.
    std::vector<std::string> listSockets (const juce::File& folder, const std::string& prefix);

    // Connects to a socket of this user in the private folder and checks the
    // listener runs as this user. Returns a non-blocking descriptor or -1.
    // A negative timeout waits up to two seconds for a busy listener.
    int connectToSocket (const juce::File& folder, const std::string& name, int timeoutMs);

    // Binds and listens on a new socket in the private folder (for peers).
    // Returns a non-blocking descriptor or -1 (also when the name is taken).
    int listenOnSocket (const juce::File& folder, const std::string& name);

    // Accepts one pending connection from a process of this user. Returns a
    // non-blocking descriptor, or -1 when none is pending or the peer is
    // another user (that connection is closed).
    int acceptFromSocket (int listenFd);

    // True when the process at the other end runs as this user.
    bool peerIsSameUser (int fd);

    // Connects and closes at once. A socket file of ours in the private
    // folder that nobody listens on any more is removed.
    void closeStaleSocket (const juce::File& folder, const std::string& name);

    void closeDescriptor (int fd) noexcept;
}
