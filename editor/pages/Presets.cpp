/*
 * Builds, saves and reads preset documents: a root holding a data element filled from the
 * sequencer manager, optional client state, and the product kinds the preset suits.
 * createPresetDocument strips the connection and root-note settings (and the scale settings for
 * the MIDI chain) and appends assignments through the supplied callback. savePreset writes the
 * file at once, or, when client state is asked for, registers a handler on the client link, sends
 * a request, and writes from that handler once the reply arrives. readPreset and getUserPresets
 * turn files back into records, which the free functions sort by name, ignoring case for ASCII
 * letters.
 */
#include "Presets.h"

#include "ClientLink.h"
#include "PitchSequencerManager.h"
#include "UserSettingsFile.h"
#include "XmlText.h"

#include <algorithm>

namespace
{
    const juce::String psmTag { "PSM" };
    const juce::String idAttribute { "id" };

    // A preset never changes the root note or the connection.
    const juce::StringArray alwaysLeftOut { "saveStateConnectedToClient", "saveStateConnectedClientId",
                                            "saveStateConnectedClientType", "saveStateRootNote" };

    // A preset for the MIDI chain leaves the scale as it is.
    const juce::StringArray scaleKeys { "saveStateScaleOption", "saveStateScaleHasBeenSet", "saveStateQuantizedPitch" };

    Presets::SaveResult failure (const juce::String& message)
    {
        // Nothing was written, so the result says no file existed.
        return { Presets::SaveResult::failed, message, false };
    }

    // Leading blanks and a sign, then digits up to the first other
    // character; 0 without digits. Large values are held at a bound, which
    // is outside every product kind anyway.
    int readProductKind (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        juce::int64 value = 0;
        // "  +12abc" gives 12; the loop stops once the value reaches 1000000, so "99999999" gives
        // 9999999.
        while (juce::CharacterFunctions::isDigit (*p) && value < 1000000)
            value = value * 10 + (p.getAndAdvance() - '0');

        return (int) (negative ? -value : value);
    }

    juce::juce_wchar upperAscii (juce::juce_wchar c) noexcept
    {
        // Only ASCII letters change; every other character compares as it is.
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    }

    // Writes the document with the client's reply added and says how it went.
    Presets::SaveResult writeWithClientState (const UserSettingsFile& settingsFile, const juce::String& name,
                                              const juce::XmlElement& document, const juce::String& reply)
    {
        // A copy is used, so the caller's document stays as it was.
        auto complete = std::make_unique<juce::XmlElement> (document);
        // The element is added even when the reply does not parse; left empty, readPreset reads it
        // as carrying no client state.
        auto* clientData = complete->createNewChildElement (Presets::clientDataTag);

        auto clientState = XmlText::parse (reply);
        const bool clientStateRead = clientState != nullptr;
        if (clientStateRead)
            clientData->addChildElement (clientState.release());

        const auto file = settingsFile.getPresetFile (name);
        // Checked before writing, so the result can tell a new file from a replaced one.
        const bool existed = file.existsAsFile();
        const auto written = settingsFile.writePresetFile (name, *complete);

        if (written.failed())
            return failure (written.getErrorMessage());

        Presets::SaveResult result { Presets::SaveResult::saved, {}, existed };
        // The save still succeeded; the message tells the page to show a notice.
        if (! clientStateRead)
            result.message = "The client's state could not be read; the preset was saved without it.";
        return result;
    }
}

//==============================================================================
Presets::Presets (UserSettingsFile* settingsFileToUse, PitchSequencerManager* managerToUse, ClientLink* clientLinkToUse,
                  std::function<void (juce::XmlElement*)> appendAssignmentsToUse)
    : settingsFile (settingsFileToUse),
      manager (managerToUse),
      clientLink (clientLinkToUse),
      appendAssignments (std::move (appendAssignmentsToUse)),
      stockPresets (makeStockPresets())
{
}

Presets::~Presets() = default;

juce::Array<Presets::Preset> Presets::getStockPresets() const
{
    // Returns a copy of the list built in the constructor.
    return stockPresets;
}

//==============================================================================
Presets::Preset Presets::readPreset (const juce::XmlElement& document, const juce::String& name)
{
    Preset preset;
    preset.name = name;

    for (auto* child : document.getChildIterator())
    {
        if (child->hasTagName (dataTag))
        {
            // If there is a second data child, it replaces the first.
            preset.data = child->toString();
        }
        else if (child->hasTagName (clientDataTag))
        {
            // A client-data element without an element inside (a reply that
            // could not be read) carries no client state: the preset then
            // loads as one without, and the client is never sent nothing.
            if (auto* state = child->getFirstChildElement())
                preset.clientData = state->toString();
            else
                preset.clientData.reset();

            preset.hasClientData = preset.clientData.has_value();
        }
        else if (child->hasTagName (validProductTag))
        {
            // Kinds outside minProduct..maxProduct are dropped; text without digits reads as 0 and
            // is kept only when 0 is in that range.
            const auto kind = readProductKind (child->getStringAttribute (valueAttribute));
            if (kind >= minProduct && kind <= maxProduct)
                preset.validProducts.add (kind);
        }
    }

    return preset;
}

juce::Array<Presets::Preset> Presets::getUserPresets() const
{
    juce::Array<Preset> presets;
    if (settingsFile == nullptr)
        return presets;

    for (const auto& entry : settingsFile->findPresetFiles())
    {
        juce::String reason;
        // A file that cannot be read is skipped and leaves no record.
        if (const auto document = UserSettingsFile::readXmlFile (entry.file, reason))
            presets.add (readPreset (*document, entry.displayName));
    }

    sortPresetsByName (presets);
    return presets;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Presets::createPresetDocument (const juce::Array<int>& validProducts) const
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    auto* data = root->createNewChildElement (dataTag);

    // The manager reads its settings and chain under its own locks, so a
    // chain edit the audio thread is applying is never seen half-done.
    if (manager != nullptr)
        manager->writeState (data);

    // Scale settings are stripped when the kinds include the MIDI chain, even if other kinds are
    // listed too.
    const bool forMidiChain = validProducts.contains (midiChainProduct);
    // The children are collected first and removed after the walk, so the list is not changed
    // while it is being iterated.
    juce::Array<juce::XmlElement*> leftOut;

    for (auto* child : data->getChildIterator())
    {
        if (! child->hasTagName (psmTag))
            continue;

        const auto id = child->getStringAttribute (idAttribute);
        if (alwaysLeftOut.contains (id) || (forMidiChain && scaleKeys.contains (id)))
            leftOut.add (child);
    }

    for (auto* child : leftOut)
        data->removeChildElement (child, true);

    // Added after the filter, so the assignments' elements are never stripped.
    if (appendAssignments)
        appendAssignments (data);

    for (auto kind : validProducts)
        root->createNewChildElement (validProductTag)->setAttribute (valueAttribute, kind);

    return root;
}

Presets::SaveResult Presets::savePreset (const juce::String& name, const juce::Array<int>& validProducts,
                                         bool withClientData, SaveCallback onClientSave)
{
    if (settingsFile == nullptr || manager == nullptr)
        return failure ("Presets are not available.");

    const auto check = UserSettingsFile::checkPresetName (name);
    if (check.failed())
        return failure (check.getErrorMessage());

    if (withClientData && (clientLink == nullptr || ! clientLink->isLinked()))
        return failure ("No client is connected, so the preset cannot be saved with the client's state.");

    // Shared, so the handler below can keep the document after this call returns.
    std::shared_ptr<const juce::XmlElement> document (createPresetDocument (validProducts));

    if (! withClientData)
    {
        // Checked before writing, so the caller can tell whether an existing preset was replaced.
        const bool existed = settingsFile->getPresetFile (name).existsAsFile();
        const auto written = settingsFile->writePresetFile (name, *document);

        if (written.failed())
            return failure (written.getErrorMessage());

        return { SaveResult::saved, {}, existed };
    }

    // The file is written when the client's state arrives. The completion
    // keeps its own copies and reaches only the settings record, which the
    // processor keeps alive longer than the link.
    auto* settings = settingsFile;
    // The handler holds the name, the document and the callback by value.
    clientLink->setClientStateHandler ([settings, name, document, onClientSave] (const juce::String& reply)
    {
        const auto result = writeWithClientState (*settings, name, *document, reply);
        if (onClientSave)
            onClientSave (result);
    });

    // The handler is in place before the request goes out, so an early reply has somewhere to go.
    clientLink->ipcManager.sendData (QuillonMessage (QuillonMessage::ClientStateRequest).write());
    // The result holds no "existed" answer yet; the callback's result carries it.
    return { SaveResult::waitingForClient, {}, false };
}

Presets::SaveResult Presets::savePresetWithClientState (const juce::String& name, const juce::XmlElement& document,
                                                        const juce::String& reply) const
{
    if (settingsFile == nullptr)
        return failure ("Presets are not available.");

    return writeWithClientState (*settingsFile, name, document, reply);
}

//==============================================================================
int comparePresetNames (const juce::String& a, const juce::String& b) noexcept
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();

    for (;;)
    {
        // Both pointers move on together, so the names are compared character by character.
        const auto ca = pa.getAndAdvance();
        const auto cb = pb.getAndAdvance();

        if (ca == cb)
        {
            // Both names ended together: equal, and names that differ only in ASCII case also
            // compare 0.
            if (ca == 0)
                return 0;
            continue;
        }

        // The end of a name (0) sorts before every character.
        const auto ua = (juce::uint32) upperAscii (ca);
        const auto ub = (juce::uint32) upperAscii (cb);

        // "abc" against "ABD" gives -1 (C before D); "ab" against "abc" gives -1 because the end
        // of a name is 0.
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
}

void sortPresetsByName (juce::Array<Presets::Preset>& presets)
{
    // std::sort is not stable, so names that compare equal can come out in any order.
    std::sort (presets.begin(), presets.end(), [] (const Presets::Preset& a, const Presets::Preset& b)
    {
        return comparePresetNames (a.name, b.name) < 0;
    });
}
