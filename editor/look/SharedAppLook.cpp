#include "editor/look/SharedAppLook.h"

#include <utility>

namespace
{
    int holders = 0;
    AppLookAndFeel* sharedLook = nullptr;

    AppLookAndFeel& acquire()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (holders++ == 0)
        {
            sharedLook = new AppLookAndFeel();
            juce::LookAndFeel::setDefaultLookAndFeel (sharedLook);
            // JUCE's typeface cache is process-wide and outlives a change of
            // default look: drop what it resolved through the previous one.
            juce::Typeface::clearTypefaceCache();
        }
        return *sharedLook;
    }

    void release()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (--holders == 0)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
            delete std::exchange (sharedLook, nullptr);
        }
    }
}

SharedAppLook::SharedAppLook() : look (acquire()) {}

SharedAppLook::~SharedAppLook()
{
    release();
}
