#include "editor/root/PageChoice.h"

PageChoice PageChoice::forDestination (int destination, bool linked) noexcept
{
    if (destination == 1)
        return { Page::home, Mode::midiChain };
    if (! linked)
        return { Page::start, Mode::unchanged };
    if (destination == 2)
        return { Page::home, Mode::glasstide };
    if (destination == 3)
        return { Page::home, Mode::fernhollow };
    return { Page::home, Mode::unchanged };
}
