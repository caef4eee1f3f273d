// Preset names and files of the user settings record: where a name goes,
// how files are listed and read, and importing files the user chose.

#include "FileProbes.h"
#include "TempFolder.h"
#include "UserSettingsFile.h"
#include "XmlText.h"

#include "platform/PlatformFiles.h"

#include <gtest/gtest.h>

namespace
{
    // A small valid preset: a Lumivane root with a Data element and one ValidProduct, with \r\n
    // line ends. The import tests copy it into chosen files.
    const std::string presetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<Lumivane><Data><PSM id=\"saveStateOctave\" value=\"4\"/></Data>"
                                   "<ValidProduct value=\"1\"/></Lumivane>\r\n";
}

// Each test gets a fresh temporary folder with settings rooted in it, so saved presets land in
// `folder`, while `elsewhere` is a folder the user picks files from.
struct PresetFiles : public ::testing::Test
{
    TempFolder temp;
    UserSettingsFile settings { temp.get() };
    juce::File folder = temp / "BrisvaleSound/Lumivane";
    juce::File elsewhere = temp / "chosen";

    // chosenFile writes into elsewhere, so that folder must exist before any test body runs.
    void SetUp() override { ASSERT_TRUE (elsewhere.createDirectory()); }

    juce::File chosenFile (const juce::String& name, const std::string& text)
    {
        auto f = elsewhere.getChildFile (name);
        EXPECT_TRUE (platform::replaceFileContents (f, text));
        return f;
    }
};

TEST_F (PresetFiles, NamesMapToFilesInsideTheFolderAndBack)
{
    struct Case { juce::String name; juce::String fileName; juce::String shownAs; };

    // Blanks become underscores in the file name, and underscores come back as blanks, so '
    // padded ' is stored as '__padded_.lumivane' and shown unchanged. Names that look like paths
    // ('~', '..', 'C:evil') stay plain file names inside the folder.
    const Case stored[] = {
        { "My preset", "My_preset.lumivane", "My preset" },
        { "My_preset", "My_preset.lumivane", "My preset" },   // an underscore comes back as a blank
        { "  padded ", "__padded_.lumivane", "  padded " },
        { "~", "~.lumivane", "~" },                           // never the home folder
        { "~user", "~user.lumivane", "~user" },
        { "..", "...lumivane", ".." },                        // never the parent
        { ".hidden", ".hidden.lumivane", ".hidden" },
        { "C:evil", "C:evil.lumivane", "C:evil" },
        { juce::String (juce::CharPointer_UTF8 ("Ünïcode 音")), juce::String (juce::CharPointer_UTF8 ("Ünïcode_音.lumivane")), juce::String (juce::CharPointer_UTF8 ("Ünïcode 音")) },
        { "v1.2", "v1.2.lumivane", "v1.2" },
    };

    for (const auto& c : stored)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (UserSettingsFile::checkPresetName (c.name).wasOk());
        EXPECT_EQ (UserSettingsFile::presetFileNameFor (c.name), c.fileName);

        const auto file = settings.getPresetFile (c.name);
        // Whatever the name, its file sits directly in the presets folder.
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), c.fileName);
        EXPECT_FALSE (file.exists());   // only a save creates it
        EXPECT_EQ (UserSettingsFile::presetDisplayName (file), c.shownAs);
    }

    // Refused: empty or blank-only names, any path separator, control characters such as tab,
    // newline, 0x7f and 0x85, and a name 235 characters long.
    const juce::String refused[] = {
        "", "   ", "../evil", "a/b", "/etc/passwd", "..\\..\\evil", "C:\\evil",
        "tab\there", "line\nbreak", juce::String::charToString (0x7f), juce::String::charToString (0x85),
        juce::String::repeatedString ("x", 235),
    };

    for (const auto& name : refused)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (UserSettingsFile::checkPresetName (name).failed());
        // A refused name yields the default juce::File rather than some other path.
        EXPECT_EQ (settings.getPresetFile (name), juce::File());

        juce::XmlElement document ("Lumivane");
        EXPECT_TRUE (settings.writePresetFile (name, document).failed());
    }

    // The longest name that fits still saves (its temporary file fits too).
    const auto longest = juce::String::repeatedString ("x", 234);
    // 234 characters plus the 9 of '.lumivane' give a 243-character file name.
    EXPECT_TRUE (settings.writePresetFile (longest, juce::XmlElement ("Lumivane")).wasOk());

    // No refused name let a file escape from the presets folder into its parents.
    EXPECT_FALSE ((temp / "evil.lumivane").exists());
    EXPECT_FALSE ((temp / "BrisvaleSound/evil.lumivane").exists());
}

TEST_F (PresetFiles, WritesWholeDocumentsInTheDefaultTextForm)
{
    juce::XmlElement document ("Lumivane");
    document.createNewChildElement ("Data")->setAttribute ("a", juce::String::repeatedString ("y", 80));

    ASSERT_TRUE (settings.writePresetFile ("My preset", document).wasOk());
    const auto text = contentsOf (folder.getChildFile ("My_preset.lumivane"));
    // rfind at position 0 can only match at the start, so this checks that the file begins with
    // the declaration.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    // The file text is exactly the document's default toString form.
    EXPECT_EQ (juce::String (text), document.toString());

    // Replacing leaves one file and no temporary ones.
    document.setAttribute ("second", 1);
    // 'My_preset' maps to the same file as 'My preset', so this save replaces that file.
    ASSERT_TRUE (settings.writePresetFile ("My_preset", document).wasOk());
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "My_preset.lumivane" }));
    EXPECT_NE (contentsOf (folder.getChildFile ("My_preset.lumivane")).find ("second"), std::string::npos);
}

TEST_F (PresetFiles, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    juce::XmlElement document ("Lumivane");
    ASSERT_TRUE (settings.writePresetFile ("Kept", document).wasOk());
    const auto before = contentsOf (folder.getChildFile ("Kept.lumivane"));

    // A folder in the file's place cannot be replaced, whoever runs the test.
    ASSERT_TRUE (folder.getChildFile ("Blocked.lumivane").createDirectory());
    const auto result = settings.writePresetFile ("Blocked", document);
    EXPECT_TRUE (result.failed());
    // The error message names the preset whose file could not be written.
    EXPECT_TRUE (result.getErrorMessage().contains ("Blocked"));

    // Without a user folder nothing can be written.
    UserSettingsFile homeless { juce::File() };
    // With a default juce::File as the user folder, writing fails and listing finds nothing.
    EXPECT_TRUE (homeless.writePresetFile ("Any", document).failed());
    EXPECT_TRUE (homeless.findPresetFiles().isEmpty());

    // The failed write left Kept unchanged, and only the blocking folder stands beside it, with no
    // temporary file.
    EXPECT_EQ (contentsOf (folder.getChildFile ("Kept.lumivane")), before);
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "Blocked.lumivane", "Kept.lumivane" }));
}

TEST_F (PresetFiles, ListsOnlyPresetFilesDirectlyInTheFolder)
{
    // The presets folder exists only after a save, so it is created here before any files are
    // placed.
    ASSERT_TRUE (platform::createPrivateFolder (folder));
    for (auto* name : { "A_b.lumivane", ".dot.lumivane", "notes.txt", "other.lumivane.bak" })
        ASSERT_TRUE (platform::replaceFileContents (folder.getChildFile (name), presetText));
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (platform::replaceFileContents (folder.getChildFile ("sub/Deep.lumivane"), presetText));
    ASSERT_TRUE (folder.getChildFile ("Dir.lumivane").createDirectory());

    juce::StringArray shown;
    // Only A_b.lumivane and .dot.lumivane count. Other suffixes, the file in sub and the folder
    // named Dir.lumivane are left out.
    for (const auto& entry : settings.findPresetFiles())
    {
        EXPECT_EQ (entry.file.getParentDirectory(), folder);
        shown.add (entry.displayName);
    }
    // A case-sensitive sort puts '.dot' before 'A b', since '.' comes before 'A'.
    shown.sort (false);
    EXPECT_EQ (shown, juce::StringArray ({ ".dot", "A b" }));
}

TEST_F (PresetFiles, ImportWritesPresetsUnderTheirOwnNames)
{
    const auto deepSpace = chosenFile ("Deep Space.lumivane", presetText);

    // The preset name comes from the chosen file's name, 'Deep Space', and the preset is written
    // as Deep_Space.lumivane.
    auto report = settings.importPresetFiles ({ deepSpace });
    EXPECT_EQ (report.imported, juce::StringArray ({ "Deep Space" }));
    EXPECT_TRUE (report.refused.isEmpty());

    const auto written = folder.getChildFile ("Deep_Space.lumivane");
    const auto original = XmlText::parse (presetText);
    const auto copy = XmlText::parse (contentsOf (written));
    ASSERT_NE (copy, nullptr);
    // The written preset parses to the same document as the chosen file, and its text is exactly
    // that document's toString form.
    EXPECT_TRUE (copy->isEquivalentTo (original.get(), false));
    EXPECT_EQ (juce::String (contentsOf (written)), copy->toString());

    // Again: the same single file.
    report = settings.importPresetFiles ({ deepSpace });
    EXPECT_EQ (report.imported.size(), 1);
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "Deep_Space.lumivane" }));
}

TEST_F (PresetFiles, ImportKeepsADifferentPresetOfTheSameNameBesideIt)
{
    const std::string otherText = "<Lumivane><Data/><ValidProduct value=\"2\"/></Lumivane>";
    ASSERT_TRUE (platform::createPrivateFolder (folder));
    // A different document already holds the name Deep Space.
    ASSERT_TRUE (platform::replaceFileContents (folder.getChildFile ("Deep_Space.lumivane"), otherText));

    const auto deepSpace = chosenFile ("Deep Space.lumivane", presetText);
    auto report = settings.importPresetFiles ({ deepSpace });

    // The clash gives 'Deep Space (2)', stored as Deep_Space_(2).lumivane. It also adds one
    // renamed entry that names both the chosen file and the new name.
    EXPECT_EQ (report.imported, juce::StringArray ({ "Deep Space (2)" }));
    ASSERT_EQ (report.renamed.size(), 1);
    EXPECT_TRUE (report.renamed[0].contains ("Deep Space.lumivane") && report.renamed[0].contains ("Deep Space (2)"));
    EXPECT_EQ (contentsOf (folder.getChildFile ("Deep_Space.lumivane")), otherText);   // untouched
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "Deep_Space.lumivane", "Deep_Space_(2).lumivane" }));

    // The same document again finds its copy: nothing new is written.
    report = settings.importPresetFiles ({ deepSpace });
    EXPECT_EQ (report.imported, juce::StringArray ({ "Deep Space (2)" }));
    EXPECT_EQ (fileNamesIn (folder).size(), 2);

    // A file chosen from the presets folder itself stays as it is.
    report = settings.importPresetFiles ({ folder.getChildFile ("Deep_Space.lumivane") });
    // Importing the folder's own Deep_Space.lumivane reports it under its own name, with no rename
    // and no second copy.
    EXPECT_EQ (report.imported, juce::StringArray ({ "Deep Space" }));
    EXPECT_TRUE (report.renamed.isEmpty() && report.refused.isEmpty());
    EXPECT_EQ (fileNamesIn (folder).size(), 2);
}

TEST_F (PresetFiles, ImportRefusesWhatIsNotAPresetWithAReason)
{
    ASSERT_TRUE (platform::replaceFileContents (elsewhere.getChildFile ("secret.txt"), "TOP-SECRET"));

    // Every chosen file but the last is refused: a wrong root element, text that is not XML, an
    // empty file, two documents with a DOCTYPE, a valid preset whose file name holds a backslash,
    // and a file that does not exist.
    const juce::Array<juce::File> chosen {
        chosenFile ("Settings.lumivane", "<?xml version=\"1.0\"?><config Version=\"1.0\"/>"),
        chosenFile ("Garbage.lumivane", "\x01\x02 not xml at all <<<"),
        chosenFile ("Empty.lumivane", ""),
        // The document type would read the neighbouring file into the preset.
        chosenFile ("Sneaky.lumivane", "<?xml version=\"1.0\"?><!DOCTYPE Lumivane [<!ENTITY s SYSTEM \"secret.txt\">]>"
                                       "<Lumivane><Data><PSM id=\"&s;\" value=\"1\"/></Data></Lumivane>"),
        chosenFile ("Sneaky2.lumivane", "<?xml version=\"1.0\"?><!DOCTYPE Lumivane SYSTEM \"secret.txt\">"
                                        "<Lumivane><Data>&s;</Data></Lumivane>"),
        chosenFile ("Back\\slash.lumivane", presetText),
        elsewhere.getChildFile ("Missing.lumivane"),
        chosenFile ("Good.lumivane", presetText),
    };

    const auto report = settings.importPresetFiles (chosen);
    EXPECT_EQ (report.imported, juce::StringArray ({ "Good" }));
    // Good is last, so refusal i belongs to chosen[i]; refusals keep the order in which the files
    // were chosen.
    ASSERT_EQ (report.refused.size(), chosen.size() - 1);

    for (int i = 0; i < report.refused.size(); ++i)
    {
        SCOPED_TRACE (report.refused[i]);
        EXPECT_TRUE (report.refused[i].contains (chosen[i].getFileName()));
    }

    EXPECT_TRUE (report.refused[0].contains ("not a Lumivane preset"));
    // Only Good.lumivane was written.
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "Good.lumivane" }));
}

TEST_F (PresetFiles, ImportRefusesASecondFileForTheSamePreset)
{
    const auto first = chosenFile ("Deep Space.lumivane", presetText);
    ASSERT_TRUE (elsewhere.getChildFile ("other").createDirectory());
    auto second = elsewhere.getChildFile ("other/Deep_Space.lumivane");
    ASSERT_TRUE (platform::replaceFileContents (second, "<Lumivane><Data/><ValidProduct value=\"2\"/></Lumivane>"));

    // Deep Space.lumivane and other/Deep_Space.lumivane both give the preset name Deep Space, so
    // the first is imported and the second refused.
    const auto report = settings.importPresetFiles ({ first, second });
    EXPECT_EQ (report.imported, juce::StringArray ({ "Deep Space" }));
    ASSERT_EQ (report.refused.size(), 1);
    EXPECT_TRUE (report.refused[0].contains ("same preset name"));
    // The stored file holds ValidProduct value 1 from presetText, not the second file's 2.
    EXPECT_NE (contentsOf (folder.getChildFile ("Deep_Space.lumivane")).find ("value=\"1\""), std::string::npos);
}

TEST_F (PresetFiles, ImportDialogCallsBackAlsoWhenCancelled)
{
    const auto good = chosenFile ("Good.lumivane", presetText);
    juce::Array<juce::File> answer;
    // The dialog is replaced by a function that answers at once with `answer`, so an empty array
    // plays the part of a cancelled dialog.
    settings.importDialog = [&] (std::function<void (const juce::Array<juce::File>&)> chosen) { chosen (answer); };

    int calls = 0;
    UserSettingsFile::ImportReport last;
    auto onDone = [&] (const UserSettingsFile::ImportReport& r) { ++calls; last = r; };

    settings.importPresets (onDone);
    // Cancelling still calls onDone exactly once, with an empty report, and writes nothing.
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (last.imported.isEmpty() && last.refused.isEmpty());
    EXPECT_FALSE (folder.getChildFile ("Good.lumivane").exists());

    answer = { good };
    settings.importPresets (onDone);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (last.imported, juce::StringArray ({ "Good" }));
}

TEST (XmlText, RefusesDeclarationsAndDeepNestingButKeepsOrdinaryDocuments)
{
    // Each level carries an attribute whose value is '/>'. A scan that ignored quotes would take
    // every element as self-closed and miss the depth.
    auto nested = [] (int depth, const juce::String& inner = {})
    {
        return juce::String::repeatedString ("<a x=\"/>\">", depth) + inner + juce::String::repeatedString ("</a>", depth);
    };

    // maxDepth levels parse; one more is refused.
    EXPECT_NE (XmlText::parse (nested (XmlText::maxDepth)), nullptr);
    EXPECT_EQ (XmlText::parse (nested (XmlText::maxDepth + 1)), nullptr);
    // Three million '<' characters and 300000 nested levels are refused rather than parsed.
    EXPECT_EQ (XmlText::parse (std::string (3000000, '<')), nullptr);
    EXPECT_EQ (XmlText::parse (nested (300000).toStdString()), nullptr);   // would exhaust the stack

    // Self-expanding entities never reach the parser.
    EXPECT_EQ (XmlText::parse (juce::String ("<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>")), nullptr);
    // An ENTITY declaration is refused even inside an element.
    EXPECT_EQ (XmlText::parse (juce::String ("<a><!ENTITY e \"x\"></a>")), nullptr);

    // Comments, character data, the declaration and self-closed elements do
    // not count as nesting, nor confuse the scan.
    const auto ordinary = juce::String ("<?xml version=\"1.0\"?>\r\n<!-- <!DOCTYPE in a comment> -->")
                        + "<root a='>' b=\"&lt;x>\">" + juce::String::repeatedString ("<leaf/>", 1000)
                        + "<![CDATA[<!DOCTYPE <<<]]>" + nested (XmlText::maxDepth - 1) + "</root>";
    // The root plus maxDepth - 1 nested levels reach exactly maxDepth, the deepest accepted; the
    // 1000 leaves add no depth.
    const auto parsed = XmlText::parse (ordinary);
    ASSERT_NE (parsed, nullptr);
    int leaves = 0;
    // Counts the root's leaf children; all 1000 self-closed leaves must come through.
    for (auto* leaf : parsed->getChildWithTagNameIterator ("leaf"))
        leaves += leaf != nullptr ? 1 : 0;
    EXPECT_EQ (leaves, 1000);
    EXPECT_TRUE (parsed->getAllSubText().contains ("<!DOCTYPE <<<"));
    // The entity &lt; in attribute b is decoded, giving '<x>'.
    EXPECT_EQ (parsed->getStringAttribute ("b"), "<x>");
}
