#pragma once

// Parsing XML that came from outside (preset files, a client's reply, an
// imported file). The text alone is parsed: the parser is never given a
// file, so a document cannot pull in a neighbouring file through its
// document type. Documents with a document type or entity declarations and
// documents nested deeper than any of ours are refused, since the
// framework's parser expands entities and descends recursively without
// limit.

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace XmlText
{
    constexpr int maxDepth = 256;

    // The document's root element, or nothing when the text is not a
    // well-formed document we accept.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
    std::unique_ptr<juce::XmlElement> parse (const std::string& utf8);

    // Whether the text is free of declarations and deep nesting (what
    // parse() checks before the parser sees it).
    bool isAcceptable (const juce::String& text);
}
