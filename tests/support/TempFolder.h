/*
 * TempFolder makes a uniquely named folder with mkdtemp under TMPDIR, or under /tmp when TMPDIR is
 * unset or not absolute, and deletes it recursively when destroyed. ScopedEnvironmentVariable sets
 * or unsets a variable, and on destruction puts back the earlier value, or its absence.
 */
#pragma once

// A fresh private folder per test, removed with everything in it at the
// end, and a scoped environment variable. Tests never share a fixed path.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

class TempFolder
{
public:
    TempFolder()
    {
        auto* base = std::getenv ("TMPDIR");
        // A relative TMPDIR is ignored; mkdtemp fills in the six trailing X characters in place.
        std::string pattern = (base != nullptr && base[0] == '/' ? std::string (base) : std::string ("/tmp"))
                                + "/lumivane-test-XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);

        // If mkdtemp fails, `folder` stays the default File, get() returns it and the destructor
        // deletes nothing.
        if (::mkdtemp (name.data()) != nullptr)
            folder = juce::File (juce::String::fromUTF8 (name.data()));
    }

    ~TempFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};

// The names of everything directly in `folder`, hidden ones too, sorted.
inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    // The sort is case-sensitive.
    names.sort (false);
    return names;
}

class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToUse, const char* value)
        : name (nameToUse)
    {
        if (auto* old = std::getenv (nameToUse))
            previous = std::string (old);

        // A null value unsets the variable for the scope.
        if (value != nullptr)
            ::setenv (nameToUse, value, 1);
        else
            ::unsetenv (nameToUse);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};
