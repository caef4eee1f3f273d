#pragma once

// The preset store of one plug-in instance: the built-in stock presets and
// the user's preset files, and saving the current state as a preset file,
// optionally with the linked client's own state.
//
// A preset file is an XML document:
//   <Lumivane>
//     <Data> sequencer state without root note and connection (and, for the
//            MIDI chain, without the scale), then the assignments </Data>
//     <ValidProduct value="1"/> ...   products it suits, as ProductType
//                                     numbers: 1 MIDI chain, 2 Glasstide,
//                                     3 Fernhollow
//     <ClientData> the client's state element, unchanged </ClientData>
//   </Lumivane>
//
// Everything runs on the message thread, except the completion of a save
// with client data, which runs on the thread that delivers link messages and
// touches only its own copy of the document and the file.

#include "engine/ProductType.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ClientLink;
class PitchSequencerManager;
class UserSettingsFile;

class Presets
{
public:
    struct Preset
    {
        juce::String name;
        std::optional<juce::String> description;
        juce::Array<int> validProducts;
        juce::String data;                      // the "Data" element as a document text
        bool hasClientData = false;             // set exactly when clientData is present
        std::optional<juce::String> clientData; // the client's state element as a document text
    };

    // What became of a save. A save with client data is only requested at
    // first; its outcome arrives later through the save's callback.
    struct SaveResult
    {
        enum Status { saved, waitingForClient, failed };

        Status status = failed;
        juce::String message;           // why it failed, or a note on what was saved
        bool replacedExisting = false;  // a preset of the same name was replaced

        bool succeeded() const noexcept { return status != failed; }
    };

    using SaveCallback = std::function<void (const SaveResult&)>;

    static constexpr const char* rootTag = "Lumivane";
    static constexpr const char* dataTag = "Data";
    static constexpr const char* clientDataTag = "ClientData";
    static constexpr const char* validProductTag = "ValidProduct";
    static constexpr const char* valueAttribute = "value";

    static constexpr int midiChainProduct = ProductTypes::toInt (ProductType::MidiOutput);
    static constexpr int minProduct = ProductTypes::toInt (ProductType::MidiOutput);
    static constexpr int maxProduct = ProductTypes::toInt (ProductType::Fernhollow);

    // The pointed-to objects may not exist yet: they are only used later.
    Presets (UserSettingsFile* settingsFile, PitchSequencerManager* manager, ClientLink* clientLink,
             std::function<void (juce::XmlElement*)> appendAssignments);
    ~Presets();

    // The built-in presets, in their fixed order; callers get their own copies.
    juce::Array<Preset> getStockPresets() const;

    // Every readable preset file, sorted by name, read afresh on each call.
    juce::Array<Preset> getUserPresets() const;

    // Saves the current state under the name, replacing a preset of the same
    // name. With client data the client is asked for its state and the file
    // is written when it answers; onClientSave then gets the outcome, on the
    // link's thread. A later save with client data replaces a waiting one.
    SaveResult savePreset (const juce::String& name, const juce::Array<int>& validProducts, bool withClientData,
                           SaveCallback onClientSave = nullptr);

    // Withdraws the save with client data that is still waiting for the
    // client's answer, so that a late answer writes nothing. False when
    // there is none, or when its answer has already arrived (its outcome is
    // then reported as usual).
    bool cancelClientSave();

    // Completes a save with client data: the document with the client's
    // reply added as "ClientData", written under the name.
    SaveResult savePresetWithClientState (const juce::String& name, const juce::XmlElement& document,
                                          const juce::String& reply) const;

    // The preset document of the current state, as a save writes it (without
    // client data).
    std::unique_ptr<juce::XmlElement> createPresetDocument (const juce::Array<int>& validProducts) const;

    // A preset read from a document; the root's tag plays no role.
    static Preset readPreset (const juce::XmlElement& document, const juce::String& name);

    // The loaded preset's name; empty after any other edit. Written by the
    // processor.
    std::optional<juce::String> currentPresetName { juce::String() };

private:
    // The built-in presets, in their fixed order.
    static juce::Array<Preset> makeStockPresets();

    UserSettingsFile* settingsFile = nullptr;
    PitchSequencerManager* manager = nullptr;
    ClientLink* clientLink = nullptr;
    std::function<void (juce::XmlElement*)> appendAssignments;
    juce::Array<Preset> stockPresets;

    // The latest save with client data: waiting, answered or withdrawn.
    // Set and withdrawn on the message thread, answered on the link's.
    enum ClientSaveState { clientSaveWaiting, clientSaveAnswered, clientSaveWithdrawn };
    std::shared_ptr<std::atomic<int>> pendingClientSave;

    JUCE_DECLARE_NON_COPYABLE (Presets)
};

// Ascending by name, letters compared without regard to case (ASCII only);
// presets with equal names keep no defined order.
void sortPresetsByName (juce::Array<Presets::Preset>& presets);

// Negative, zero or positive as a sorts before, with or after b.
int comparePresetNames (const juce::String& a, const juce::String& b) noexcept;
