#include "RootFixture.h"

#include "HostileClientReplies.h"

// The hostile-input table of a linked client's replies (tests/support/
// HostileClientReplies.h, shared with the client reply fuzz target): each
// goes through a real link into the processor and the editor's root, which
// takes it on its tick and paints it. Every number is bounded where it
// enters; the paint, a block and a save then trust it.

namespace
{
    int savedLooperCount (const juce::MemoryBlock& state)
    {
        const auto document = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (document != nullptr)
            for (auto* e : document->getChildWithTagNameIterator ("PSM"))
                if (e->getStringAttribute ("id") == "saveStateActiveLooperOrOutputCount")
                    return e->getIntAttribute ("value");
        return -1;
    }
}

TEST_F (RootTest, HostileClientRepliesAreBoundedWhereTheyEnter)
{
    linkToPeer();
    processor->connectToClientDestination (2);
    auto& r = makeRoot();
    processor->pageRefreshRequested = true;
    tick();
    ASSERT_TRUE (r.getHomePage().isVisible());

    auto& m = processor->manager;
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;

    for (const auto& row : hostile_client::replies())
    {
        SCOPED_TRACE (row.name);
        if (m.getModuleKind (0) != row.kind)
        {
            m.requestModuleTypeChange (0, row.kind, false);
            m.applyQueuedEdits();
            tick();
        }
        ASSERT_EQ (m.getModuleKind (0), row.kind);

        // The client answers the root's own requests with the same reply.
        peer->setStateResponse (row.response);
        QuillonMessage reply (QuillonMessage::StateResponse);
        reply.stateResponse = row.response;
        ASSERT_TRUE (hostile_client::deliver (*peer, processor->clientLink, reply.write(), generousWaitMs));

        tick();
        render (r);
        audio.clear();
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor->processBlock (audio, midi);

        const auto count = m.getModuleContext().activeLooperOrOutputCount;
        EXPECT_EQ (count, juce::jlimit (1, PitchSequencerManager::numLoopers, row.response.finalValue));
        {
            const juce::ScopedLock cl (m.chainLock);
            EXPECT_EQ (hostile_client::boundsProblem (row.kind, *m.getModule (0)), "");
        }

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        EXPECT_EQ (savedLooperCount (state), count);
    }
}
