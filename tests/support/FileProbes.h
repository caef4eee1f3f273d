#pragma once

// What a test reads back from a file: its bytes as they are on disk, and its
// inode (which a replacement by rename changes and an in-place write keeps).

#include "platform/PlatformFiles.h"

#include <juce_core/juce_core.h>

#include <string>

#include <sys/stat.h>

inline std::string contentsOf (const juce::File& file)
{
    std::string text;
    platform::readFileBytes (file, text);
    return text;
}

inline ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_ino;
}
