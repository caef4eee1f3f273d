// The scale page over the editor's background, opened from where the home
// page shows the scale's name, in the MIDI chain and for a client.

#include "ControlLookViews.h"
#include "ShotRegistry.h"

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/pages/QuantizerPage.h"
#include "engine/PitchSequencerManager.h"

namespace
{
    // The home page's scale-name label, which the page points at.
    const juce::Rectangle<int> scaleNameLabel { 32, 368, 229, 91 };

    // Owns the whole model the quantizer page needs and paints, under the page, the background and
    // the scale name the page is opened from.
    class ScalePageView : public juce::Component
    {
    public:
        // The manager is reset to chain or client defaults before setUp, so each script edits the
        // same starting state; the page is added with addChildComponent, so it is not made visible
        // here.
        ScalePageView (bool chainMode, const std::function<void (PitchSequencerManager&)>& setUp, bool openBox = false)
        {
            if (chainMode)
                manager.resetForMidiOutput();
            else
                manager.resetForClient();
            setUp (manager);

            setSize (metrics.designWidth, metrics.pageHeight);
            addChildComponent (page);
            page.setBounds (getLocalBounds());
            page.showAt (scaleNameLabel, chainMode ? ProductTypes::PageMode::midiChain : ProductTypes::PageMode::glasstide);

            // Only the box-open view does this; the display is ensured before the popup because a
            // popup list is a window of its own.
            if (openBox)
            {
                ensureDisplayForPopups();
                page.scaleBox.showPopup();
            }
        }

        // The list and any other open menus are closed before the page and manager they belong to
        // are destroyed.
        ~ScalePageView() override
        {
            page.scaleBox.hidePopup();
            juce::PopupMenu::dismissAllActiveMenus();
        }

        void paint (juce::Graphics& g) override
        {
            // What the page dims: the background and the name it was opened from.
            g.fillAll (palette.colour1);
            g.setColour (palette.colour5);
            g.setFont (metrics.font1);
            g.drawText (page.getScaleDisplayName(), scaleNameLabel, juce::Justification::centred);
        }

    private:
        // Declaration order is build order: manager needs mainLock and undoManager, and page needs
        // manager, so these members must stay in this order.
        const AppPalette palette {};
        const AppMetrics metrics {};
        juce::CriticalSection mainLock;
        juce::UndoManager undoManager;
        PitchSequencerManager manager { mainLock, &undoManager };
        QuantizerPage page { nullptr, manager };
    };
}

void registerScaleViews (ShotRegistry& registry)
{
    // setRootNote (2) gives the D root that the description names.
    registry.add ("scale.chain-named", "Scale page in the MIDI chain: D Major, the root rocker and note names",
                  [] { return std::make_unique<ScalePageView> (true, [] (PitchSequencerManager& m) { m.setRootNote (2); }); });
    registry.add ("scale.chain-custom", "Scale page in the MIDI chain with a custom scale: the root rocker inactive",
                  [] { return std::make_unique<ScalePageView> (true, [] (PitchSequencerManager& m)
                  {
                      m.setRootNote (1);
                      m.setScale ({ 1, 3, 6, 8, 10, 11 }, 8);
                  }); });
    registry.add ("scale.chain-box-open", "Scale page in the MIDI chain with the scale box's list open",
                  [] { return std::make_unique<ScalePageView> (true, [] (PitchSequencerManager& m)
                  {
                      m.setRootNote (9);
                      m.setScale ({ 0, 4, 7, 9, 2 }, 7);
                  }, true); });
    // An empty set-up shows the client defaults from resetForClient as they are.
    registry.add ("scale.client", "Scale page for a client: four scales, no root, numbered keys",
                  [] { return std::make_unique<ScalePageView> (false, [] (PitchSequencerManager&) {}); });
}
