#pragma once

// Parsing XML that came from outside (state chunks, preset files, the
// settings file, a client's reply, an imported file). The text must be
// UTF-8 within a size limit; it is then parsed by expat, a parser built for
// hostile input, and turned into the framework's element tree (whose own
// parser reads past the end of some broken texts and loops on others). The
// text alone is parsed, never a file, so a document cannot pull in another
// file. Documents with a document type or entity declarations, names
// outside ASCII and documents nested deeper than any of ours are refused.
// Text runs and character data become text elements as the framework's
// parser makes them; comments and processing instructions are dropped.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string>

namespace XmlText
{
    constexpr int maxDepth = 256;

    // Larger than any state or preset of ours.
    constexpr size_t maxBytes = 64 * 1024 * 1024;

    // The document's root element, or nothing when the text is not a
    // well-formed document we accept.
    std::unique_ptr<juce::XmlElement> parse (const void* utf8, size_t size);
    std::unique_ptr<juce::XmlElement> parse (const std::string& utf8);
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
}
