#pragma once

// Where the sequencer's output goes, numbered once. The processor's
// destination (saved in states), the link's client products, a preset's
// products and a connected client's type all use these numbers. Two places
// number the same choice otherwise, and their numbers are only ever made
// here: the main page's mode and the destination code a module is given
// with a host parameter.

#include <cstdint>

enum class ProductType : int32_t
{
    None = 0,         // no destination yet: the start page
    MidiOutput = 1,   // this plug-in's own MIDI output, played by the chain
    Glasstide = 2,
    Fernhollow = 3
};

namespace ProductTypes
{
    constexpr int toInt (ProductType type) noexcept { return (int) type; }

    // A stored or passed number; None for any number that names nothing.
    constexpr ProductType fromInt (int value) noexcept
    {
        return value >= toInt (ProductType::MidiOutput) && value <= toInt (ProductType::Fernhollow)
                   ? (ProductType) value
                   : ProductType::None;
    }

    constexpr bool isClient (ProductType type) noexcept
    {
        return type == ProductType::Glasstide || type == ProductType::Fernhollow;
    }

    // How far a pitch offset set by a knob or a host parameter reaches either
    // way of 0, in semitones: one octave for Glasstide, two otherwise.
    constexpr int pitchRange (ProductType type) noexcept { return type == ProductType::Glasstide ? 12 : 24; }

    //==============================================================================
    // The main page's mode: 1 a Glasstide client, 2 a Fernhollow client,
    // 3 the MIDI chain, 0 none.
    namespace PageMode
    {
        constexpr int none = 0;
        constexpr int glasstide = 1;
        constexpr int fernhollow = 2;
        constexpr int midiChain = 3;
    }

    constexpr int pageModeFor (ProductType type) noexcept
    {
        switch (type)
        {
            case ProductType::Glasstide:  return PageMode::glasstide;
            case ProductType::Fernhollow: return PageMode::fernhollow;
            case ProductType::MidiOutput: return PageMode::midiChain;
            case ProductType::None:       break;
        }
        return PageMode::none;
    }

    constexpr ProductType forPageMode (int pageMode) noexcept
    {
        switch (pageMode)
        {
            case PageMode::glasstide:  return ProductType::Glasstide;
            case PageMode::fernhollow: return ProductType::Fernhollow;
            case PageMode::midiChain:  return ProductType::MidiOutput;
            default:                   return ProductType::None;
        }
    }

    constexpr bool isChainPage (int pageMode) noexcept { return forPageMode (pageMode) == ProductType::MidiOutput; }
    constexpr bool isClientPage (int pageMode) noexcept { return isClient (forPageMode (pageMode)); }

    //==============================================================================
    // A module's destination code: 0 the MIDI output, 1 Glasstide,
    // 2 Fernhollow (the destination minus one); -1 for none.
    constexpr int destinationCodeFor (ProductType type) noexcept { return toInt (type) - 1; }
    constexpr ProductType forDestinationCode (int code) noexcept
    {
        return code < destinationCodeFor (ProductType::Fernhollow) + 1 ? fromInt (code + 1) : ProductType::None;
    }
}
