/*
 * Builds, saves and lists presets. A preset document holds the manager's state without the
 * settings that presets leave out, the assignments added by the appendAssignments callback, and
 * the product numbers it is valid for. savePreset writes the file at once; a save with client data
 * instead arms the link's client-state handler and sends a state request, and the handler writes
 * the file when the reply arrives. A shared atomic state (waiting, answered, withdrawn) decides
 * between the handler and cancelClientSave, so only one of them acts. User presets come from the
 * settings record's preset files and are sorted by comparePresetNames, which ignores ASCII case.
 */
#include "Presets.h"

#include "ClientLink.h"
#include "PitchSequencerManager.h"
#include "UserSettingsFile.h"
#include "XmlText.h"
#include "engine/EngineRecords.h"
#include "engine/ModuleState.h"
#include "engine/SequenceSettings.h"

#include <algorithm>

namespace
{
    Presets::SaveResult failure (const juce::String& message)
    {
        // The third field, whether the file already existed, is false for every failure.
        return { Presets::SaveResult::failed, message, false };
    }

    juce::juce_wchar upperAscii (juce::juce_wchar c) noexcept
    {
        // Only ASCII a to z are folded, so 'q' becomes 'Q'; accented and other characters stay as
        // they are and compare by code point.
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    }

    // Writes the document with the client's reply added and says how it went.
    Presets::SaveResult writeWithClientState (const UserSettingsFile& settingsFile, const juce::String& name,
                                              const juce::XmlElement& document, const juce::String& reply)
    {
        // The shared document is const and may be written again, so the client data goes into a
        // copy.
        auto complete = std::make_unique<juce::XmlElement> (document);
        auto* clientData = complete->createNewChildElement (Presets::clientDataTag);

        // When the reply does not parse, the client-data element stays empty, and readPreset then
        // treats the preset as one without client state.
        auto clientState = XmlText::parse (reply);
        const bool clientStateRead = clientState != nullptr;
        if (clientStateRead)
            clientData->addChildElement (clientState.release());

        const auto file = settingsFile.getPresetFile (name);
        // Checked before writing so that the result can say whether an existing preset was
        // overwritten.
        const bool existed = file.existsAsFile();
        const auto written = settingsFile.writePresetFile (name, *complete);

        if (written.failed())
            return failure (written.getErrorMessage());

        Presets::SaveResult result { Presets::SaveResult::saved, {}, existed };
        // The preset still counts as saved; only the message tells the caller the client part is
        // missing.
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
    return stockPresets;
}

//==============================================================================
Presets::Preset Presets::readPreset (const juce::XmlElement& document, const juce::String& name)
{
    Preset preset;
    preset.name = name;

    // Children with other tags are ignored; if several data elements appear, the last one wins.
    for (auto* child : document.getChildIterator())
    {
        if (child->hasTagName (dataTag))
        {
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
            // Product numbers outside minProduct..maxProduct, or text that reads as such a number,
            // are dropped.
            const auto kind = intFromText (child->getStringAttribute (valueAttribute));
            if (kind >= minProduct && kind <= maxProduct)
                preset.validProducts.add (kind);
        }
    }

    return preset;
}

juce::Array<Presets::Preset> Presets::getUserPresets() const
{
    juce::Array<Preset> presets;
    // With no settings record the list is empty rather than an error.
    if (settingsFile == nullptr)
        return presets;

    for (const auto& entry : settingsFile->findPresetFiles())
    {
        juce::String reason;
        // A file that cannot be read as XML is skipped; the reason is not reported.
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

    // Whether the MIDI chain is among the valid products decides which settings leftOutOfPreset
    // removes.
    const bool forMidiChain = validProducts.contains (midiChainProduct);
    // Children are gathered first and removed after the loop, because removing them while
    // iterating the child list would break the iteration.
    juce::Array<juce::XmlElement*> leftOut;

    for (auto* child : data->getChildIterator())
    {
        // Never the root note or the connection; for the MIDI chain not the
        // scale either.
        if (child->hasTagName (SequenceSettings::psmTag)
            && SequenceSettings::leftOutOfPreset (child->getStringAttribute (ModuleStateKeys::idAttribute), forMidiChain))
            leftOut.add (child);
    }

    for (auto* child : leftOut)
        data->removeChildElement (child, true);

    // Added after the leave-out pass, so that pass never looks at the assignments.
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

    // Refused up front, so a save with client data never waits for a reply that cannot come.
    if (withClientData && (clientLink == nullptr || ! clientLink->isLinked()))
        return failure ("No client is connected, so the preset cannot be saved with the client's state.");

    // Shared so that the handler can still use the document after savePreset has returned.
    std::shared_ptr<const juce::XmlElement> document (createPresetDocument (validProducts));

    if (! withClientData)
    {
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
    auto state = std::make_shared<std::atomic<int>> (clientSaveWaiting);
    // Only the most recent save can be withdrawn by cancelClientSave.
    pendingClientSave = state;

    clientLink->setClientStateHandler ([settings, name, document, onClientSave, state] (const juce::String& reply)
    {
        // A withdrawn save stays unwritten: its caller was told so.
        int expected = clientSaveWaiting;
        // Exactly one of this handler and cancelClientSave moves the state off waiting; a second
        // reply finds it answered and writes nothing.
        if (! state->compare_exchange_strong (expected, clientSaveAnswered))
            return;

        const auto result = writeWithClientState (*settings, name, *document, reply);
        if (onClientSave)
            onClientSave (result);
    });

    // The request goes out only after the handler is armed, so even a quick reply finds it.
    clientLink->ipcManager.sendData (QuillonMessage (QuillonMessage::ClientStateRequest).write());
    // The real outcome, including whether the file existed, reaches the caller later through
    // onClientSave.
    return { SaveResult::waitingForClient, {}, false };
}

bool Presets::cancelClientSave()
{
    // Taking the state makes a second cancel return false.
    const auto state = std::move (pendingClientSave);
    pendingClientSave.reset();

    int expected = clientSaveWaiting;
    // False when nothing is pending or the reply already came, in which case the file is written
    // or being written.
    if (state == nullptr || ! state->compare_exchange_strong (expected, clientSaveWithdrawn))
        return false;

    // Only the message thread arms the handler, so it is still this save's.
    if (clientLink != nullptr)
        clientLink->setClientStateHandler (nullptr);

    return true;
}

Presets::SaveResult Presets::savePresetWithClientState (const juce::String& name, const juce::XmlElement& document,
                                                        const juce::String& reply) const
{
    if (settingsFile == nullptr)
        return failure ("Presets are not available.");

    // The same write path as a reply-driven save, for a document and reply already in hand; no
    // link is needed.
    return writeWithClientState (*settingsFile, name, document, reply);
}

//==============================================================================
int comparePresetNames (const juce::String& a, const juce::String& b) noexcept
{
    auto pa = a.getCharPointer();
    auto pb = b.getCharPointer();

    for (;;)
    {
        // Each step reads one code point from each name.
        const auto ca = pa.getAndAdvance();
        const auto cb = pb.getAndAdvance();

        if (ca == cb)
        {
            // Equal and zero means both names ended together.
            if (ca == 0)
                return 0;
            continue;
        }

        // The end of a name (0) sorts before every character.
        const auto ua = (juce::uint32) upperAscii (ca);
        const auto ub = (juce::uint32) upperAscii (cb);

        // A case-only difference continues the loop. For "abc" against "ABD", a and b match after
        // folding, then 'C' is below 'D', giving -1; for "ab" against "abc", the end (0) is below
        // 'C', giving -1.
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
}

void sortPresetsByName (juce::Array<Presets::Preset>& presets)
{
    std::sort (presets.begin(), presets.end(), [] (const Presets::Preset& a, const Presets::Preset& b)
    {
        // Names equal but for ASCII case compare as 0, so std::sort may leave them in either
        // order.
        return comparePresetNames (a.name, b.name) < 0;
    });
}
