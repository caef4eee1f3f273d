#pragma once

// Names and value texts of the MODULE / MODULE_PARAM state elements, and the
// helpers that write and read them. Shared by every module kind and by the
// sequencer state writer.

#include <juce_core/juce_core.h>

#include <optional>

namespace ModuleStateKeys
{
    inline const juce::String moduleTag { "MODULE" };
    inline const juce::String moduleParamTag { "MODULE_PARAM" };

    inline const juce::Identifier idAttribute { "id" };
    inline const juce::Identifier indexAttribute { "index" };
    inline const juce::Identifier valueAttribute { "value" };

    inline const juce::String moduleType { "saveStateModuleType" };
    inline const juce::String keepOriginalNotes { "saveStateGenerateModeKeepOriginalNotes" };
    inline const juce::String resetOnMidi { "saveStateGenerateModeResetOnMidi" };
    inline const juce::String gateLengthType { "saveStateGenerateModeGateLengthType" };
    inline const juce::String gateRelativeLength { "saveStateGenerateModeGateLengthRelativeLength" };
    inline const juce::String gateSecondsLength { "saveStateGenerateModeGateLengthSecondsLength" };
    inline const juce::String gateSyncedLength { "saveStateGenerateModeGateLengthSyncedLength" };
    inline const juce::String velocity { "saveStateGenerateModeVelocity" };
    inline const juce::String transposeType { "saveStateModifyModeTransposeType" };
    inline const juce::String branchKeepOriginal { "saveStateAddingModeKeepOriginalNote" };
    inline const juce::String branchTransposed { "saveStateAddingModeTranposed" };   // spelt as stored
    inline const juce::String branchPolyphonic { "saveStateAddingModePolyphonic" };
    inline const juce::String branchGated { "saveStateAddingModeGated" };
    inline const juce::String branchProbability { "saveStateAddingModeProbability" };
    inline const juce::String progression { "saveStateProgression" };
    inline const juce::String moduleData { "saveStateSerializedModuleData" };

    constexpr int numModuleKeys = 16;

    // The sixteen module keys in the order a save first writes them.
    const juce::String& moduleKey (int index);

    // Position of `id` among the sixteen keys, or -1.
    int moduleKeyIndex (const juce::String& id);
}

// Finds the first child of `parent` with `tag` whose "id" is `id` (and, when
// given, whose "index" is `index`) and sets its "value"; appends a new child
// (attributes id, index, value in that order) when there is none. Returns the
// child, or nullptr when parent is null.
juce::XmlElement* setModuleParam (juce::XmlElement* parent,
                                  const juce::String& tag,
                                  const juce::String& id,
                                  const juce::String& value,
                                  const std::optional<juce::String>& index = std::nullopt);

// Value texts of saved states.
juce::String boolToStateText (bool value);
// At most six significant digits in the C locale, as printf's %g.
juce::String doubleToStateText (double value);
// The framework's memory-block text: byte count, '.', six bits per character.
juce::String blockToStateText (const juce::MemoryBlock& block);
// Decodes a block text. A text without the full stop, or one that declares a
// negative size or more bytes than its characters can carry, gives an empty
// block, so no hostile size is ever allocated.
juce::MemoryBlock blockFromStateText (const juce::String& text);
