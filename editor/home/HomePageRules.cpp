/*
 * Pure functions that turn the play state, the chain's size and selection, and a stage's kind,
 * modes and settings into button enablement and the page's texts. They keep no state beyond the
 * three glyph strings built once below, so each answer depends only on its arguments.
 */
#include "editor/home/HomePageRules.h"

#include "engine/music/MusicText.h"
#include "editor/modules/ModuleKinds.h"
#include "engine/PitchSequencerManager.h"
#include "engine/kinds/RhythmMidiModule.h"

namespace HomePageRules
{
    namespace
    {
        // Built once and appended to the stage and progression button texts.
        const juce::String upTriangle = juce::String::charToString (0x25b4);
        const juce::String downTriangle = juce::String::charToString (0x25be);
        const juce::String emDash = juce::String::charToString (0x2014);
    }

    TransportStates transportAtConstruction (int s) noexcept
    {
        // For 0, 1 and 2 this matches transportForPlayState; any other value still enables play
        // and stop but not pause, instead of leaving things unchanged.
        return { s != 0, s == 0, s != 2 };
    }

    std::optional<TransportStates> transportForPlayState (int s) noexcept
    {
        switch (s)
        {
            case 0:  return TransportStates { false, true, true };
            case 1:  return TransportStates { true, false, true };
            case 2:  return TransportStates { true, false, false };
            // nullopt tells the caller to leave the buttons as they are.
            default: return std::nullopt;
        }
    }

    NavigationVisibility navigationVisibility (int pageMode, int selected, int numStages, bool chainFull) noexcept
    {
        NavigationVisibility v;
        // Outside MIDI chain mode every flag stays false.
        if (pageMode != midiChainMode)
            return v;

        if (numStages <= 0)
        {
            v.append = true;
            return v;
        }

        // Uses >= so a selection at or past the end counts as the last stage. Stage index 2 of 3,
        // chain not full: previous, append and insert-before show, while next and insert-after do
        // not.
        const bool onLast = selected + 1 >= numStages;
        v.previous = selected > 0;
        v.next = ! onLast;
        v.append = onLast && ! chainFull;
        v.insertBefore = ! chainFull;
        v.insertAfter = ! onLast && ! chainFull;
        return v;
    }

    juce::String headerText (int pageMode)
    {
        switch (pageMode)
        {
            case midiChainMode:  return "Connected to MIDI";
            case glasstideMode:  return "Connected to Glass Tide";
            case fernhollowMode: return "Connected to Fernhollow";
            // Other modes, noPageMode among them, get an empty header.
            default:             return {};
        }
    }

    juce::String chainColumnTitle (int pageMode)
    {
        return pageMode == midiChainMode ? "Chain" : "Sequencer";
    }

    juce::String stageTitle (int pageMode, int selected, int kind)
    {
        const auto name = ModuleKinds::titleName (kind);
        return pageMode == midiChainMode ? juce::String (selected + 1) + ". " + name : name;
    }

    juce::String stageModeLabel (int pageMode, int kind, int mode)
    {
        if (pageMode != midiChainMode)
            return {};

        // Passing kinds show no mode label, whatever their mode.
        if (PitchSequencerManager::isPassingKind (kind))
            return {};

        switch (mode)
        {
            case 1:  return "(Generate)";
            case 2:  return kind == PitchSequencerManager::Rhythm ? "(Rearrange)" : "(Transpose)";
            case 3:  return "(Branch)";
            default: return {};
        }
    }

    juce::String stageButtonText (int selected, int kind, int mode, int rearrangeMode)
    {
        const auto namePart = juce::String (selected + 1) + ". " + ModuleKinds::stageButtonName (kind);

        juce::String modePart;
        // Probability and Timing get a fixed text without the down triangle; every other kind ends
        // with one.
        if (kind == PitchSequencerManager::Probability)
            modePart = "Mask MIDI";
        else if (kind == PitchSequencerManager::Timing)
            modePart = "Delay MIDI";
        else
        {
            // A Rhythm stage outside mode 1 names its rearrange mode: Mask reads "Mask MIDI", any
            // other value "Hold MIDI".
            if (kind == PitchSequencerManager::Rhythm && mode != 1)
                modePart = rearrangeMode == (int) RearrangeMode::Mask ? "Mask MIDI" : "Hold MIDI";
            else if (mode == 1)
                modePart = "Generate MIDI";
            else if (mode == 2)
                modePart = "Transpose MIDI";
            else
                modePart = "Add MIDI";
            modePart << " " << downTriangle;
        }

        return namePart + " " + emDash + " " + modePart;
    }

    std::optional<juce::String> progressionText (const ProgressionSettings& p)
    {
        juce::String text;
        switch (p.type)
        {
            case ProgressionType::LoopFinishes:
                text = "Every loop";
                break;
            case ProgressionType::NoteReceived:
                text = "Every MIDI note";
                break;
            case ProgressionType::TimePeriod:
                // Synced periods name the division; free ones of a second or more show one decimal
                // ("Every 1.5 seconds"), and shorter ones show milliseconds (0.25 gives "Every 250
                // milliseconds").
                if (p.synced)
                    text = "Every " + timeDivisionLongName (p.syncedLengthIndex);
                else if (p.seconds >= 1.0)
                    text = "Every " + juce::String (p.seconds, 1) + " seconds";
                else
                    text = "Every " + shortestNumber (p.seconds * 1000.0) + " milliseconds";
                break;
            default:
                // Any other progression type yields nothing.
                return std::nullopt;
        }
        return text + " " + upTriangle;
    }

    juce::String shortestNumber (double value)
    {
        // Six decimals are more than any of these texts shows; the noise of
        // a product such as 0.1 x 1000 goes with the trailing zeros.
        auto text = juce::String (value, 6);
        // Trimmed only when a point is present, so 100 keeps its zeros. 0.1 * 1000 prints as
        // "100.000000", loses its zeros to "100." and then the point.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A tiny negative value prints as "-0.000000" and trims to "-0", written as "0".
        if (text == "-0")
            text = "0";
        return text;
    }

    juce::String glideText (double t)
    {
        // 1.5 gives "1.5s glide"; 0.25 gives "250ms glide".
        const auto amount = t >= 1.0 ? juce::String (t, 1) + "s" : shortestNumber (t * 1000.0) + "ms";
        return amount + " glide";
    }

    juce::String sequenceLengthText (int bars)
    {
        return bars == 1 ? juce::String ("1 bar") : juce::String (bars) + " bars";
    }

    std::pair<bool, bool> sequenceLengthSteps (int bars) noexcept
    {
        // First, "-" is usable above the minimum bar count; second, "+" is usable below the
        // maximum.
        return { bars > PitchSequencerManager::minSequenceBars, bars < PitchSequencerManager::maxSequenceBars };
    }
}
