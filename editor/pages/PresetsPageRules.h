#pragma once

// What the presets page decides, without a window: which records a page
// mode lists and under which names, what a save writes, the texts it shows
// and where its controls go.

#include "processor/Presets.h"

#include <juce_graphics/juce_graphics.h>

namespace PresetsPageRules
{
    // The product a page lists, as a ProductType's number (Glasstide,
    // Fernhollow, the MIDI chain); None's for a mode without presets.
    int productKindFor (int pageMode) noexcept;

    // The client a page talks to: "Glass Tide", "Fernhollow"; empty in the
    // chain mode and without a page.
    juce::String clientNameFor (int pageMode);

    // Appended to the names of records that carry client data.
    juce::String nameSuffixFor (int pageMode);

    // The records that suit the page, in their order, those with client data
    // renamed with the page's suffix. Nothing for a mode without presets.
    juce::Array<Presets::Preset> presetsForPage (const juce::Array<Presets::Preset>& presets, int pageMode);

    // The products a new preset is saved for; empty when the page saves
    // nothing of that kind.
    juce::Array<int> saveKindsFor (int pageMode, bool withClientData);

    // A row's text, "name|description" when the record has a description,
    // and its height.
    juce::String rowText (const Presets::Preset& preset);
    int rowHeight (bool hasDescription) noexcept;
    constexpr int listBottomPadding = 16;

    // Texts the page shows.
    juce::String replaceQuestion (const juce::String& name);
    juce::String waitingForClientText (int pageMode);
    juce::String clientDidNotAnswerText (int pageMode);
    juce::String noFileBrowserText (const juce::File& folder);
    // Empty when the import needs no word: every file came in as it was.
    juce::String importReportText (const juce::StringArray& renamed, const juce::StringArray& refused);

    // Layout in base pixels; h is the page's height (508 at base size).
    struct BrowseVisibility
    {
        bool openFolder = true;
        bool loadWithClientData = false;
        bool load = false;
    };

    constexpr int columnX = 424, columnWidth = 328, controlHeight = 32, margin = 16;
    constexpr int listTop = 120, scrollBarThickness = 6;
    constexpr int closingEdgeX = 392;    // a press left of it closes the page

    // The load button's top: above the client-data load button, or at the
    // bottom row in the chain mode.
    int loadButtonY (int h, int pageMode) noexcept;

    // The height of the list area, down to the first visible bottom button.
    int listHeight (int h, int pageMode, BrowseVisibility visible) noexcept;

    // The form's message below its buttons; the question that asks before
    // a preset is replaced, with its two buttons; a notice above its "OK"
    // button.
    juce::Rectangle<int> formMessageArea (int h, int pageMode) noexcept;
    juce::Rectangle<int> questionArea() noexcept;
    juce::Rectangle<int> replaceButtonArea() noexcept;
    juce::Rectangle<int> keepEditingButtonArea() noexcept;
    juce::Rectangle<int> noticeArea (int h) noexcept;
    juce::Rectangle<int> bottomButtonArea (int h) noexcept;
}
