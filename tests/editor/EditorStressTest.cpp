// The whole editor under a seeded stream of random input: clicks, drags,
// wheel moves and key presses at random points of the root, or on a random
// visible control so that every page and overlay gets visited, with ticks
// and renders in between, while an audio thread runs blocks and a host
// thread loads saved states and queues preset loads. Meant for the
// sanitizer builds; in every build it must end without a crash, and the
// state it leaves must save and load back equal.
//
// The input goes through JUCE's own dispatch (hit testing, mouse sources,
// hover, focus, double clicks, key routing) by way of a window peer that
// has no native window behind it.
//
// LUMIVANE_STRESS_SEED replays a run; LUMIVANE_STRESS_EVENTS makes it longer.

#include "RootFixture.h"
#include "StressThreads.h"

#include "tools/shots/ControlLookViews.h"

#include <array>
#include <cstdlib>
#include <iostream>

namespace
{
    using Manager = PitchSequencerManager;

    constexpr int blockSize = 512;

    // Runs what is queued for the message thread, up to a bound: timers keep
    // posting.
    void runPendingMessages()
    {
        for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    int64_t environmentNumber (const char* name, int64_t fallback)
    {
        if (const auto* text = std::getenv (name); text != nullptr && *text != 0)
            return juce::String (text).getLargeIntValue();
        return fallback;
    }

    // A window peer with nothing native behind it: always focused, shown at
    // the screen's origin, every paint request dropped.
    class HeadlessPeer : public juce::ComponentPeer
    {
    public:
        HeadlessPeer (juce::Component& c, int windowStyle) : ComponentPeer (c, windowStyle) {}

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        using ComponentPeer::localToGlobal;
        using ComponentPeer::globalToLocal;
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return true; }
        void toFront (bool) override {}
        void toBehind (ComponentPeer*) override {}
        bool isFocused() const override { return true; }
        void grabFocus() override {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void repaint (const juce::Rectangle<int>&) override {}
        void performAnyPendingRepaintsNow() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }

    private:
        juce::Rectangle<int> bounds;
    };

    // The editor's window: the root at its origin, on a headless peer.
    class HeadlessWindow : public juce::Component
    {
    public:
        explicit HeadlessWindow (juce::Component& content)
        {
            setBounds (content.getLocalBounds());
            addAndMakeVisible (content);
            addToDesktop (0);
            setVisible (true);
        }

        ~HeadlessWindow() override
        {
            removeFromDesktop();
        }

        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new HeadlessPeer (*this, styleFlags); }
    };

    // Every showing component under root, root included.
    void collectShowing (juce::Component& c, std::vector<juce::Component*>& out)
    {
        if (! c.isShowing())
            return;
        out.push_back (&c);
        for (auto* child : c.getChildren())
            collectShowing (*child, out);
    }

    // The input side: one random action at a time, through the peer.
    class RandomUser
    {
    public:
        RandomUser (juce::ComponentPeer& p, juce::Component& r, juce::int64 seed)
            : peer (p), root (r), random (seed), time (juce::Time::currentTimeMillis()) {}

        juce::Point<float> anyPoint()
        {
            // Mostly on a random visible control, so that overlays opened
            // by earlier input get used; otherwise anywhere on the root.
            if (random.nextInt (3) != 0)
            {
                std::vector<juce::Component*> showing;
                collectShowing (root, showing);
                auto* c = showing[(size_t) random.nextInt ((int) showing.size())];
                auto area = root.getLocalArea (c, c->getLocalBounds()).toFloat();
                if (! area.isEmpty())
                    return { area.getX() + random.nextFloat() * area.getWidth(),
                             area.getY() + random.nextFloat() * area.getHeight() };
            }
            return { random.nextFloat() * (float) root.getWidth(), random.nextFloat() * (float) root.getHeight() };
        }

        juce::ModifierKeys anyKeyModifiers()
        {
            int flags = 0;
            if (random.nextInt (10) == 0) flags |= juce::ModifierKeys::shiftModifier;
            if (random.nextInt (12) == 0) flags |= juce::ModifierKeys::ctrlModifier;
            if (random.nextInt (16) == 0) flags |= juce::ModifierKeys::altModifier;
            return juce::ModifierKeys (flags);
        }

        void mouse (juce::Point<float> at, juce::ModifierKeys mods)
        {
            time += 16 + random.nextInt (120);
            juce::ModifierKeys::currentModifiers = mods;
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }

        void click()
        {
            const auto at = anyPoint();
            const auto keys = anyKeyModifiers();
            const auto button = random.nextInt (14) == 0 ? juce::ModifierKeys::rightButtonModifier
                                                         : juce::ModifierKeys::leftButtonModifier;
            mouse (at, keys);
            mouse (at, keys.withFlags (button));
            mouse (at, keys);
            // Now and then a double click.
            if (random.nextInt (8) == 0)
            {
                mouse (at, keys.withFlags (button));
                mouse (at, keys);
            }
        }

        void drag()
        {
            auto at = anyPoint();
            const auto keys = anyKeyModifiers();
            const auto held = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
            mouse (at, keys);
            mouse (at, held);
            for (int i = 1 + random.nextInt (12); --i >= 0;)
            {
                at += { (random.nextFloat() - 0.5f) * 80.0f, (random.nextFloat() - 0.5f) * 80.0f };
                mouse (at, held);
            }
            mouse (at, keys);
        }

        void wheel()
        {
            const auto at = anyPoint();
            mouse (at, {});
            juce::MouseWheelDetails w {};
            w.deltaX = random.nextInt (5) == 0 ? (random.nextFloat() - 0.5f) : 0.0f;
            w.deltaY = (random.nextFloat() - 0.5f) * 2.0f;
            w.isReversed = false;
            w.isSmooth = random.nextBool();
            w.isInertial = false;
            time += 16;
            peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, w);
        }

        void key()
        {
            static const int codes[] = {
                juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                juce::KeyPress::returnKey, juce::KeyPress::escapeKey, juce::KeyPress::spaceKey, juce::KeyPress::tabKey,
                juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey, juce::KeyPress::homeKey, juce::KeyPress::endKey,
                juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey, 'a', 'z', 'x', 'c', 'v', '0', '7', '-',
            };
            const auto code = codes[random.nextInt ((int) std::size (codes))];
            const auto mods = anyKeyModifiers();
            const auto character = (code >= 32 && code < 127 && ! mods.isCtrlDown()) ? (juce::juce_wchar) code : 0;
            juce::ModifierKeys::currentModifiers = mods;
            peer.handleKeyPress (juce::KeyPress (code, mods, character));
            juce::ModifierKeys::currentModifiers = {};
        }

        juce::ComponentPeer& peer;
        juce::Component& root;
        juce::Random random;
        juce::int64 time;
    };

    // A preset's state text: a chain of several kinds.
    juce::String presetText()
    {
        juce::CriticalSection lock;
        Manager other (lock);
        other.resetForMidiOutput();
        for (int kind : { Manager::Brownian, Manager::Rhythm, Manager::Limiter, Manager::Channels, Manager::Timing })
            other.addModule (kind, true);

        juce::XmlElement data ("Data");
        other.writeState (&data);
        return data.toString();
    }

    struct AudioSide
    {
        explicit AudioSide (LumivaneAudioProcessor& p) : processor (p) { midi.ensureSize (1 << 14); }

        void block()
        {
            audio.clear();
            midi.clear();
            input.addTo (midi, blockSize);
            processor.processBlock (audio, midi);
        }

        LumivaneAudioProcessor& processor;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        HeldInputNote input { 5 };
    };
}

class EditorStress : public RootTest
{
protected:
    juce::String stateText()
    {
        const auto document = documentOf (saveState());
        return document != nullptr ? document->toString() : juce::String();
    }

    static std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }
};

TEST_F (EditorStress, RandomInputOnEveryPageWhileBlocksRunAndStatesLoad)
{
    const auto seed = environmentNumber ("LUMIVANE_STRESS_SEED", 20261214);
    const auto events = (int) environmentNumber ("LUMIVANE_STRESS_EVENTS", 3000);
    // Printed first, so that a crash still shows what to replay.
    std::cout << "editor stress: seed " << seed << ", " << events << " events (replay with LUMIVANE_STRESS_SEED="
              << seed << ")" << std::endl;
    SCOPED_TRACE ("LUMIVANE_STRESS_SEED=" + std::to_string (seed));
    RecordProperty ("seed", std::to_string (seed));

    ensureDisplayForPopups();

    auto& p = *processor;
    auto& m = p.manager;
    prepare();
    p.selectMidiOutput (false);
    for (int kind : { Manager::StepSequencer, Manager::Brownian, Manager::Limiter, Manager::Channels, Manager::Timing })
        m.addModule (kind, false);
    // The host switches between this chain and a shorter one.
    const auto longChain = saveState();
    m.deleteModule (1, false);
    m.deleteModule (1, false);
    const std::array<juce::MemoryBlock, 2> states { longChain, saveState() };
    p.play();

    auto& r = makeRoot (seed);
    tick (2);
    ASSERT_TRUE (r.getHomePage().isVisible());

    const auto preset = presetText();

    AudioSide audioSide (p);
    juce::Random hostRandom (seed + 7);
    std::atomic<int> hostLoads { 0 };
    LoopThread audio ([&] { audioSide.block(); }, std::chrono::microseconds (200));
    LoopThread host ([&]
    {
        if (hostRandom.nextInt (3) == 0)
        {
            const auto& state = states[(size_t) hostRandom.nextInt ((int) states.size())];
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
        else
        {
            // Preset loads start on the message thread.
            juce::MessageManager::callAsync ([&p, preset] { p.queuePresetLoad ("stress", preset, std::nullopt); });
        }
        ++hostLoads;
    }, std::chrono::milliseconds (25));
    ASSERT_TRUE (audio.waitFor (4));

    HeadlessWindow window (r);
    auto* windowPeer = window.getPeer();
    ASSERT_NE (windowPeer, nullptr);
    RandomUser user (*windowPeer, r, seed);

    for (int i = 0; i < events; ++i)
    {
        switch (user.random.nextInt (20))
        {
            case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: user.click(); break;
            case 8: case 9: case 10: user.drag(); break;
            case 11: case 12: user.wheel(); break;
            case 13: case 14: user.key(); break;
            case 15: case 16: case 17: tick(); break;
            case 18:
                if (user.random.nextInt (10) == 0)
                    r.createComponentSnapshot (r.getLocalBounds(), true, user.random.nextBool() ? 1.0f : 0.5f);
                break;
            default:
                // Back to the main page now and then, should the stream
                // have left it for the start page.
                if (! r.getHomePage().isVisible() && user.random.nextInt (4) == 0)
                    r.chooseMidiChain();
                break;
        }

        runPendingMessages();
        ASSERT_TRUE (audio.keepPace()) << "event " << i;
    }

    host.stop();
    EXPECT_GT (hostLoads.load(), 0);
    ASSERT_TRUE (settleAfterStress (audio, audioSide.input, m, [&] { p.stopAndReset(); }));
    tick (2);
    runPendingMessages();

    EXPECT_EQ (chainEntryIds (m), treeEntryIds (m));

    // What the run left saves, loads back and saves again unchanged.
    const auto saved = saveState();
    const auto before = stateText();
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    tick (2);
    runPendingMessages();
    EXPECT_EQ (stateText(), before);
}
