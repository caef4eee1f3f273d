/*
 * Reads and prunes the registry and lock files that all instances share, and parses the pipe names
 * they list. Every file access goes through getLinkFile first. It returns an empty path while
 * shutting down or when there is no folder, and every later step then does nothing. Lock-file
 * edits and registry pruning take an exclusive lock on a ".flock" sibling, read the lines, and
 * replace the whole file. The parsing helpers never throw: a malformed number, line or name
 * becomes nothing or 0.
 */
#include "LinkFiles.h"

#include "platform/PlatformFiles.h"

#include <algorithm>
#include <limits>

namespace
{
    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    // Digits only (an empty text reads 0), within 0..limit.
    std::optional<juce::int64> readDigits (const std::string& text, juce::int64 limit)
    {
        juce::int64 value = 0;

        for (char c : text)
        {
            if (! isDigit (c))
                return std::nullopt;

            // Rejects before multiplying, so the value never overflows; this is value * 10 + digit
            // > limit rearranged. With limit 2147483647, value 214748364 and digit 8, (2147483647
            // - 8) / 10 is 214748363, so 8 is refused, while digit 7 gives exactly the limit.
            if (value > (limit - (c - '0')) / 10)
                return std::nullopt;

            value = value * 10 + (c - '0');
        }

        return value;
    }

    // Splits at any one of the separator characters and keeps empty pieces: "a__b" split at "_"
    // gives "a", "", "b", and a text ending in a separator gives a last empty piece.
    std::vector<std::string> splitAt (const std::string& text, const char* separators)
    {
        std::vector<std::string> pieces;
        size_t start = 0;

        for (;;)
        {
            auto end = text.find_first_of (separators, start);

            if (end == std::string::npos)
            {
                pieces.push_back (text.substr (start));
                return pieces;
            }

            pieces.push_back (text.substr (start, end - start));
            start = end + 1;
        }
    }
}

// The empty path is replaced once, here, so folder stays empty only when the default folder is
// unknown, and every later call then sees the empty path.
LinkFiles::LinkFiles (const juce::File& f)
    : folder (f == juce::File() ? getDefaultFolder() : f)
{
}

juce::File LinkFiles::getDefaultFolder()
{
    auto roaming = platform::getRoamingDataFolder();

    if (roaming == juce::File())
        return {};

    return roaming.getChildFile (makerFolderName).getChildFile (productFolderName);
}

juce::File LinkFiles::getLinkFile (const juce::String& fileName) const
{
    // The folder is created on each call that gets this far, so a folder deleted between calls is
    // made again; the empty path returned on failure makes the callers below do nothing.
    if (shuttingDown || folder == juce::File() || ! platform::createPrivateFolder (folder))
        return {};

    auto file = folder.getChildFile (fileName);
    // Created empty when missing, so existsAsFile holds for removeLockEntry and readRegistry after
    // this call succeeds.
    platform::createFileIfMissing (file);
    return file;
}

juce::File LinkFiles::getGuardFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".flock");
}

bool LinkFiles::existsAsFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

std::vector<std::string> LinkFiles::readLines (const juce::File& file)
{
    std::string text;

    if (! existsAsFile (file) || ! platform::readFileBytes (file, text))
        return {};

    return splitLines (text);
}

bool LinkFiles::rewriteLinkFile (const juce::File& file, const std::vector<std::string>& lines) const
{
    if (shuttingDown || file == juce::File())
        return false;

    return platform::replaceFileContents (file, joinLines (lines));
}

void LinkFiles::addLockEntry (const std::string& line) const
{
    auto file = getLinkFile (lockFileName);

    if (file == juce::File())
        return;

    platform::ExclusiveFileLock lock (getGuardFile (file), fileLockTimeoutMs);

    // When the guard is not taken within fileLockTimeoutMs, nothing is written and the line is not
    // added.
    if (! lock.isLocked())
        return;

    auto lines = readLines (file);
    // No check for an existing copy: adding the same line twice leaves two lines, and
    // removeLockEntry later drops every copy at once.
    lines.push_back (line);
    rewriteLinkFile (file, lines);
}

void LinkFiles::removeLockEntry (const std::string& line) const
{
    auto file = getLinkFile (lockFileName);

    if (! existsAsFile (file))
        return;

    platform::ExclusiveFileLock lock (getGuardFile (file), fileLockTimeoutMs);

    if (! lock.isLocked())
        return;

    auto lines = readLines (file);
    // Erases every line equal to the given one, empty lines included.
    lines.erase (std::remove (lines.begin(), lines.end(), line), lines.end());
    rewriteLinkFile (file, lines);
}

std::vector<std::string> LinkFiles::readLockEntries (const std::vector<std::string>& listedPipes) const
{
    if (shuttingDown)
        return {};

    auto lines = readLines (getLinkFile (lockFileName));
    std::vector<std::string> kept;

    // This read is not under the guard. Each unlisted line is removed by its own locked
    // read-modify-write, so a different line added meanwhile by another instance is kept.
    // Duplicates of a listed line are all kept.
    for (auto& line : lines)
    {
        if (std::find (listedPipes.begin(), listedPipes.end(), line) != listedPipes.end())
        {
            kept.push_back (line);
        }
        else
        {
            removeLockEntry (line);
        }
    }

    return kept;
}

std::vector<std::pair<std::string, juce::int64>> LinkFiles::readRegistry (const std::vector<std::string>& listedPipes) const
{
    std::vector<std::pair<std::string, juce::int64>> pairs;
    auto file = getLinkFile (registryFileName);

    if (! existsAsFile (file))
        return pairs;

    // Held across the read and the rewrite, so a sibling's refreshed line
    // written in between is never lost.
    platform::ExclusiveFileLock lock (getGuardFile (file), fileLockTimeoutMs);

    std::vector<std::string> kept;
    bool dropped = false;

    for (auto& line : readLines (file))
    {
        auto pieces = splitRegistryLine (line);

        // splitRegistryLine keeps empty pieces, so a line like "name  1234" with two spaces has an
        // empty second piece, and its time reads 0.
        if (pieces.size() < 2
             || std::find (listedPipes.begin(), listedPipes.end(), pieces[0]) == listedPipes.end())
        {
            dropped = true;
            continue;
        }

        pairs.emplace_back (pieces[0], readTime (pieces[1]));
        kept.push_back (line);
    }

    // The file is rewritten only when a line was dropped and the guard was taken; otherwise it is
    // left as found.
    if (dropped && lock.isLocked())
        rewriteLinkFile (file, kept);

    return pairs;
}

std::vector<std::string> LinkFiles::splitLines (const std::string& text)
{
    std::vector<std::string> lines;

    if (text.empty())
        return lines;

    size_t start = 0;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' || text[i] == '\r')
        {
            lines.push_back (text.substr (start, i - start));

            // A CR directly followed by LF is one line end: "a\r\nb\n" gives "a", "b" and a last
            // empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;

            start = i + 1;
        }
    }

    lines.push_back (text.substr (start));
    return lines;
}

std::string LinkFiles::joinLines (const std::vector<std::string>& lines)
{
    std::string text;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            text += "\r\n";

        text += lines[i];
    }

    return text;
}

std::vector<std::string> LinkFiles::splitRegistryLine (const std::string& line)
{
    return splitAt (line, " \t\r\n");
}

juce::int64 LinkFiles::readTime (const std::string& text)
{
    size_t i = 0;
    bool negative = false;

    // The sign is taken once: "-42x" reads -42, and "+" or "x" reads 0, since readDigits gives 0
    // for an empty text.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    size_t end = i;

    while (end < text.size() && isDigit (text[end]))
        ++end;

    auto magnitude = readDigits (text.substr (i, end - i), std::numeric_limits<juce::int64>::max());

    if (! magnitude)
        return 0;

    // The negation stays in range, as the magnitude is at most the int64 maximum.
    return negative ? -*magnitude : *magnitude;
}

bool LinkFiles::isFresh (juce::int64 nowMs, juce::int64 timeMs) noexcept
{
    if (timeMs >= nowMs)
        return true;

    juce::int64 age = 0;

    // This GCC/Clang builtin reports whether now - time overflowed; a time far enough below zero
    // does that and counts as stale. Otherwise, with now 200000 and time 15000, the age 185000 is
    // not below 180000, so the line is stale.
    if (__builtin_sub_overflow (nowMs, timeMs, &age))
        return false;

    return age < registryFreshnessMs;
}

std::optional<ParsedPipeName> LinkFiles::parsePipeName (const std::string& name)
{
    const std::string maker (makerToken);

    // The name must begin with the maker token; a name shorter than the token fails this compare.
    if (name.compare (0, maker.size(), maker) != 0)
        return std::nullopt;

    // The rest must split at underscores into exactly five pieces, and the first piece is never
    // examined. For a rest of "_glasstide_12_2_5000x" the pieces are "", "glasstide", "12", "2"
    // and "5000x".
    auto pieces = splitAt (name.substr (maker.size()), "_");

    if (pieces.size() != 5)
        return std::nullopt;

    ParsedPipeName parsed;

    if (pieces[1] == glasstideToken)
        parsed.productIndex = glasstideIndex;
    else if (pieces[1] == fernhollowToken)
        parsed.productIndex = fernhollowIndex;
    else
        return std::nullopt;

    // An empty id or version piece reads 0, since readDigits accepts an empty text; any non-digit
    // fails the name.
    auto clientId = readDigits (pieces[2], std::numeric_limits<int>::max());
    auto version = readDigits (pieces[3], std::numeric_limits<int>::max());

    auto& stamp = pieces[4];
    size_t digits = 0;

    // Only the stamp's leading digits count, so "5000x" gives time 5000, and a stamp with no
    // leading digit gives 0.
    while (digits < stamp.size() && isDigit (stamp[digits]))
        ++digits;

    auto time = readDigits (stamp.substr (0, digits), std::numeric_limits<juce::int64>::max());

    if (! clientId || ! version || ! time)
        return std::nullopt;

    // The casts are exact: both values were bounded by the int maximum.
    parsed.clientId = (int) *clientId;
    parsed.linkVersion = (int) *version;
    parsed.pipeTime = *time;
    return parsed;
}
