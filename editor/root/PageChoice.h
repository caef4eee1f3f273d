#pragma once

// Which page the editor shows for the processor's destination and the
// link, and which mode the main page takes. A plain rule, so it is tested
// without a window.

struct PageChoice
{
    enum class Page { start, home };
    enum class Mode { unchanged, midiChain, glasstide, fernhollow };

    Page page = Page::start;
    Mode mode = Mode::unchanged;

    bool operator== (const PageChoice&) const noexcept = default;

    // Destination 1 (the plug-in's own MIDI output) always shows the main
    // page in MIDI-chain mode. Any other destination needs the link up:
    // 2 and 3 show that client's mode, 0 keeps the main page's mode.
    static PageChoice forDestination (int destination, bool linked) noexcept;
};
