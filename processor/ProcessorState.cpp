// The saved plug-in state, the assignment elements shared with presets, the
// preset queue and the refresh of the assignable parameters' host names.

#include "LumivaneAudioProcessor.h"

#include "XmlText.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356;   // "VC2!"

    // The document inside the framework's binary wrapper, or nothing.
    std::unique_ptr<juce::XmlElement> unwrapState (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return nullptr;

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
            return nullptr;

        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length < 1)
            return nullptr;

        // The text ends at its terminating zero, as the framework reads it;
        // a chunk without one ends at the length or the block's end.
        const auto* text = bytes + 8;
        const auto available = (size_t) juce::jmin (sizeInBytes - 8, length);
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
        return XmlText::parse (text, zero != nullptr ? (size_t) (zero - text) : available);
    }

    bool isFiniteNumberText (const juce::String& text)
    {
        return text.trim().isNotEmpty() && std::isfinite (text.getDoubleValue());
    }

}

// The parameter values a load restores, one PARAM per parameter in the
// order the parameter tree keeps them: the document's value when it is a
// number, the current value for PLAY and for values that are no numbers,
// and the default for parameters the document does not name.
std::unique_ptr<juce::XmlElement> LumivaneAudioProcessor::restorableParameters (const juce::XmlElement& root)
{
    auto copy = std::make_unique<juce::XmlElement> (LumivaneIds::BVSMorrowset);

    for (const auto& current : parameterState.state)
    {
        const auto id = current.getProperty ("id").toString();
        auto* parameter = parameterState.getParameter (id);
        if (parameter == nullptr)
            continue;

        const juce::XmlElement* saved = nullptr;
        for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
            {
                saved = child;
                break;
            }

        double value = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (saved != nullptr)
        {
            const auto text = saved->getStringAttribute ("value");
            if (id != LumivaneIds::externalPlay && isFiniteNumberText (text))
                value = text.getDoubleValue();
            else
                value = parameterState.getRawParameterValue (id)->load();
        }

        auto* element = copy->createNewChildElement ("PARAM");
        element->setAttribute ("id", id);
        element->setAttribute ("value", value);
    }

    return copy;
}

//==============================================================================
class LumivaneAudioProcessor::NameRefreshJob : public juce::ThreadPoolJob
{
public:
    explicit NameRefreshJob (LumivaneAudioProcessor& p) : juce::ThreadPoolJob ("assignable names"), processor (p) {}

    JobStatus runJob() override
    {
        processor.refreshAssignableParameterNames (*this);
        return jobHasFinished;
    }

private:
    LumivaneAudioProcessor& processor;
};

//==============================================================================
void LumivaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto root = parameterState.copyState().createXml();
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> (LumivaneIds::BVSMorrowset);

    if (const auto current = destination.load(); current != noDestination)
    {
        auto* global = root->createNewChildElement (LumivaneIds::GLOBAL);
        global->setAttribute ("id", LumivaneIds::saveStateCurrentDestination);
        global->setAttribute ("value", current);

        saveAssignments (root.get());
        manager.writeState (root.get());
    }

    copyXmlToBinary (*root, destData);
}

void LumivaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Parsed before anything is locked or changed; a document that is not
    // ours changes nothing.
    const auto root = unwrapState (data, sizeInBytes);
    if (root == nullptr || ! root->hasTagName (LumivaneIds::BVSMorrowset.toString()))
        return;

    parameterState.replaceState (juce::ValueTree::fromXml (*restorableParameters (*root)));
    clearUndoHistory (HistoryClear::byHostLoad);

    for (auto* global : root->getChildWithTagNameIterator (LumivaneIds::GLOBAL))
    {
        if (global->getStringAttribute ("id") != LumivaneIds::saveStateCurrentDestination)
            continue;

        const auto value = global->getIntAttribute ("value");
        if (value < noDestination || value > fernhollowDestination)
            return;

        destination = value;
    }

    {
        // The chain and its bindings change as one: a bound value set
        // meanwhile (automation, the name refresh) never reaches the loaded
        // chain through a binding of the state before. The modules are built
        // before the lock, as blocks wait on it.
        auto chain = destination != noDestination ? manager.prepareChain (*root) : nullptr;
        const juce::ScopedLock ml (mainLock);
        if (destination != noDestination && ! manager.readState (root.get(), false, std::move (chain)))
            return;

        replaceAssignments (*root, false);
    }
    notifyHostOfParameterInfoChange();
    postNameRefresh();

    // The bound values reach their targets before the load returns (the
    // background pass applies them again later): a save right after a load
    // holds them, whenever that pass runs.
    applyBoundValues();

    // Linked to this very client already: the restored state reaches it
    // with the next block (its settings were loaded without marks).
    const bool linkedToSaved = clientLink.isLinked() && manager.connectedToClient
                               && ProductTypes::isClient (ProductTypes::fromInt (destination))
                               && clientLink.ipcManager.getPeerId() == manager.connectedClientId.load();
    if (linkedToSaved)
    {
        const juce::ScopedLock ml (mainLock);
        awaitedClientId = manager.connectedClientId.load();
        awaitingSavedClient = true;
    }
    else if (! clientLink.isLinked() && manager.connectedToClient)
    {
        const auto clientId = manager.connectedClientId.load();
        {
            const juce::ScopedLock ml (mainLock);
            awaitedClientId = clientId;
            clientWaitSamples = 0;
            awaitingSavedClient = true;
            reconnecting = true;
        }
        clientLink.searchForClients (clientId);
    }

    if (destination == midiOutputDestination)
    {
        // The restored chain keeps the output count it was saved with.
        int savedCount = 1;
        {
            const juce::ScopedLock pl (manager.processingLock);
            savedCount = manager.context.activeLooperOrOutputCount;
        }
        selectMidiOutput (true);
        manager.setActiveLooperOrOutputCount (savedCount);
    }

    if (destination != noDestination)
        pageRefreshRequested = true;
}

//==============================================================================
void LumivaneAudioProcessor::saveAssignments (juce::XmlElement* parent) const
{
    if (parent == nullptr)
        return;

    const juce::ScopedLock ml (mainLock);
    followChainEditsBeforeReading();

    for (int i = 0; i < numAssignableParameters; ++i)
    {
        const auto& slot = assignmentSlots[(size_t) i];
        if (! slot.active)
            continue;

        auto* element = parent->createNewChildElement (LumivaneIds::ASSIGNMENT);
        element->setAttribute ("id", i);
        element->setAttribute ("destination", slot.destinationId);
        element->setAttribute ("name", slot.displayName);
        if (slot.sequencerIndex)
            element->setAttribute ("sequencer", *slot.sequencerIndex);
    }
}

void LumivaneAudioProcessor::loadAssignments (const juce::XmlElement* root, bool undoable)
{
    if (root == nullptr)
        return;

    replaceAssignments (*root, undoable);
    notifyHostOfParameterInfoChange();
    postNameRefresh();
}

void LumivaneAudioProcessor::replaceAssignments (const juce::XmlElement& root, bool undoable)
{
    auto* const um = undoable ? &undoManager : nullptr;

    {
        const juce::ScopedLock ml (mainLock);

        // Edits before the load move the slots it replaces, not its own.
        followChainEdits();

        auto writeTree = [&] (int index, const AssignableParameterSlot& slot)
        {
            auto child = assignmentTree.getChild (index);
            child.setProperty (activeKey, slot.active, um);
            child.setProperty (sequencerIndexKey, slot.sequencerIndex.value_or (-1), um);
            child.setProperty (destinationIdKey, slot.destinationId, um);
        };

        // Every slot starts unbound; the tree follows, so that undoing a
        // later assignment never brings back a binding the load dropped.
        for (int i = 0; i < numAssignableParameters; ++i)
        {
            auto& slot = assignmentSlots[(size_t) i];
            if (slot.active)
                if (auto* parameter = getAssignableParameter (i))
                    parameter->setHostText (defaultHostText (i));

            slot.active = false;
            slot.sequencerIndex.reset();
            slot.destinationId = -1;
            writeTree (i, slot);
        }

        for (auto* element : root.getChildWithTagNameIterator (LumivaneIds::ASSIGNMENT))
        {
            const auto index = element->getIntAttribute ("id");
            if (index < 0 || index >= numAssignableParameters)
                continue;

            std::optional<int> sequencerIndex;
            if (element->hasAttribute ("sequencer"))
                sequencerIndex = element->getIntAttribute ("sequencer");

            const auto destinationId = element->getIntAttribute ("destination");
            if (! isValidAssignmentTarget (sequencerIndex, destinationId))
                continue;

            auto& slot = assignmentSlots[(size_t) index];
            slot.active = true;
            slot.sequencerIndex = sequencerIndex;
            slot.destinationId = destinationId;
            slot.displayName = element->getStringAttribute ("name");

            if (auto* parameter = getAssignableParameter (index))
                parameter->setHostText (slot.displayName);
            writeTree (index, slot);
        }
    }
}

//==============================================================================
void LumivaneAudioProcessor::postNameRefresh()
{
    nameRefreshPass = 0;
    if (! nameRefreshRunning.exchange (true))
        backgroundPool.addJob (new NameRefreshJob (*this), true);
}

void LumivaneAudioProcessor::refreshAssignableParameterNames (juce::ThreadPoolJob& job)
{
    for (;;)
    {
        const auto pass = nameRefreshPass++;

        if (pass >= nameRefreshPasses)
        {
            // A load that came in meanwhile restarted the count: keep going.
            nameRefreshRunning = false;
            if (nameRefreshPass.load() < nameRefreshPasses && ! nameRefreshRunning.exchange (true))
                continue;
            return;
        }

        notifyHostOfParameterInfoChange();

        // The first passes apply the bound values to their targets again.
        if (pass < 2)
            applyBoundValues();

        if (job.shouldExit() || shutdownEvent.wait (nameRefreshIntervalMs) || job.shouldExit())
        {
            nameRefreshRunning = false;
            return;
        }
    }
}

void LumivaneAudioProcessor::applyBoundValues()
{
    for (int i = 0; i < numAssignableParameters; ++i)
    {
        if (! getAssignment (i).active)
            continue;

        const auto& id = LumivaneIds::assignableParameterIds[(size_t) i];
        if (auto* value = parameterState.getRawParameterValue (id))
            parameterChanged (id, value->load());
    }
}

//==============================================================================
void LumivaneAudioProcessor::queuePresetLoad (const juce::String& name, const juce::String& stateText,
                                              std::optional<juce::String> clientState)
{
    // Parsed, and its modules built, here: the block that applies it only
    // swaps them in.
    auto parsed = XmlText::parse (stateText);

    if (presetParsedForTesting != nullptr)
        presetParsedForTesting();

    auto preparedChain = parsed != nullptr ? manager.prepareChain (*parsed) : nullptr;

    {
        const juce::ScopedLock ml (mainLock);
        std::swap (pendingPreset, parsed);
        std::swap (pendingPresetChain, preparedChain);
        // A text that does not parse withdraws a preset still waiting.
        presetPending = pendingPreset != nullptr;
        presetStore.currentPresetName = name;
    }

    // What a newer preset replaced goes here, not under the lock.
    parsed = nullptr;
    preparedChain = nullptr;

    if (clientState)
        clientLink.ipcManager.sendPreset (name, *clientState);
}

void LumivaneAudioProcessor::setWindowScale (double scale)
{
    settingsFile.setWindowScale (windowScale, scale);
}

//==============================================================================
namespace
{
    std::atomic<LumivaneAudioProcessor::EditorFactory> editorFactory { nullptr };
}

void LumivaneAudioProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory = factory;
}

bool LumivaneAudioProcessor::hasEditor() const
{
    return editorFactory.load() != nullptr;
}

juce::AudioProcessorEditor* LumivaneAudioProcessor::createEditor()
{
    const auto factory = editorFactory.load();
    auto* editor = factory != nullptr ? factory (*this) : nullptr;
    pageRefreshRequested = false;
    return editor;
}
