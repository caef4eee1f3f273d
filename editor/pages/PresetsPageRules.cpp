/*
 * Maps a page mode to what the preset browser shows and where it shows it: which presets a page
 * lists and under what names, which product kinds a save is tagged with, the wording of its
 * questions and notices, and the pixel layout of the right-hand column. Each rule starts from
 * ProductTypes::forPageMode, so a mode's product type decides the client name, the name suffix and
 * the kinds. The functions keep no state. The layout functions take the panel height h and work in
 * fixed offsets from columnX, margin, listTop and controlHeight.
 */
#include "editor/pages/PresetsPageRules.h"

namespace PresetsPageRules
{
    namespace
    {
        juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }
    }

    int productKindFor (int pageMode) noexcept
    {
        return ProductTypes::toInt (ProductTypes::forPageMode (pageMode));
    }

    juce::String clientNameFor (int pageMode)
    {
        switch (ProductTypes::forPageMode (pageMode))
        {
            case ProductType::Glasstide:  return "Glass Tide";
            case ProductType::Fernhollow: return "Fernhollow";
            case ProductType::MidiOutput:
            case ProductType::None:       break;
        }
        return {};
    }

    juce::String nameSuffixFor (int pageMode)
    {
        const auto client = clientNameFor (pageMode);
        return client.isEmpty() ? juce::String() : " (" + client + ")";
    }

    // Keeps only presets whose validProducts include the page's kind; a mode with no product type
    // gives an empty list. Each preset is copied, so the caller's array is untouched. A preset
    // carrying client state is renamed, e.g. "Warm" on a Glasstide page becomes "Warm (Glass
    // Tide)".
    juce::Array<Presets::Preset> presetsForPage (const juce::Array<Presets::Preset>& presets, int pageMode)
    {
        juce::Array<Presets::Preset> kept;
        const auto kind = productKindFor (pageMode);
        if (ProductTypes::fromInt (kind) == ProductType::None)
            return kept;

        const auto suffix = nameSuffixFor (pageMode);
        for (auto preset : presets)
        {
            if (! preset.validProducts.contains (kind))
                continue;

            if (preset.hasClientData)
                preset.name += suffix;

            kept.add (std::move (preset));
        }

        return kept;
    }

    // Chain pages can only save without client state, tagged MidiOutput; asking for client state
    // there, or any other non-client page, yields an empty array.
    juce::Array<int> saveKindsFor (int pageMode, bool withClientData)
    {
        using ProductTypes::toInt;

        if (ProductTypes::isChainPage (pageMode))
            return withClientData ? juce::Array<int>() : juce::Array<int> { toInt (ProductType::MidiOutput) };

        if (! ProductTypes::isClientPage (pageMode))
            return {};

        // Without the client's state a preset suits both clients.
        return withClientData ? juce::Array<int> { productKindFor (pageMode) }
                              : juce::Array<int> { toInt (ProductType::Glasstide), toInt (ProductType::Fernhollow) };
    }

    juce::String rowText (const Presets::Preset& preset)
    {
        // Name and description are joined by a "|" separator; a preset without a description gives
        // just its name.
        return preset.description.has_value() ? preset.name + "|" + *preset.description : preset.name;
    }

    int rowHeight (bool hasDescription) noexcept
    {
        return hasDescription ? 50 : 40;
    }

    juce::String replaceQuestion (const juce::String& name)
    {
        return "A preset named " + quoted (name) + " already exists. Replace it?";
    }

    juce::String waitingForClientText (int pageMode)
    {
        return "Waiting for " + clientNameFor (pageMode) + " to send its state" + juce::String::charToString (0x2026);
    }

    juce::String clientDidNotAnswerText (int pageMode)
    {
        return clientNameFor (pageMode) + " did not answer, so the preset was not saved.";
    }

    juce::String noFileBrowserText (const juce::File& folder)
    {
        return "No file browser could be opened. Your presets are in:\n" + folder.getFullPathName();
    }

    // Each rename note is its own block. All refusals share one block under a heading that is
    // singular only for a single refusal, one bullet line each. Blocks are separated by a blank
    // line, and no notes and no refusals give an empty string.
    juce::String importReportText (const juce::StringArray& renamed, const juce::StringArray& refused)
    {
        const auto bullet = juce::String::charToString (0x2022) + " ";
        juce::StringArray blocks;

        for (const auto& note : renamed)
            blocks.add (note);

        if (! refused.isEmpty())
        {
            juce::StringArray lines { refused.size() == 1 ? "This file was not imported:" : "These files were not imported:" };
            for (const auto& reason : refused)
                lines.add (bullet + reason);
            blocks.add (lines.joinIntoString ("\n"));
        }

        return blocks.joinIntoString ("\n\n");
    }

    int loadButtonY (int h, int pageMode) noexcept
    {
        // With h = 600, a client mode places "Load preset" at 504, one 48-pixel row above the
        // client-data load button at 552; a chain page has no such row, so it gets 552.
        const int clientLoadY = h - 48;
        return (ProductTypes::isChainPage (pageMode) ? h : clientLoadY) - 48;
    }

    int listHeight (int h, int pageMode, BrowseVisibility visible) noexcept
    {
        // The list ends above the highest button shown below it: in a client
        // mode "Load preset" stands above "Load preset and client data".
        const int loadY = loadButtonY (h, pageMode);
        // Example with h = 600 in a client mode with every button shown: bottom starts at 600,
        // openFolder and load both lower it to 504, and loadWithClientData (552) leaves it at 504,
        // so the list is 504 minus margin and listTop.
        int bottom = visible.openFolder || visible.loadWithClientData ? h : loadY;
        if (visible.openFolder)
            bottom = juce::jmin (bottom, h - 96);
        if (visible.load)
            bottom = juce::jmin (bottom, loadY);
        if (visible.loadWithClientData)
            bottom = juce::jmin (bottom, h - 48);
        return juce::jmax (0, bottom - margin - listTop);
    }

    juce::Rectangle<int> formMessageArea (int h, int pageMode) noexcept
    {
        // The chain form's message starts one 48-pixel row higher than the client form's.
        const int top = ProductTypes::isChainPage (pageMode) ? 216 : 264;
        return { columnX, top, columnWidth, juce::jmax (0, h - margin - top) };
    }

    juce::Rectangle<int> questionArea() noexcept          { return { columnX, 120, columnWidth, 84 }; }
    juce::Rectangle<int> replaceButtonArea() noexcept     { return { columnX, 216, columnWidth, controlHeight }; }
    juce::Rectangle<int> keepEditingButtonArea() noexcept { return { columnX, 264, columnWidth, controlHeight }; }

    juce::Rectangle<int> noticeArea (int h) noexcept
    {
        // The notice runs from y 72 down to the margin above the bottom button row, which
        // bottomButtonArea places at h - 48.
        return { columnX, 72, columnWidth, juce::jmax (0, h - 48 - margin - 72) };
    }

    juce::Rectangle<int> bottomButtonArea (int h) noexcept
    {
        return { columnX, h - 48, columnWidth, controlHeight };
    }
}
