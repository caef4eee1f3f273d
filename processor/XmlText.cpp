#include "XmlText.h"

#include <limits>
#include <string_view>

namespace
{
    // Every character the scan looks for is ASCII, and no byte of a
    // multi-byte UTF-8 sequence is, so the UTF-8 bytes are scanned directly.
    bool startsWith (std::string_view text, size_t at, std::string_view prefix)
    {
        return text.compare (at, prefix.size(), prefix) == 0;
    }

    // Position just past `terminator`, or the end when it never comes.
    size_t skipPast (std::string_view text, size_t at, std::string_view terminator)
    {
        const auto found = text.find (terminator, at);
        return found == std::string_view::npos ? text.size() : found + terminator.size();
    }

    bool scan (std::string_view text)
    {
        int depth = 0;
        size_t i = 0;

        while ((i = text.find ('<', i)) != std::string_view::npos)
        {
            ++i;

            if (startsWith (text, i, "!--"))
                i = skipPast (text, i + 3, "-->");
            else if (startsWith (text, i, "![CDATA["))
                i = skipPast (text, i + 8, "]]>");
            else if (startsWith (text, i, "!"))
                return false;   // a document type, entity or other declaration
            else if (startsWith (text, i, "?"))
                i = skipPast (text, i + 1, "?>");
            else if (startsWith (text, i, "/"))
            {
                --depth;
                i = skipPast (text, i + 1, ">");
            }
            else
            {
                // A start tag: up to its '>' outside quoted attribute values.
                char quote = 0, previous = 0;

                for (; i < text.size(); ++i)
                {
                    const char c = text[i];

                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                    }
                    else if (c == '>')
                    {
                        break;
                    }

                    previous = c;
                }

                ++i;

                if (previous != '/' && ++depth > XmlText::maxDepth)
                    return false;
            }
        }

        return true;
    }
}

bool XmlText::isAcceptable (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return scan (std::string_view (utf8, text.getNumBytesAsUTF8()));
}

std::unique_ptr<juce::XmlElement> XmlText::parse (const juce::String& text)
{
    if (! isAcceptable (text))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> XmlText::parse (const std::string& utf8)
{
    return parse (juce::String::fromUTF8 (utf8.data(), (int) juce::jmin<size_t> (utf8.size(), (size_t) std::numeric_limits<int>::max())));
}
