/*
 * The checks run in order, so MidiOutput is settled before the link: an unlinked MidiOutput still
 * opens the main page, while any other unlinked destination shows the start page.
 */
#include "editor/root/PageChoice.h"

PageChoice PageChoice::forDestination (int destination, bool linked) noexcept
{
    const auto product = ProductTypes::fromInt (destination);
    if (product == ProductType::MidiOutput)
        return { Page::home, Mode::midiChain };
    if (! linked)
        return { Page::start, Mode::unchanged };
    if (product == ProductType::Glasstide)
        return { Page::home, Mode::glasstide };
    if (product == ProductType::Fernhollow)
        return { Page::home, Mode::fernhollow };
    return { Page::home, Mode::unchanged };
}
