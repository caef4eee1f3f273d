#pragma once

// Which page the editor shows for the processor's destination and the
// link, and which mode the main page takes. A plain rule, so it is tested
// without a window.

#include "engine/ProductType.h"

struct PageChoice
{
    enum class Page { start, home };
    enum class Mode { unchanged, midiChain, glasstide, fernhollow };

    Page page = Page::start;
    Mode mode = Mode::unchanged;

    bool operator== (const PageChoice&) const noexcept = default;

    // The destination (a ProductType's number) MidiOutput always shows the
    // main page in MIDI-chain mode. Any other destination needs the link
    // up: a client shows that client's mode, None keeps the main page's.
    static PageChoice forDestination (int destination, bool linked) noexcept;
};
