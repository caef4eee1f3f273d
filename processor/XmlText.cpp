/*
 * Checks the byte range, then runs expat over the whole text in one final call. A TreeBuilder is
 * registered as expat's user data and turns its callbacks into juce::XmlElement objects. The
 * builder keeps a stack of open elements, each holding a vector of finished children, and gives
 * the children to an element only when it closes; the outermost element to close becomes the root.
 * Text is buffered and flushed as a text element at each tag or CDATA boundary. Any refused
 * construct sets a flag and stops expat; after that every callback returns at once and takeRoot
 * yields nothing.
 */
#include "XmlText.h"

#include "platform/OutsideText.h"

#include <expat.h>

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
    // Names the framework writes and reads back unchanged.
    bool isAsciiName (const char* name) noexcept
    {
        // Letters, underscore and colon may start a name; digits, hyphen and period may only
        // follow. A byte of 0x80 or above matches neither, so any UTF-8 multi-byte name is
        // refused.
        auto isStart = [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; };

        // An empty name fails here because its first byte is the terminating zero.
        if (name == nullptr || ! isStart (name[0]))
            return false;

        for (auto* p = name + 1; *p != 0; ++p)
            if (! (isStart (*p) || (*p >= '0' && *p <= '9') || *p == '-' || *p == '.'))
                return false;

        return true;
    }

    bool isBlank (std::string_view text) noexcept
    {
        // Empty text also counts as blank, since npos is returned.
        return text.find_first_not_of (" \t\r\n") == std::string_view::npos;
    }

    class TreeBuilder
    {
    public:
        explicit TreeBuilder (XML_Parser p) : parser (p)
        {
            // Every static callback casts this pointer back, so the builder must stay alive for
            // the whole XML_Parse call.
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characterData);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);
            XML_SetStartDoctypeDeclHandler (parser, refuseDoctype);
            XML_SetEntityDeclHandler (parser, refuseEntity);
            XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
        }

        // Checks the refusal flag as well as the stored root, because expat may still close
        // elements after being stopped.
        std::unique_ptr<juce::XmlElement> takeRoot() { return refused ? nullptr : std::move (root); }

    private:
        // An element still open, with the children read so far; they are
        // attached when it closes, since the framework only appends by
        // walking its list.
        struct Open
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        XML_Parser parser;
        std::vector<Open> open;
        std::unique_ptr<juce::XmlElement> root;
        // Cache of tag names: a repeated tag name reuses the juce::String built the first time
        // that name was seen.
        std::unordered_map<std::string, juce::String> tagNames;   // one shared string per name
        // text collects character data between tags, and cdata collects it inside a CDATA section;
        // inCdata decides which buffer a chunk joins.
        std::string text, cdata;
        bool inCdata = false, refused = false;

        static TreeBuilder& self (void* user) { return *static_cast<TreeBuilder*> (user); }

        // Expat may still deliver an event or two after being stopped.
        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        static juce::String stringOf (const char* utf8, size_t size)
        {
            // The int cast cannot overflow, because parse refuses any text over maxBytes (64 MiB).
            return juce::String::fromUTF8 (utf8, (int) size);
        }

        // A text run between tags becomes one text element unless it is
        // only blanks, as the framework's parser does.
        void flushText()
        {
            // Text outside any open element is dropped. The buffer is cleared in every case, so a
            // blank run never carries over.
            if (! text.empty() && ! isBlank (text) && ! open.empty())
                open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                    juce::XmlElement::createTextElement (stringOf (text.data(), text.size()))));
            text.clear();
        }

        static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char** attributes)
        {
            auto& b = self (user);
            if (b.refused)
                return;

            // Flushing first keeps text that precedes this child ahead of it among the parent's
            // children.
            b.flushText();

            // With maxDepth 256, the 257th nested element is refused, since 256 elements are then
            // open.
            if ((int) b.open.size() >= XmlText::maxDepth || ! isAsciiName (name))
                return b.refuse();

            auto found = b.tagNames.find (name);
            if (found == b.tagNames.end())
                found = b.tagNames.emplace (name, juce::String (name)).first;

            auto element = std::make_unique<juce::XmlElement> (found->second);

            // expat passes attributes as a null-terminated array of name/value pairs, so the loop
            // steps by two.
            for (auto** a = attributes; a[0] != nullptr; a += 2)
            {
                if (! isAsciiName (a[0]))
                    return b.refuse();

                element->setAttribute (juce::Identifier (a[0]), stringOf (a[1], std::strlen (a[1])));
            }

            b.open.push_back ({ std::move (element), {} });
        }

        static void XMLCALL endElement (void* user, const XML_Char*)
        {
            auto& b = self (user);
            if (b.refused)
                return;

            b.flushText();

            // Guard so that a close event with nothing open ends the parse instead of indexing an
            // empty stack.
            if (b.open.empty())
                return b.refuse();

            auto closed = std::move (b.open.back());
            b.open.pop_back();

            // Prepending in reverse keeps document order: for A, B, C, prepending C, then B, then
            // A gives A, B, C. Each release hands ownership to the element.
            for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                closed.element->prependChildElement (child->release());

            if (b.open.empty())
                b.root = std::move (closed.element);
            else
                b.open.back().children.push_back (std::move (closed.element));
        }

        // expat may split one run across several calls; each piece is appended to the current
        // buffer.
        static void XMLCALL characterData (void* user, const XML_Char* data, int length)
        {
            auto& b = self (user);
            if (b.refused)
                return;

            (b.inCdata ? b.cdata : b.text).append (data, (size_t) length);
        }

        static void XMLCALL startCdata (void* user)
        {
            auto& b = self (user);
            if (b.refused)
                return;

            // Flushes the text before the section so that order is kept. The section then becomes
            // its own text element even when it is blank, because endCdata does no blank check.
            b.flushText();
            b.inCdata = true;
            b.cdata.clear();
        }

        static void XMLCALL endCdata (void* user)
        {
            auto& b = self (user);
            if (b.refused)
                return;

            b.inCdata = false;

            if (! b.open.empty())
                b.open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                    juce::XmlElement::createTextElement (stringOf (b.cdata.data(), b.cdata.size()))));
            b.cdata.clear();
        }

        static void XMLCALL refuseDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            // Any document type declaration is refused as soon as it starts.
            self (user).refuse();
        }

        static void XMLCALL refuseEntity (void* user, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            // Any entity declaration, general or parameter, is refused.
            self (user).refuse();
        }
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser p) const noexcept { XML_ParserFree (p); }
    };
}

std::unique_ptr<juce::XmlElement> XmlText::parse (const void* utf8, size_t size)
{
    // Empty text, text over maxBytes, and bytes that fail the UTF-8 check all return nothing
    // before expat runs.
    if (size == 0 || size > maxBytes || ! platform::isValidUtf8 (utf8, size))
        return nullptr;

    // The document's own encoding declaration is overridden: it is UTF-8.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return nullptr;

    // Declared after the parser, so it is destroyed first and no callback can reach a dead
    // builder.
    TreeBuilder builder (parser.get());

    // The whole buffer goes in as the final chunk. A stop from refuse also makes this call fail,
    // so nothing is returned.
    if (XML_Parse (parser.get(), static_cast<const char*> (utf8), (int) size, XML_TRUE) != XML_STATUS_OK)
        return nullptr;

    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> XmlText::parse (const std::string& utf8)
{
    return parse (utf8.data(), utf8.size());
}

std::unique_ptr<juce::XmlElement> XmlText::parse (const juce::String& text)
{
    // Passes the string's UTF-8 bytes and byte count, not its character count.
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
