/*
 * Keeps the per-user settings document, with an in-memory copy for when no file can be used.
 * getRoamingFolder picks the base folder, getFolder creates the private product folder inside it,
 * and getFile and getLockFile name the two files there. loadOrCreate hands out a fresh copy of the
 * document on every call, and each reader or writer (playback defaults, window scale) loads that
 * copy, edits whole children and passes the whole document to save. memoryDocument, guarded by
 * memoryLock, is the only state kept between calls.
 */
#include "UserSettingsFile.h"

#include "EngineRecords.h"
#include "engine/ApproximatelyEqual.h"
#include "XmlText.h"
#include "platform/PlatformFiles.h"

#include <cfloat>
#include <cmath>

namespace
{
    // How long, in milliseconds, loadOrCreate and save wait for the lock file that every instance
    // shares.
    constexpr int fileLockTimeoutMs = 2000;
    // The sibling that keeps the bytes of a file that did not parse, as ".config.user.unreadable",
    // before defaults take its place.
    constexpr const char* unreadableCopySuffix = ".unreadable";
    // Every instance names the same ".config.user.lock", so the lock serialises their saves and
    // the recovery in loadOrCreate.
    constexpr const char* lockFileSuffix = ".lock";

    // Ours is a few hundred bytes; a larger file is left alone as unreadable.
    constexpr size_t maxSettingsFileBytes = 1024 * 1024;

    std::unique_ptr<juce::XmlElement> parseDocument (const std::string& text)
    {
        // Null when the text is not XML; any root element is accepted, so callers look only at
        // children.
        return XmlText::parse (text);
    }

    bool readSettingsBytes (const juce::File& file, std::string& contents)
    {
        // Fails for a missing file and, per the limit, for one above maxSettingsFileBytes;
        // isUnreadable builds on this.
        return platform::readFileBytes (file, contents, maxSettingsFileBytes);
    }

    bool isBlank (const std::string& text)
    {
        // True for empty text too, so a zero-byte file gets defaults without a copy kept aside.
        return text.find_first_not_of (" \t\r\n") == std::string::npos;
    }

    // Present but not readable by us: left alone, never replaced.
    bool isUnreadable (const juce::File& file)
    {
        // Reads the whole file only to learn whether it can be read; a missing file is not
        // unreadable, so it may still be created.
        std::string ignored;
        return file.exists() && ! readSettingsBytes (file, ignored);
    }

    std::optional<int> readNoteOrController (const juce::XmlElement& element)
    {
        // A negative value, such as the -1 written for an unset note, reads back as nothing.
        const auto value = intFromText (element.getStringAttribute (UserSettingsFile::valueAttribute));
        if (value < 0)
            return std::nullopt;
        // Values above 127 are clamped, so a stored 200 reads as 127.
        return juce::jmin (value, 127);
    }

    void replaceChild (juce::XmlElement& document, const char* key, const juce::String& value)
    {
        // Removes every child with the tag, not just the first, so the key ends up with exactly
        // one element, appended last.
        document.deleteAllChildElementsWithTagName (key);
        document.createNewChildElement (key)->setAttribute (UserSettingsFile::valueAttribute, value);
    }

    // An unset optional becomes -1, which readNoteOrController turns back into nothing.
    juce::String text (std::optional<int> value) { return juce::String (value.value_or (-1)); }
    juce::String text (bool value) { return value ? "1" : "0"; }
}

UserSettingsFile::UserSettingsFile() = default;

UserSettingsFile::UserSettingsFile (const juce::File& roamingFolder)
    : roamingOverride (roamingFolder)
{
}

juce::File UserSettingsFile::getRoamingFolder() const
{
    // An override wins even when it is an empty File, and that case leaves getFolder empty.
    return roamingOverride ? *roamingOverride : platform::getRoamingDataFolder();
}

juce::File UserSettingsFile::getFolder() const
{
    const auto roaming = getRoamingFolder();
    if (roaming == juce::File())
        return {};

    const auto folder = roaming.getChildFile (makerFolderName).getChildFile (productFolderName);
    // On failure to create the folder every path built from it is empty too, so getFile,
    // getLockFile and getPresetFolder fail together; each call tries again.
    return platform::createPrivateFolder (folder) ? folder : juce::File();
}

juce::File UserSettingsFile::getFile() const
{
    const auto folder = getFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (settingsFileName);
}

juce::File UserSettingsFile::getLockFile() const
{
    const auto folder = getFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (juce::String (settingsFileName) + lockFileSuffix);
}

std::unique_ptr<juce::XmlElement> UserSettingsFile::makeDefaultDocument() const
{
    // Only the root and its version; with every key absent the readers return their defaults.
    auto document = std::make_unique<juce::XmlElement> (rootTag);
    document->setAttribute (versionAttribute, versionText);
    return document;
}

bool UserSettingsFile::writeDocument (const juce::File& file, const juce::XmlElement& document)
{
    // The framework's default text form: declaration, 60 columns, CR LF.
    return platform::replaceFileContents (file, document.toString().toStdString());
}

std::unique_ptr<juce::XmlElement> UserSettingsFile::loadOrCreate()
{
    const auto file = getFile();

    // A present file that cannot be read goes straight to the in-memory document and is never
    // touched.
    if (file != juce::File() && ! isUnreadable (file))
    {
        std::string contents;
        // First try without the lock, the usual case.
        if (readSettingsBytes (file, contents))
            if (auto document = parseDocument (contents))
                return document;

        // Missing, empty or damaged: look again under the lock, so a save
        // from another instance is never replaced by defaults.
        const platform::ExclusiveFileLock lock (getLockFile(), fileLockTimeoutMs);
        // Read again under the lock: another instance may have saved a good file since the first
        // read.
        const bool present = readSettingsBytes (file, contents);

        if (present)
            if (auto document = parseDocument (contents))
                return document;

        // A copy is needed only when there were non-blank bytes; if writing the copy fails, the
        // damaged file stays and the in-memory document is used.
        const bool keptAside = ! present || isBlank (contents)
                            || platform::replaceFileContents (file.getSiblingFile (file.getFileName() + unreadableCopySuffix), contents);

        // Checked again so a file that exists but could not be read in the second read is not
        // overwritten.
        if (keptAside && ! isUnreadable (file))
        {
            auto document = makeDefaultDocument();
            // The defaults are returned whether or not this write succeeds.
            writeDocument (file, *document);
            return document;
        }
    }

    // Used when there is no folder, the file is unreadable or recovery stopped; created on first
    // need and handed out as a copy, so edits reach it only through save.
    const juce::ScopedLock sl (memoryLock);
    if (memoryDocument == nullptr)
        memoryDocument = makeDefaultDocument();
    return std::make_unique<juce::XmlElement> (*memoryDocument);
}

bool UserSettingsFile::save (const juce::XmlElement* document)
{
    if (document == nullptr)
        return false;

    const auto file = getFile();

    // Without a usable file the document becomes the in-memory one: false tells the caller nothing
    // was written, yet later loads return it.
    if (file == juce::File() || isUnreadable (file))
    {
        const juce::ScopedLock sl (memoryLock);
        memoryDocument = std::make_unique<juce::XmlElement> (*document);
        return false;
    }

    const platform::ExclusiveFileLock lock (getLockFile(), fileLockTimeoutMs);
    return writeDocument (file, *document);
}

UserSettingsFile::PlaybackDefaults UserSettingsFile::readPlaybackDefaults()
{
    // Keys missing from the document leave the NoteControl defaults as they are.
    PlaybackDefaults defaults;
    const auto document = loadOrCreate();
    if (document == nullptr)
        return defaults;

    auto& nc = defaults.noteControl;

    if (auto* e = document->getChildByName (midiControlActive))
        nc.active = e->getBoolAttribute (valueAttribute, false);
    if (auto* e = document->getChildByName (midiControlStart))
        nc.startNote = readNoteOrController (*e);
    if (auto* e = document->getChildByName (midiControlStop))
        nc.stopNote = readNoteOrController (*e);
    if (auto* e = document->getChildByName (midiControlLatching))
        nc.hold = e->getBoolAttribute (valueAttribute, false);
    if (auto* e = document->getChildByName (midiControlCC))
        nc.ccNumber = readNoteOrController (*e);
    if (auto* e = document->getChildByName (midiControlPauseOnStop))
        nc.pauseOnStop = e->getBoolAttribute (valueAttribute, false);

    if (auto* e = document->getChildByName (transportSyncing))
    {
        const auto syncing = intFromText (e->getStringAttribute (valueAttribute));
        // Only 0, 1 or 2 is taken; a stored 5 leaves playbackSyncing empty, so applyToManager
        // keeps the manager's own value.
        if (syncing >= 0 && syncing <= 2)
            defaults.playbackSyncing = syncing;
    }

    return defaults;
}

bool UserSettingsFile::writePlaybackDefaults (const NoteControl& nc, int playbackSyncing)
{
    auto document = loadOrCreate();
    if (document == nullptr)
        return false;

    // Each key is removed and appended again, so these keys end up after any others, in this
    // order.
    replaceChild (*document, transportSyncing, juce::String (playbackSyncing));
    replaceChild (*document, midiControlActive, text (nc.active));
    replaceChild (*document, midiControlStart, text (nc.startNote));
    replaceChild (*document, midiControlStop, text (nc.stopNote));
    replaceChild (*document, midiControlLatching, text (nc.hold));
    replaceChild (*document, midiControlCC, text (nc.ccNumber));
    replaceChild (*document, midiControlPauseOnStop, text (nc.pauseOnStop));
    return save (document.get());
}

bool UserSettingsFile::clearPlaybackDefaults()
{
    auto document = loadOrCreate();
    if (document == nullptr)
        return false;

    // Other children, such as windowSize, stay.
    for (auto* key : { transportSyncing, midiControlActive, midiControlStart, midiControlStop,
                       midiControlLatching, midiControlCC, midiControlPauseOnStop })
        document->deleteAllChildElementsWithTagName (key);
    return save (document.get());
}

double UserSettingsFile::limitWindowScale (double scale) noexcept
{
    // NaN, infinities, zero and negatives give 1.0, not the minimum: -1 gives 1.0, 0.25 gives 0.5,
    // 3.0 gives 2.0.
    if (! std::isfinite (scale) || scale <= 0.0)
        return 1.0;
    return juce::jlimit (minWindowScale, maxWindowScale, scale);
}

double UserSettingsFile::readWindowScale()
{
    const auto document = loadOrCreate();
    const auto* element = document != nullptr ? document->getChildByName (windowSize) : nullptr;
    if (element == nullptr)
        return 1.0;
    // A missing attribute reads as 0.0 and so becomes 1.0.
    return limitWindowScale (element->getDoubleAttribute (valueAttribute, 0.0));
}

bool UserSettingsFile::setWindowScale (double& windowScale, double newScale)
{
    const auto old = windowScale;
    // The caller's value is updated even when nothing is written.
    windowScale = limitWindowScale (newScale);

    // Compares clamped values: asking for 2.5 while at 2.0 writes nothing and returns false.
    if (approximatelyEqual (old, windowScale))
        return false;

    auto document = loadOrCreate();
    if (document == nullptr)
        return false;

    document->deleteAllChildElementsWithTagName (windowSize);
    document->createNewChildElement (windowSize)->setAttribute (valueAttribute, windowScale);
    return save (document.get());
}
