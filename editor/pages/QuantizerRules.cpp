/*
 * Pure functions behind the scale page. They build the preset lists, find a preset by id, work out
 * the pitch classes and names sent to the manager and shown to the user, choose what a refresh
 * selects, and place the card and its controls. The only inputs are preset lists, ids, a root and
 * the mode. No state is kept between calls, so each result depends only on its arguments.
 */
#include "editor/pages/QuantizerRules.h"

namespace
{
    constexpr int m = 16;                          // the margin
    constexpr int cardX = 64, cardWidth = 464, cardHeight = 224;
    constexpr int buttonSize = 2 * m;              // the keyboard's grid
    // Each key's circle overhangs its grid cell: 40 px keep the sharps'
    // names clear of the ring.
    constexpr int keyOverhang = 4;
    // 44 px: the row height shared by the rocker and the box.
    constexpr int controlsHeight = 64 - 20;        // the rocker's height
    constexpr int rockerWidth = 160, boxWidth = 224, labelHeight = 20;

    juce::Array<int> allClasses()
    {
        return { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    }

    bool isSharp (int pitchClass)
    {
        // The black keys of an octave starting at C. They go on the upper row of the keyboard.
        return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
    }
}

std::vector<ScalePreset> QuantizerRules::chainPresets()
{
    return {
        { "None", 1, allClasses() },
        { "Octaves", 2, { 0 } },
        { "Octaves and fifths", 3, { 0, 7 } },
        { "Major", 4, { 0, 2, 4, 5, 7, 9, 11 } },
        { "Minor", 5, { 0, 2, 3, 5, 7, 8, 10 } },
        { "Major Pentatonic", 6, { 0, 2, 4, 7, 9 } },
        { "Minor Pentatonic", 7, { 0, 3, 5, 7, 10 } },
        { "Custom", customId, allClasses() },
    };
}

std::vector<ScalePreset> QuantizerRules::clientPresets()
{
    const auto chain = chainPresets();
    // Indices 0, 1, 2 and 7 pick None, Octaves, Octaves and fifths and Custom. The ids stay the
    // same, so an option means the same preset in both modes.
    return { chain[0], chain[1], chain[2], chain[7] };
}

const ScalePreset& QuantizerRules::findPreset (const std::vector<ScalePreset>& presets, int id)
{
    jassert (! presets.empty());
    for (auto& preset : presets)
        if (preset.id == id)
            return preset;
    // An id that is not in the list (for example 4 in client mode) gives the first preset, "None",
    // not an error.
    return presets.front();
}

ScalePreset& QuantizerRules::findPreset (std::vector<ScalePreset>& presets, int id)
{
    // The const_cast is only applied to a reference into a non-const vector, so the result can be
    // changed safely.
    return const_cast<ScalePreset&> (findPreset (static_cast<const std::vector<ScalePreset>&> (presets), id));
}

juce::String QuantizerRules::rootName (int root)
{
    static const char* const names[] = { "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    // The double modulo keeps negative roots in range: -13 gives ((-1)+12)%12 = 11, "B".
    return names[((root % 12) + 12) % 12];
}

juce::Array<int> QuantizerRules::appliedPitchClasses (const ScalePreset& preset, int root, bool chainMode)
{
    const int offset = chainMode && preset.id != customId ? root : 0;

    juce::Array<int> classes;
    for (int p : preset.pitchClasses)
        classes.add (((offset + p) % 12 + 12) % 12);

    classes.sort();
    return classes;
}

juce::Array<int> QuantizerRules::toggled (juce::Array<int> custom, int pitchClass)
{
    const int index = custom.indexOf (pitchClass);
    if (index >= 0)
        custom.remove (index);
    else
        custom.add (pitchClass);
    return custom;
}

juce::String QuantizerRules::displayName (const std::vector<ScalePreset>& presets, int scaleOption, int root, bool chainMode)
{
    const auto& name = findPreset (presets, scaleOption).name;
    if (chainMode && name != "None" && name != "Custom")
        return pitchClassName (root) + " " + name;
    return name;
}

QuantizerRules::RefreshChoice QuantizerRules::choiceOnRefresh (const std::vector<ScalePreset>& presets, int scaleOption, bool chainMode)
{
    for (auto& preset : presets)
        if (preset.id == scaleOption)
            return { scaleOption, false };
    // The fallback is "Major" (4) in the chain mode and "Octaves and fifths" (3) for a client.
    // commit is true only on this path.
    return { chainMode ? 4 : 3, true };
}

bool QuantizerRules::rootStepsEnabled (int selectedId)
{
    return selectedId != customId;
}

juce::String QuantizerRules::pitchButtonText (int pitchClass, bool chainMode)
{
    return chainMode ? pitchClassName (pitchClass) : juce::String (pitchClass);
}

QuantizerRules::Layout QuantizerRules::layoutFor (juce::Rectangle<int> anchor, bool chainMode)
{
    Layout layout;
    // The card's bottom lies 2m above the anchor.
    const int top = anchor.getY() - 2 * m - cardHeight;
    layout.card = { cardX, top, cardWidth, cardHeight };

    // A piano octave: naturals below, sharps above, a gap between E and F.
    std::array<juce::Rectangle<int>, 12> cells;
    for (int i = 0; i < 12; ++i)
    {
        // Cells are 32 px apart from 96. Keys 5..11 move 16 px right to make the E–F gap: key 5
        // sits at 272, and key 11 at 464, ending at 496, 32 px inside the card's right edge at
        // 528.
        const int x = cardX + 2 * m + i * buttonSize + (i >= 5 ? m : 0);
        // Sharps sit one row above the naturals: at top+32 and top+64.
        cells[(size_t) i] = { x, top + (isSharp (i) ? 2 * m : 4 * m), buttonSize, buttonSize };
        layout.pitchButtons[(size_t) i] = cells[(size_t) i].expanded (keyOverhang);
    }

    // The controls start at top+128, below the separator at top+64+32+16 = top+112.
    const int controlsTop = top + 8 * m;
    const auto& first = cells[0];
    const auto& fifth = cells[5];
    layout.rocker = { first.getX(), controlsTop, rockerWidth, controlsHeight };
    layout.box = chainMode ? juce::Rectangle<int> (fifth.getX(), controlsTop, boxWidth, controlsHeight)
                           : juce::Rectangle<int> (cardX + (cardWidth - boxWidth) / 2, controlsTop, boxWidth, controlsHeight);
    layout.rootLabel = { layout.rocker.getX(), layout.rocker.getBottom() + m, rockerWidth, labelHeight };
    layout.scaleLabel = { layout.box.getX(), layout.box.getBottom() + m, boxWidth, labelHeight };

    layout.separator = { cardX + 2 * m, first.getBottom() + m, cardWidth - 4 * m, 1 };

    const float centre = (float) anchor.getX() + (float) anchor.getWidth() / 2.0f;
    const float bottom = (float) layout.card.getBottom();
    // A 32 px wide, 16 px deep triangle hangs under the card, centred on the anchor. With the card
    // bottom at 268 its tip is at 284.
    layout.pointer = { juce::Point<float> (centre - (float) m, bottom), { centre + (float) m, bottom },
                       { centre, bottom + (float) m } };
    return layout;
}
