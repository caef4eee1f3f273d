// The table of sequence-wide settings and what reads and writes them.

#include "SequenceSettings.h"

#include "ManagerInternals.h"

#include <limits>

namespace ids = SequencerTreeIds;
using manager_internal::intFromVar;

const juce::String SequenceSettings::psmTag { "PSM" };
const juce::String SequenceSettings::versionText { "1.0.6" };

namespace
{
    // Bounds the client id entry below, whose lower bound -anyInt - 1 is the smallest int, so that
    // entry accepts every int; the subtraction is exact in double.
    constexpr double anyInt = (double) std::numeric_limits<int>::max();

    // Reads a tree array of whole numbers, all or nothing.
    std::optional<juce::Array<int>> intsFromVar (const juce::var& value, const SequenceSettings::Entry& entry)
    {
        // A var that is not an array has no array pointer, so any non-array value is refused
        // outright.
        const auto* items = value.getArray();
        if (items == nullptr)
            return std::nullopt;

        juce::Array<int> result;
        // One item that is not a whole number, or lies outside the entry's range, drops the whole
        // array: with a range of 0 to 11, [0, 4, 12] gives nothing at all rather than [0, 4].
        for (const auto& item : *items)
        {
            const auto v = intFromVar (item);
            if (! v || ! entry.accepts (*v))
                return std::nullopt;
            result.add (*v);
        }
        // An empty array comes back as an empty result, not as a refusal; the caller decides what
        // empty means.
        return result;
    }

    std::optional<bool> boolFromVar (const juce::var& value)
    {
        // A real bool is taken as it stands; anything else must be the whole number 0 or 1, so 2
        // or -1 is refused.
        if (value.isBool())
            return (bool) value;
        const auto v = intFromVar (value);
        if (! v.has_value() || (*v != 0 && *v != 1))
            return std::nullopt;
        return *v == 1;
    }
}

//==============================================================================
template <bool NoteControlSettings::*field>
void SequenceSettings::readFlag (Manager& m, const Entry&, StateLoad&, const juce::String&, int value, int)
{
    // Any positive value sets the flag, while zero or a negative value clears it.
    m.noteControl.*field = value > 0;
}

template <bool NoteControlSettings::*field>
juce::StringArray SequenceSettings::writeFlag (const Copy& c)
{
    // Writes the flag as the single text that boolText makes of it.
    return one (boolText (c.noteControl.*field));
}

template <bool NoteControlSettings::*field>
bool SequenceSettings::undoFlag (Manager& m, const Entry&, const juce::var& value)
{
    // Returns false both for a value that cannot be read and for one equal to the current flag, so
    // true always means the field changed.
    const auto v = boolFromVar (value);
    if (! v || *v == m.noteControl.*field)
        return false;
    m.noteControl.*field = *v;
    return true;
}

// A note or controller: a negative number in a state, or -1 in the tree,
// means none.
template <std::optional<int> NoteControlSettings::*field, bool SequenceSettings::StateLoad::*seen>
void SequenceSettings::readNote (Manager& m, const Entry& e, StateLoad& load, const juce::String&, int value, int)
{
    // Negative means none; a larger value is clamped to the entry's maximum, so 200 with a maximum
    // of 127 is stored as 127. The seen marker is set either way.
    m.noteControl.*field = value < 0 ? std::optional<int>() : std::optional<int> (juce::jmin (value, (int) e.maxValue));
    load.*seen = true;
}

template <std::optional<int> NoteControlSettings::*field>
juce::StringArray SequenceSettings::writeNote (const Copy& c)
{
    const auto& note = c.noteControl.*field;
    // An unset note writes no values at all rather than a placeholder.
    return note ? one (juce::String (*note)) : juce::StringArray();
}

template <std::optional<int> NoteControlSettings::*field>
bool SequenceSettings::undoNote (Manager& m, const Entry& e, const juce::var& value)
{
    // Above the range refused; below it unset.
    const auto v = intFromVar (value);
    // Unlike readNote, a value above the maximum is refused rather than clamped: 128 is refused,
    // while -1 clears the note.
    if (! v.has_value() || *v > (int) e.maxValue)
        return false;

    const auto note = *v >= 0 ? std::optional<int> (*v) : std::optional<int>();
    // Two empty optionals compare equal, so clearing a note that is already unset reports no
    // change.
    if (note == m.noteControl.*field)
        return false;
    m.noteControl.*field = note;
    return true;
}

//==============================================================================
const std::vector<SequenceSettings::Entry>& SequenceSettings::all()
{
    using NC = NoteControlSettings;
    using L = StateLoad;
    // Preset handling per entry: kept, left out of every preset, or left out only of MIDI chain
    // presets (see leftOutOfPreset).
    constexpr auto kept = InPreset::kept;
    constexpr auto leftOut = InPreset::leftOut;
    constexpr auto leftOutOfMidiChain = InPreset::leftOutOfMidiChain;

    // Built once, on the first call, as a function-local static. Each entry holds its state key,
    // its tree id (null when the tree does not carry it), a minimum and a maximum, a flag that is
    // true only on the two entries whose writers return several values, its preset handling, its
    // reach bits for raise, then a reader, a writer and an undo handler. The undo handler is null
    // where tree values are not taken back. Readers get the raw text, its whole-number value and a
    // looper index.
    static const std::vector<Entry> table {
        { "saveStateVersionNumber", nullptr, 0, 0, false, kept, fieldOnly,
          [] (Manager&, const Entry&, StateLoad& load, const juce::String&, int, int) { load.versionSeen = true; },
          [] (const Copy&) { return one (versionText); },
          nullptr },

        { "saveStateConnectedToClient", nullptr, 0, 1, false, leftOut, fieldOnly,
          [] (Manager& m, const Entry&, StateLoad&, const juce::String&, int value, int) { m.connectedToClient = value > 0; },
          [] (const Copy& c) { return one (boolText (c.connectedToClient)); },
          nullptr },

        { "saveStateConnectedClientId", nullptr, -anyInt - 1, anyInt, false, leftOut, fieldOnly,
          [] (Manager& m, const Entry&, StateLoad&, const juce::String&, int value, int) { m.connectedClientId = value; },
          [] (const Copy& c) { return one (juce::String (c.connectedClientId)); },
          nullptr },

        { "saveStateConnectedClientType", nullptr, ProductTypes::toInt (ProductType::None),
          ProductTypes::toInt (ProductType::Fernhollow), false, leftOut, fieldOnly,
          [] (Manager& m, const Entry& e, StateLoad&, const juce::String&, int value, int)
          {
              // An out-of-range type is ignored, and the previous type stays.
              if (e.accepts (value))
                  m.connectedClientType = value;
          },
          [] (const Copy& c) { return one (juce::String (c.connectedClientType)); },
          nullptr },

        { "saveStatePlaybackSyncing", &ids::playbackSyncing, 0, 2, false, kept, editorSyncing | clientSyncing,
          [] (Manager& m, const Entry& e, StateLoad&, const juce::String&, int value, int)
          {
              // The range is checked here because setPlaybackSyncing receives the value unchecked.
              if (e.accepts (value))
                  m.setPlaybackSyncing (value, false);
          },
          [] (const Copy& c) { return one (juce::String (c.playbackSyncing)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = intFromVar (value);
              if (! v || ! e.accepts (*v) || *v == m.playbackSyncing.load())
                  return false;
              // Undo writes the field directly instead of going through setPlaybackSyncing.
              m.playbackSyncing = *v;
              return true;
          } },

        // A state moves the scale with the root, as the setter does.
        { "saveStateRootNote", &ids::rootNote, 0, 11, false, leftOut, fieldOnly,
          [] (Manager& m, const Entry&, StateLoad& load, const juce::String&, int value, int)
          {
              // The value reaches setRootNote without a range check in this reader.
              m.setRootNote (value);
              load.rootSeen = true;
          },
          [] (const Copy& c) { return one (juce::String (c.context.rootNote)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = intFromVar (value);
              if (! v || ! e.accepts (*v))
                  return false;
              // Undo sets only the stored root; it does not call setRootNote, so the scale is not
              // moved with it.
              m.context.rootNote = *v;
              return true;
          } },

        // Applied after the loop: older states count it differently.
        { "saveStateOctave", &ids::octave, -1, PitchSequencerManager::maxOctave, false, kept, fieldOnly,
          [] (Manager&, const Entry&, StateLoad& load, const juce::String&, int value, int) { load.octave = value; },
          [] (const Copy& c) { return one (juce::String (c.context.octave)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = intFromVar (value);
              if (! v || ! e.accepts (*v))
                  return false;
              // Undo stores the octave as given, without the adjustment the load applies after the
              // loop.
              m.context.octave = *v;
              return true;
          } },

        { "saveStateActiveLooperOrOutputCount", nullptr, 1, PitchSequencerManager::numLoopers, false, kept, fieldOnly,
          [] (Manager& m, const Entry& e, StateLoad&, const juce::String&, int value, int)
          {
              // Clamped into range, so a stored 0 becomes 1 and a value above numLoopers becomes
              // numLoopers.
              m.setActiveLooperOrOutputCount (juce::jlimit ((int) e.minValue, (int) e.maxValue, value));
          },
          [] (const Copy& c) { return one (juce::String (c.context.activeLooperOrOutputCount)); },
          nullptr },

        { "saveStateSequenceLengthBars", &ids::sequenceLength, PitchSequencerManager::minSequenceBars,
          PitchSequencerManager::maxSequenceBars, false, kept, editorSequenceLength,
          [] (Manager& m, const Entry& e, StateLoad&, const juce::String&, int value, int)
          {
              // Clamped first, then mirrored into the tree so that the tree matches the context.
              m.context.sequenceLengthBars = juce::jlimit ((int) e.minValue, (int) e.maxValue, value);
              m.writeSetting (ids::sequenceLength, m.context.sequenceLengthBars);
          },
          [] (const Copy& c) { return one (juce::String (c.context.sequenceLengthBars)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = intFromVar (value);
              if (! v || ! e.accepts (*v) || *v == m.context.sequenceLengthBars)
                  return false;
              m.context.sequenceLengthBars = *v;
              return true;
          } },

        { "saveStateSequencerLengthType", &ids::sequenceLengthType, (int) SequenceLengthType::FreeRunning,
          (int) SequenceLengthType::RestartEveryLoop, false, kept, fieldOnly,
          [] (Manager& m, const Entry&, StateLoad&, const juce::String&, int value, int)
          {
              // Only the two known values change the reset mode; any other value leaves it as it
              // was.
              if (value == (int) SequenceLengthType::FreeRunning)
                  m.turnOffReset();
              else if (value == (int) SequenceLengthType::RestartEveryLoop)
                  m.turnOnReset (-1);
          },
          [] (const Copy& c) { return one (juce::String (c.context.sequenceLengthType)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = intFromVar (value);
              if (! v || ! e.accepts (*v))
                  return false;
              // Undo stores the type alone, without calling turnOnReset or turnOffReset.
              m.context.sequenceLengthType = *v;
              return true;
          } },

        // The scale is applied after the loop, option and pitches together.
        { "saveStateScaleOption", &ids::scaleOption, (int) ScaleOption::None, (int) ScaleOption::Custom, false,
          leftOutOfMidiChain, clientScale,
          [] (Manager&, const Entry& e, StateLoad& load, const juce::String&, int value, int)
          {
              if (e.accepts (value))
              {
                  // Only staged in the load here; nothing in the manager changes until the scale
                  // is applied after the loop.
                  load.scaleOption = value;
                  load.scalePresent = true;
              }
          },
          [] (const Copy& c) { return one (juce::String (c.context.scaleOption)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = intFromVar (value);
              if (! v || ! e.accepts (*v) || *v == m.context.scaleOption)
                  return false;
              m.context.scaleOption = *v;
              // An undo that changes the option also marks the scale as set, matching what
              // applying a scale does.
              m.context.scaleHasBeenSet = true;
              return true;
          } },

        // Applied after the scale, which would otherwise mark it set.
        { "saveStateScaleHasBeenSet", nullptr, 0, 1, false, leftOutOfMidiChain, fieldOnly,
          [] (Manager&, const Entry&, StateLoad& load, const juce::String&, int value, int) { load.scaleHasBeenSet = value > 0; },
          [] (const Copy& c) { return one (boolText (c.context.scaleHasBeenSet)); },
          nullptr },

        { "saveStateQuantizedPitch", &ids::quantizedPitches, 0, 11, true, leftOutOfMidiChain, clientScale,
          // Each class once, and only classes: a file repeating one cannot
          // grow the scale every note is searched against.
          [] (Manager&, const Entry& e, StateLoad& load, const juce::String&, int value, int)
          {
              // A repeated class is added once, so 4, 4, 7 gives 4, 7. Any entry, even a refused
              // one, still marks the scale as present.
              if (e.accepts (value) && ! load.pitches.contains (value))
                  load.pitches.add (value);
              load.scalePresent = true;
          },
          [] (const Copy& c)
          {
              // One value per stored class, in stored order.
              juce::StringArray values;
              for (auto p : c.context.quantizedPitches)
                  values.add (juce::String (p));
              return values;
          },
          // One bad class refuses the whole array. The order is kept, so
          // undo gives back exactly what was there.
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              auto classes = intsFromVar (value, e);
              if (! classes)
                  return false;
              // An empty array stands for the single class 0, so the scale is never left empty by
              // an undo.
              if (classes->isEmpty())
                  classes->add (0);
              // The comparison depends on order, so [7, 4] against [4, 7] counts as a change.
              if (*classes == m.context.quantizedPitches)
                  return false;
              m.context.quantizedPitches = *classes;
              return true;
          } },

        { "saveStateSlideTimeSeconds", &ids::slideTime, 0.0, PitchSequencerManager::maxSlideTimeSeconds, false, kept,
          clientGlide,
          [] (Manager& m, const Entry& e, StateLoad&, const juce::String& text, int, int)
          {
              // Read from the text, not from the whole-number value, because seconds may be
              // fractional, such as 0.25; an infinite or NaN result leaves the setting unchanged.
              const auto seconds = text.getDoubleValue();
              if (std::isfinite (seconds))
              {
                  // Clamped to the range and mirrored into the tree, in the same way as the
                  // sequence length.
                  m.slideTimeSeconds = juce::jlimit (e.minValue, e.maxValue, seconds);
                  m.writeSetting (ids::slideTime, m.slideTimeSeconds.load());
              }
          },
          [] (const Copy& c) { return one (juce::String (c.slideTimeSeconds)); },
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto v = manager_internal::doubleFromVar (value);
              // Compared approximately, so a rounding difference does not count as a change.
              if (! v || ! e.accepts (*v) || approximatelyEqual (*v, m.slideTimeSeconds.load()))
                  return false;
              m.slideTimeSeconds = *v;
              return true;
          } },

        { "saveStateLooperReverse", &ids::looperReverse, (int) LooperDirection::Auto, (int) LooperDirection::Reverse,
          true, kept, clientLooper,
          [] (Manager& m, const Entry& e, StateLoad&, const juce::String&, int value, int looper)
          {
              // A looper index outside 0 to numLoopers - 1 is ignored, as is an out-of-range
              // direction.
              if (looper >= 0 && looper < PitchSequencerManager::numLoopers && e.accepts (value))
                  m.looperDirections[(size_t) looper] = value;
          },
          [] (const Copy& c)
          {
              juce::StringArray values;
              for (auto d : c.looperDirections)
                  values.add (juce::String (d));
              return values;
          },
          // A bad entry refuses the whole array.
          [] (Manager& m, const Entry& e, const juce::var& value)
          {
              const auto directions = intsFromVar (value, e);
              // The array must hold exactly one direction per looper; a shorter or longer array is
              // refused as a whole.
              if (! directions || directions->size() != PitchSequencerManager::numLoopers)
                  return false;
              for (size_t i = 0; i < m.looperDirections.size(); ++i)
                  m.looperDirections[i] = directions->getUnchecked ((int) i);
              // Reports a change even when every direction is the same as before.
              return true;
          } },

        { "saveStatePlaybackNoteControlActive", &ids::noteControlActive, 0, 1, false, kept, editorSyncing,
          [] (Manager& m, const Entry&, StateLoad& load, const juce::String&, int value, int)
          {
              // Sets the flag like readFlag but also records that it was seen, which the generic
              // readFlag cannot do.
              m.noteControl.active = value > 0;
              load.noteControlSeen = true;
          },
          &writeFlag<&NC::active>, &undoFlag<&NC::active> },

        { "saveStateStartPlaybackNote", &ids::noteControlStartNote, 0, 127, false, kept, editorSyncing,
          &readNote<&NC::startNote, &L::startSeen>, &writeNote<&NC::startNote>, &undoNote<&NC::startNote> },

        { "saveStateStopPlaybackNote", &ids::noteControlStopNote, 0, 127, false, kept, editorSyncing,
          &readNote<&NC::stopNote, &L::stopSeen>, &writeNote<&NC::stopNote>, &undoNote<&NC::stopNote> },

        { "saveStateLatchingNotePlayback", &ids::noteControlLatching, 0, 1, false, kept, editorSyncing,
          &readFlag<&NC::hold>, &writeFlag<&NC::hold>, &undoFlag<&NC::hold> },

        { "saveStateCcControlPlaybackNote", &ids::noteControlCcControl, 0, 127, false, kept, editorSyncing,
          &readNote<&NC::ccNumber, &L::ccSeen>, &writeNote<&NC::ccNumber>, &undoNote<&NC::ccNumber> },

        { "saveStatePlaybackNotePauseOnStop", &ids::noteControlPauseOnStop, 0, 1, false, kept, editorSyncing,
          &readFlag<&NC::pauseOnStop>, &writeFlag<&NC::pauseOnStop>, &undoFlag<&NC::pauseOnStop> },
    };

    // Callers keep pointers into this static vector; findByStateKey and findByTreeId return them.
    return table;
}

// Linear search through the table; the first entry with a matching key wins, and an unknown key
// gives null.
const SequenceSettings::Entry* SequenceSettings::findByStateKey (const juce::String& key)
{
    for (const auto& entry : all())
        if (key == entry.stateKey)
            return &entry;
    return nullptr;
}

const SequenceSettings::Entry* SequenceSettings::findByTreeId (const juce::Identifier& id)
{
    // Entries without a tree id are skipped, so a tree id can never match one of them.
    for (const auto& entry : all())
        if (entry.treeId != nullptr && *entry.treeId == id)
            return &entry;
    return nullptr;
}

bool SequenceSettings::leftOutOfPreset (const juce::String& key, bool forMidiChain)
{
    // A key the table does not know is not left out: it stays in the preset.
    const auto* entry = findByStateKey (key);
    if (entry == nullptr)
        return false;
    // Entries marked leftOutOfMidiChain are dropped only when forMidiChain is true; in any other
    // preset they are kept.
    return entry->inPreset == InPreset::leftOut || (forMidiChain && entry->inPreset == InPreset::leftOutOfMidiChain);
}

// Each atomic is loaded on its own, so the copy is field by field, not one snapshot taken all at
// once.
SequenceSettings::Copy SequenceSettings::copyOf (const Manager& m)
{
    Copy c;
    c.context = m.context;
    c.noteControl = m.noteControl;
    c.connectedToClient = m.connectedToClient.load();
    c.connectedClientId = m.connectedClientId.load();
    c.connectedClientType = m.connectedClientType.load();
    c.playbackSyncing = m.playbackSyncing.load();
    c.slideTimeSeconds = m.slideTimeSeconds.load();
    for (size_t i = 0; i < c.looperDirections.size(); ++i)
        c.looperDirections[i] = m.looperDirections[i].load();
    return c;
}

// Every reach bit sets its own flag independently; playback syncing, for example, carries
// editorSyncing | clientSyncing and so sets both syncingChanged and clientSyncingDirty.
void SequenceSettings::raise (Manager& m, int reach)
{
    if ((reach & clientScale) != 0)
        m.clientScaleDirty = true;
    if ((reach & clientGlide) != 0)
        m.clientGlideDirty = true;
    if ((reach & clientLooper) != 0)
        m.clientLooperDirty = true;
    if ((reach & editorSequenceLength) != 0)
        m.sequenceLengthChanged = true;
    if ((reach & editorSyncing) != 0)
        m.syncingChanged = true;
    if ((reach & clientSyncing) != 0)
        m.clientSyncingDirty = true;
}
