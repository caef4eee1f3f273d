/*
 * Turns small integer codes into the answers that the two stage overlays apply, with no shared
 * state, so each result depends only on its arguments. The mode panel asks here for its button and
 * reset texts, its note-length choices and which length knobs show, whether reset acts, its card
 * height and where its buttons go. The progression panel asks for its advance choices, its card
 * width and the keep-notes flag after a type change.
 */
#include "editor/home/StageOptionRules.h"

namespace ModePanelRules
{
    juce::String transposeButtonText (int kind)
    {
        return kind == beatKind ? "Rearrange" : "Transpose";
    }

    juce::String resetLabelText (int kind)
    {
        return kind == beatKind ? "Reset on notes\nreceived" : "Reset";
    }

    std::vector<Item> noteLengthItems (int progressionType)
    {
        std::vector<Item> items;
        // Relative (1) is offered only while the stage advances on a time period (type 2). Seconds
        // and Musical are offered under every type.
        if (progressionType == 2)
            items.push_back ({ 1, "Relative" });
        items.push_back ({ 2, "Seconds" });
        items.push_back ({ 3, "Musical" });
        // Under type 3 the list comes out in id order as Seconds, Musical, Mirror, Hold.
        if (progressionType == 3)
        {
            items.push_back ({ 4, "Mirror" });
            items.push_back ({ 5, "Hold" });
        }
        return items;
    }

    NoteLengthKnobs noteLengthKnobs (int g)
    {
        NoteLengthKnobs k;
        // Mirror (4) and Hold (5) show the relative knob but leave it disabled, so only Relative
        // (1) lets it turn. A type outside 1–5 shows no knob.
        k.relativeVisible = g == 1 || g == 4 || g == 5;
        k.relativeEnabled = g == 1;
        k.secondsVisible = g == 2;
        k.musicalVisible = g == 3;
        return k;
    }

    bool resetEnabled (int progressionType)
    {
        return progressionType != 3;
    }

    juce::String rearrangeDescription (int rearrangeMode)
    {
        switch (rearrangeMode)
        {
            case 1: return "Incoming notes will be masked by whether or not the Beat sequencer is currently on an active stage.";
            case 2: return "An incoming note will be held and then played on the next active stage. Only the last note received will be played.";
            case 3: return "Incoming notes will be held and then played on the next active stage.";
            // A mode outside 1–3 gets no description.
            default: return {};
        }
    }

    int cardHeight (int mode)
    {
        switch (mode)
        {
            case generateMode: return 204 + 148;
            case transposeMode: return 204 + 16;
            case branchMode: return 204 + 176;
            default: return 204;
        }
    }

    std::vector<int> modeButtonXs (int numButtons, int cardX)
    {
        std::vector<int> xs;
        if (numButtons <= 0)
            return xs;
        // Worked example: three buttons make 3*160 + 2*16 = 512 px. The row then starts at cardX +
        // (544 - 512)/2 = cardX + 16, and the xs are cardX+16, cardX+192 and cardX+368.
        const int rowWidth = numButtons * modeButtonWidth + (numButtons - 1) * modeButtonGap;
        const int left = cardX + (cardWidth - rowWidth) / 2;
        for (int i = 0; i < numButtons; ++i)
            xs.push_back (left + i * (modeButtonWidth + modeButtonGap));
        return xs;
    }
}

namespace ProgressionRules
{
    std::vector<Item> advanceChoices (const std::function<bool (int)>& isAllowed, int pageMode)
    {
        std::vector<Item> items;
        // Choices come in the order period, loop, note, not by id. Loop is dropped on chain pages
        // even when the module allows it.
        if (isAllowed (2))
            items.push_back ({ 2, "a time period ends" });
        if (! ProductTypes::isChainPage (pageMode) && isAllowed (1))
            items.push_back ({ 1, "a loop finishes" });
        if (isAllowed (3))
            items.push_back ({ 3, "a note is received" });
        return items;
    }

    int cardWidth (bool hasStage, int progressionType)
    {
        if (! hasStage)
            return 1;
        // The base is 512. Type 2 widens it by 192 to 704, type 3 by 112 to 624, and type 1 stays
        // at 512.
        int width = 208 + 64 + 240;
        if (progressionType == 2)
            width += 2 * (16 + 80);
        else if (progressionType == 3)
            width += 80 + 32;
        return width;
    }

    bool keepOriginalNotesAfter (int oldType, int newType, bool keepOriginalNotes)
    {
        // An unchanged type keeps the flag. A switch to a period forces it on, a switch to notes
        // forces it off, and a switch to any other type keeps it.
        if (newType == oldType)
            return keepOriginalNotes;
        if (newType == 2)
            return true;
        if (newType == 3)
            return false;
        return keepOriginalNotes;
    }
}
