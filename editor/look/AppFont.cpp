#include "editor/look/AppFont.h"

#include "LumivaneResources.h"

#include <cmath>

namespace
{
    // Held by a JUCE singleton rather than a function-local static, so the
    // face goes at JUCE's shutdown with the FreeType objects it uses.
    class EmbeddedTypeface : private juce::DeletedAtShutdown
    {
    public:
        EmbeddedTypeface() = default;
        ~EmbeddedTypeface() override { clearSingletonInstance(); }

        const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (LumivaneResources::DejaVuSans_ttf,
                                                                                   (size_t) LumivaneResources::DejaVuSans_ttfSize);

        JUCE_DECLARE_SINGLETON (EmbeddedTypeface, false)
    };

    JUCE_IMPLEMENT_SINGLETON (EmbeddedTypeface)
}

juce::Typeface::Ptr AppFont::typeface()
{
    return EmbeddedTypeface::getInstance()->face;
}

juce::Font AppFont::make (float height)
{
    return juce::Font (typeface()).withHeight (height);
}

int AppFont::textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
