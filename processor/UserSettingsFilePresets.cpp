// The preset files of the user settings folder.

#include "UserSettingsFile.h"
#include "XmlText.h"

#include "platform/PlatformFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace
{
    // The element a document must hold to be imported as a preset; only its presence is checked.
    constexpr const char* presetDataTag = "Data";

    // A save first writes ".<file name>.tmp-XXXXXX" beside the file, and no
    // file name may exceed 255 bytes.
    constexpr int maxPresetFileNameBytes = 255 - 12;

    bool isControlCharacter (juce::juce_wchar c) noexcept
    {
        // C0 controls, DEL and C1 controls, all refused in preset names.
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    }

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
}

juce::Result UserSettingsFile::checkPresetName (const juce::String& name)
{
    // Blank means empty after trimming; a name with leading or trailing blanks passes and is
    // stored as it is.
    if (name.trim().isEmpty())
        return juce::Result::fail ("Please enter a name for the preset.");

    if (name.containsAnyOf ("/\\"))
        return juce::Result::fail ("A preset name cannot contain \"/\" or \"\\\".");

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (isControlCharacter (p.getAndAdvance()))
            return juce::Result::fail ("A preset name cannot contain control characters.");

    // Measured on the stored file name in UTF-8 bytes, extension included: a 240-byte name gives
    // 249 bytes, over the 243 allowed.
    if ((int) presetFileNameFor (name).getNumBytesAsUTF8() > maxPresetFileNameBytes)
        return juce::Result::fail ("The preset name is too long.");

    return juce::Result::ok();
}

juce::String UserSettingsFile::presetFileNameFor (const juce::String& name)
{
    // Only blanks change, so "a_b" and "a b" share the file "a_b.lumivane".
    return name.replaceCharacter (' ', '_') + presetExtension;
}

juce::String UserSettingsFile::presetDisplayName (const juce::File& file)
{
    // Every underscore shows as a blank, so a name typed with underscores comes back with blanks.
    return file.getFileNameWithoutExtension().replaceCharacter ('_', ' ');
}

juce::File UserSettingsFile::getPresetFile (const juce::String& name) const
{
    if (checkPresetName (name).failed())
        return {};

    const auto folder = getPresetFolder();
    if (folder == juce::File())
        return {};

    // Joined by hand: the framework's child lookup would read a leading "~"
    // as the home folder and ".." as the parent.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + presetFileNameFor (name));
    // Empty unless the joined path's parent is the folder itself.
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::Array<UserSettingsFile::PresetFileEntry> UserSettingsFile::findPresetFiles() const
{
    juce::Array<PresetFileEntry> entries;
    const auto folder = getPresetFolder();
    if (folder == juce::File())
        return entries;

    // Hidden files too: a name may begin with a full stop.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presetExtension))
        entries.add ({ presetDisplayName (file), file });

    return entries;
}

juce::Result UserSettingsFile::writePresetFile (const juce::String& name, const juce::XmlElement& document) const
{
    // Checked here as well so the caller gets the name's own message, which getPresetFile's empty
    // result would not tell apart from a missing folder.
    const auto check = checkPresetName (name);
    if (check.failed())
        return check;

    const auto file = getPresetFile (name);
    if (file == juce::File())
        return juce::Result::fail ("The presets folder is not available.");

    if (! platform::replaceFileContents (file, document.toString().toStdString()))
        return juce::Result::fail ("The preset " + quoted (name) + " could not be saved in " + file.getParentDirectory().getFullPathName() + ".");

    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> UserSettingsFile::readXmlFile (const juce::File& file, juce::String& reason)
{
    const auto fileName = quoted (file.getFileName());

    // Checked before reading so a huge file is refused unread; a missing file has size 0 and fails
    // at the read instead.
    if (file.getSize() > maxPresetFileBytes)
    {
        reason = fileName + " is too large to be a preset.";
        return nullptr;
    }

    std::string bytes;
    if (! platform::readFileBytes (file, bytes, (size_t) maxPresetFileBytes))
    {
        // The size is asked again because the file may have grown after the first check.
        reason = fileName + (file.getSize() > maxPresetFileBytes ? " is too large to be a preset." : " could not be read.");
        return nullptr;
    }

    auto document = XmlText::parse (bytes);
    if (document == nullptr)
        reason = fileName + " is not a Lumivane preset.";
    return document;
}

UserSettingsFile::ImportReport UserSettingsFile::importPresetFiles (const juce::Array<juce::File>& files) const
{
    ImportReport report;
    // Target file names written so far in this import; a later chosen file that maps onto one of
    // them is refused.
    std::set<juce::String> targets;

    for (const auto& file : files)
    {
        juce::String reason;
        const auto document = readXmlFile (file, reason);

        if (document == nullptr)
        {
            report.refused.add (reason);
            continue;
        }

        if (document->getChildByName (presetDataTag) == nullptr)
        {
            report.refused.add (quoted (file.getFileName()) + " is not a Lumivane preset.");
            continue;
        }

        // Underscores kept: the file name becomes the preset's file name.
        const auto name = file.getFileNameWithoutExtension();
        const auto check = checkPresetName (name);

        if (check.failed())
        {
            report.refused.add (quoted (file.getFileName()) + ": " + check.getErrorMessage());
            continue;
        }

        const auto target = presetFileNameFor (name);

        if (targets.count (target) != 0)
        {
            report.refused.add (quoted (file.getFileName()) + " has the same preset name as another chosen file.");
            continue;
        }

        const auto written = writePresetFile (name, *document);

        if (written.failed())
        {
            report.refused.add (written.getErrorMessage());
            continue;
        }

        // Recorded only after a successful write, so a failed file does not block a later one of
        // the same name.
        targets.insert (target);
        // Reported with blanks, as the preset list shows the name.
        report.imported.add (name.replaceCharacter ('_', ' '));
    }

    return report;
}

void UserSettingsFile::importPresets (ImportDone onDone)
{
    // Captures this, so the record must outlive the dialog.
    auto finish = [this, onDone] (const juce::Array<juce::File>& files)
    {
        const auto report = importPresetFiles (files);
        if (onDone)
            onDone (report);
    };

    // A test dialog replaces the file chooser entirely and decides when finish runs.
    if (importDialog)
    {
        importDialog (finish);
        return;
    }

    // Held in the member so the asynchronous chooser stays alive until it closes.
    presetChooser = std::make_shared<juce::FileChooser> ("Supported filetypes: .lumivane", juce::File(),
                                                         juce::String ("*") + presetExtension, true);

    // A cancelled chooser gives no results, so onDone still runs with an empty report.
    presetChooser->launchAsync (juce::FileBrowserComponent::openMode
                                    | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectMultipleItems,
                                [finish] (const juce::FileChooser& chooser) { finish (chooser.getResults()); });
}
