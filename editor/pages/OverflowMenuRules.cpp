/*
 * Computes the overflow menu's texts, key test, font fitting and list geometry as plain functions
 * with no component state. `layoutList` stacks the entries top to bottom from one running y and
 * returns the total as `contentHeight`. Entries it does not place keep empty rectangles.
 */
#include "editor/pages/OverflowMenuRules.h"

#include "editor/pages/PresetsPageRules.h"
#include "engine/music/MusicText.h"

namespace OverflowMenuRules
{
    juce::String disconnectText (int pageMode)
    {
        const auto client = PresetsPageRules::clientNameFor (pageMode);
        // An empty client name for the page mode falls back to "MIDI output".
        return "Disconnect from " + (client.isEmpty() ? juce::String ("MIDI output") : client);
    }

    bool isCloseKey (const juce::KeyPress& key)
    {
        const auto m = key.getModifiers();
        // Command also disqualifies the key, so only a bare Escape closes the menu.
        return key.getKeyCode() == juce::KeyPress::escapeKey && ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isAltDown()
            && ! m.isCommandDown();
    }

    bool textFits (const juce::Font& font, const juce::String& text, int width, int height, bool wrap)
    {
        if (! wrap)
            return std::ceil (font.getStringWidthFloat (text)) <= (float) width && font.getHeight() <= (float) height;

        juce::GlyphArrangement glyphs;
        // The height is effectively unbounded and up to 1000 lines are allowed, so the text wraps
        // freely at the width and is never squeezed.
        glyphs.addFittedText (font, text, 0.0f, 0.0f, (float) width, 100000.0f, juce::Justification::topLeft, 1000, 1.0f);
        // Lines are counted as the wrapped height over the font height, at least one. For example,
        // a 30-high box with a 14-high font rounds to 2 lines and needs 28. Empty text gives a
        // zero-high box and still counts as one line.
        const auto lines = juce::jmax (1, juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getHeight() / font.getHeight()));
        return (float) lines * font.getHeight() <= (float) height;
    }

    juce::Font largestFittingFont (const juce::Array<juce::Font>& fonts, const juce::String& text, int width, int height,
                                   bool wrap)
    {
        // The list is tried in its given order, so callers order it largest first.
        for (const auto& font : fonts)
            if (textFits (font, text, width, height, wrap))
                return font;
        return fonts.getLast();
    }

    juce::String barsText (double value)
    {
        return juce::String ((int) value) + " bars";
    }

    juce::String midiNoteText (double value)
    {
        const int v = (int) value;
        // The value is truncated before the range check. For example, 60 shows the name of note
        // 48.
        return v < 0 || v > 127 ? juce::String ("None") : noteNumberToName (v - 12);
    }

    juce::String ccText (double value)
    {
        const int v = (int) value;
        return v < 0 || v > 127 ? juce::String ("None") : "CC " + juce::String (v);
    }

    int nextPlaybackSyncing (int syncing) noexcept
    {
        // The step wraps 2 back to 0.
        return syncing >= 0 && syncing <= 2 ? (syncing + 1) % 3 : syncing;
    }

    std::optional<int> rollerSetting (double value) noexcept
    {
        // Truncation toward zero maps values just below 0, such as -0.5, to 0 and so to a setting
        // rather than to absent.
        const int v = (int) value;
        if (v < 0 || v > 127)
            return std::nullopt;
        return v;
    }

    juce::String saveDefaultsResultText (bool written)
    {
        return written ? "Saved as default!" : "Could not save defaults";
    }

    juce::String clearDefaultsResultText (bool written)
    {
        return written ? "Cleared!" : "Could not clear defaults";
    }

    juce::String manualAddress()       { return juce::String (fileServerAddress) + "/lumivane_manual.pdf"; }
    juce::String videoManualAddress()  { return juce::String (fileServerAddress) + "/lumivane_video_manual.html"; }

    ListLayout layoutList (const ListVisibility& visible)
    {
        // Left column at 32; full-width items 328 wide; a labelled row's label
        // is 164 wide and its control sits at 204, 156 wide.
        constexpr int left = 32, full = 328, half = 164, controlX = 204, control = 156, row = 32;

        ListLayout l;
        int y = 0;

        const auto labelledRow = [&] (juce::Rectangle<int>& label, juce::Rectangle<int>& widget)
        {
            label = { left, y, half, row };
            widget = { controlX, y, control, row };
        };

        l.presets = { left, y, full, row };
        y += 48;
        l.assignableParameters = { left, y, full, row };
        y += 48;
        l.undo = { left, y, control, row };
        l.redo = { controlX, y, control, row };
        y += 48;

        // Chain mode adds the export block here and the channel row below, 88 + 48 = 136 pixels in
        // all.
        if (visible.chainMode)
        {
            l.exportLabel = { left, y, full, 44 };
            l.dragButton = { left, y + 40, control, row };
            l.barsRoller = { controlX, y + 40, control, row };
            y += 88;
        }

        l.syncingLabel = { left, y, full, 44 };
        l.transportSwitcher = { left, y + 40, half, 44 };
        l.midiMessagesSwitcher = { 196, y + 40, half, 44 };
        y += 88;

        // Without MIDI control, the syncing block is one labelled row and a description, 96 pixels
        // in all.
        if (! visible.midiControl)
        {
            labelledRow (l.transportSyncingLabel, l.transportSyncingButton);
            l.transportSyncingDescription = { left, y + 40, full, 64 };
            y += 96;
        }
        else
        {
            labelledRow (l.startNoteLabel, l.startNoteRoller);
            y += 40;
            // With hold on, the stop-note row is skipped and the description moves up 40.
            if (! visible.hold)
            {
                labelledRow (l.stopNoteLabel, l.stopNoteRoller);
                y += 40;
            }
            l.startStopDescription = { left, y, full, 96 };
            y += 104;
            labelledRow (l.holdLabel, l.holdButton);
            y += 40;
            l.holdDescription = { left, y, full, 64 };
            y += 64;
            labelledRow (l.ccLabel, l.ccRoller);
            y += 40;
            l.ccDescription = { left, y, full, 64 };
            y += 64;
            labelledRow (l.stopBehaviourLabel, l.stopBehaviourButton);
            y += 48;
        }

        // 164 x 1.33 - 8 and 164 x 0.66 - 8, the second 16 after the first.
        const int saveWidth = (int) (half * 1.33 - 8), clearWidth = (int) (half * 0.66 - 8);
        // The widths come to 210 and 100, so Clear starts at x 258.
        l.saveDefaults = { left, y, saveWidth, row };
        l.clearDefaults = { left + saveWidth + 16, y, clearWidth, row };
        y += 48;

        l.parameterNote = { left, y, full, 64 };
        y += 80;

        if (visible.chainMode)
        {
            labelledRow (l.channelLabel, l.channelRoller);
            // The separator sits 16 above the channel row in chain mode and 16 above the manual
            // row otherwise.
            l.separatorY = y - 16;
            y += 48;
        }

        l.manual = { left, y, half, row };
        l.videoManual = { 196, y, half, row };
        if (! visible.chainMode)
            l.separatorY = y - 16;
        y += 48;

        // For example, outside chain mode and without MIDI control the height is 144 + 88 + 96 +
        // 48 + 80 + 48 = 504.
        l.contentHeight = y;
        return l;
    }
}
