#pragma once

// The registry and lock files shared by every sibling product and every
// instance of this plug-in, and the rules for the pipe names they list.
//
// Sibling products keep one registry line per pipe ("name time"); a
// controller that has claimed a pipe keeps its name as a line of the lock
// file. Each read-modify-write of a file runs under an exclusive lock on a
// side file, and each rewrite replaces the whole file at once, so
// instances never lose each other's lines nor see a half-written file.

#include "engine/ProductType.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ParsedPipeName
{
    int productIndex = 0;       // 1 Glasstide, 2 Fernhollow (productTypeFor)
    int clientId = 0;
    int linkVersion = 0;
    juce::int64 pipeTime = 0;

    bool operator== (const ParsedPipeName&) const noexcept = default;
};

class LinkFiles
{
public:
    static constexpr const char* makerToken = "brisvalesound";
    static constexpr const char* glasstideToken = "glasstide";
    static constexpr const char* fernhollowToken = "fernhollow";

    // A pipe name's product index, by token, and the product it names
    // (None for any other index).
    static constexpr int glasstideIndex = 1;
    static constexpr int fernhollowIndex = 2;
    static constexpr ProductType productTypeFor (int productIndex) noexcept
    {
        if (productIndex == glasstideIndex)
            return ProductType::Glasstide;
        return productIndex == fernhollowIndex ? ProductType::Fernhollow : ProductType::None;
    }
    static constexpr const char* makerFolderName = "BrisvaleSound";
    static constexpr const char* productFolderName = "Lumivane";
    static constexpr const char* registryFileName = ".connections.registry";
    static constexpr const char* lockFileName = ".connections.lock";

    // A registry line is fresh while younger than this.
    static constexpr juce::int64 registryFreshnessMs = 180000;

    // How long an operation waits for another process's file lock.
    static constexpr int fileLockTimeoutMs = 2000;

    // The folder that holds the files; an empty path means the default
    // per-user folder (roaming data folder, then maker and product).
    explicit LinkFiles (const juce::File& folder = {});

    // The default folder, empty when the user's data folder is unknown
    // (then nothing is ever read or written).
    static juce::File getDefaultFolder();

    const juce::File& getFolder() const noexcept { return folder; }

    // While set, every operation does nothing and reads nothing.
    void setShuttingDown (bool isShuttingDown) noexcept { shuttingDown = isShuttingDown; }

    // The named file, with its folders and an empty file created when
    // missing; the empty path while shutting down or without a folder.
    juce::File getLinkFile (const juce::String& fileName) const;

    // Replaces the file's contents with the lines joined by CR LF.
    bool rewriteLinkFile (const juce::File& file, const std::vector<std::string>& lines) const;

    void addLockEntry (const std::string& line) const;
    void removeLockEntry (const std::string& line) const;

    // The lock file's lines that name one of the listed pipes; every other
    // line is removed from the file.
    std::vector<std::string> readLockEntries (const std::vector<std::string>& listedPipes) const;

    // (pipe name, time) for every registry line naming a listed pipe; other
    // lines, and lines with fewer than two pieces, are removed from the file.
    std::vector<std::pair<std::string, juce::int64>> readRegistry (const std::vector<std::string>& listedPipes) const;

    // The side file whose lock guards a link file's read-modify-write.
    // Sibling processes that write the registry take the same lock.
    static juce::File getGuardFile (const juce::File& file);

    // Splits at "\n", "\r\n" or "\r"; empty lines are kept, a final line
    // end gives a last empty line, an empty text gives no lines.
    static std::vector<std::string> splitLines (const std::string& text);

    // Joins with CR LF, with no line end after the last line.
    static std::string joinLines (const std::vector<std::string>& lines);

    // Splits at spaces, tabs, CR and LF, keeping empty pieces.
    static std::vector<std::string> splitRegistryLine (const std::string& line);

    // Optional sign and leading digits as a 64-bit integer; no digits reads
    // 0, and so does a value beyond the 64-bit range.
    static juce::int64 readTime (const std::string& text);

    // now - time below the freshness limit; a time in the future is fresh.
    static bool isFresh (juce::int64 nowMs, juce::int64 timeMs) noexcept;

    // Product, client id, link version and time stamp of a pipe name, or
    // nothing when the name does not follow the rules (ids and versions
    // beyond 32 bits and time stamps beyond 64 bits included).
    static std::optional<ParsedPipeName> parsePipeName (const std::string& name);

private:
    static bool existsAsFile (const juce::File& file);
    static std::vector<std::string> readLines (const juce::File& file);

    juce::File folder;
    std::atomic<bool> shuttingDown { false };
};
