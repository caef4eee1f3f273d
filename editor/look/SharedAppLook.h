#pragma once

// The one application look of the process. While any SharedAppLook lives
// the look is JUCE's default (every editor window, pop-up and tooltip
// without a look of its own draws with it); when the last one goes, the
// default returns to JUCE's. Message thread only.

#include "editor/look/AppLookAndFeel.h"

class SharedAppLook
{
public:
    SharedAppLook();
    ~SharedAppLook();

    AppLookAndFeel& get() const noexcept { return look; }

private:
    AppLookAndFeel& look;

    JUCE_DECLARE_NON_COPYABLE (SharedAppLook)
};
