#pragma once

// The catalogue of module kinds: a drawer over the left half of the main
// page with a scrolling list of kinds, each with its name and a short
// description, and the button that deletes the selected stage (or cancels
// an addition). It edits nothing itself: a chosen kind goes to the page's
// onChoose, the delete button to its onDelete; either closes the drawer,
// as does a press in the right half of the page.
//
// A release that ends a drag (scrolling the list) chooses nothing.

#include "editor/home/CatalogueRules.h"
#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/TextFit.h"
#include "editor/look/PageSwitcherButtonLookAndFeel.h"
#include "editor/widgets/StandardButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PitchSequencerManager;

class SequencerSelectComponent : public juce::Component
{
public:
    // A button of a draggable list: a release while ignoreClick is set is
    // no click; while hovered it is darkened.
    class IgnoreDragButton : public StandardButton
    {
    public:
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        bool ignoreClick = false;
        bool isHovered = false;
    };

    // An entry: its name large in the left third, the description in the
    // right two thirds; darkened while pressed.
    class SequencerDetailLookAndFeel : public juce::LookAndFeel_V4,
                                       public TextFit::Source
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        // The entry's name. (Its description is laid out in a font that
        // shrinks until the text fits its area.)
        TextFit::Text nameText (const juce::TextButton&) const;
        std::vector<TextFit::Text> textsOf (juce::Component&) override;

        static juce::Rectangle<int> nameArea (int w, int h);
        static juce::Rectangle<int> descriptionArea (int w, int h);

        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    // The list of entries, laid out for the catalogue shown.
    class SequencerListComponent : public juce::Component
    {
    public:
        explicit SequencerListComponent (bool abletonHost);
        ~SequencerListComponent() override;

        // Shows the chain's catalogue or a client's and lays the list out.
        void showCatalogue (bool chainCatalogue);

        IgnoreDragButton* entryFor (int kind) const;
        const std::vector<std::unique_ptr<IgnoreDragButton>>& getEntries() const noexcept { return entries; }

        void paint (juce::Graphics&) override;
        void resized() override;

        std::function<void (int)> onKindChosen;
        bool showsChainCatalogue = true;
        int contentHeight = 0;
        const bool abletonHost;

        juce::Label sequencersLabel, utilitiesLabel;

    private:
        const AppPalette palette {};
        const AppMetrics metrics {};
        SequencerDetailLookAndFeel detailLook;
        std::vector<std::unique_ptr<IgnoreDragButton>> entries;
        std::vector<int> entryKinds;
    };

    // The host type decides the Channel entry's text; tests pass it.
    explicit SequencerSelectComponent (PitchSequencerManager&);
    SequencerSelectComponent (PitchSequencerManager&, bool abletonHost);
    ~SequencerSelectComponent() override;

    // Opens the drawer: the chain's catalogue or a client's. onChoose gets
    // the chosen kind, onDelete runs for the delete (or, adding, cancel)
    // button; both replace the previous ones.
    void show (bool chainCatalogue, std::function<void (int)> choose, std::function<void()> remove, bool adding);
    void close();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    PitchSequencerManager& manager;
    std::function<void (int)> onChoose;
    std::function<void()> onDelete;
    bool showsChainCatalogue = true;
    bool addMode = false;

    // Children, public for the page's tests and screenshots.
    PageSwitcherButtonLookAndFeel deleteLook;
    juce::Viewport viewport;
    SequencerListComponent list;
    StandardButton deleteButton;

private:
    void kindChosen (int kind);
    void deleteClicked();
    void setIgnoreClick (bool ignore);

    const AppPalette palette {};
    const AppMetrics metrics {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerSelectComponent)
};
