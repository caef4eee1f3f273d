#pragma once

// The drawer for reordering the chain's stages: the right half of the page
// lists the stages, one row each, and a row dropped elsewhere asks the
// manager to move that stage (applied at the next block, recorded as
// "rearrange"). The list rebuilds itself when the manager reports the move.
// A press in the left half closes the drawer.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PitchSequencerManager;

class RearrangeSequencersComponent : public juce::Component
{
public:
    explicit RearrangeSequencersComponent (PitchSequencerManager&);
    ~RearrangeSequencersComponent() override;

    class Hamburger : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

    private:
        const AppPalette palette {};
    };

    class SequencerListItemComponent : public juce::Component
    {
    public:
        explicit SequencerListItemComponent (const juce::String& text);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        Hamburger handle;
        juce::Label label;
        bool isHovered = false;

    private:
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    class SequencerListComponent : public juce::Component
    {
    public:
        explicit SequencerListComponent (PitchSequencerManager&);

        void rebuildItems();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

        int getContentHeight() const noexcept { return contentHeight; }
        bool getIsDragging() const noexcept { return isDragging; }

        juce::OwnedArray<SequencerListItemComponent> items;

    private:
        int rowAt (juce::Point<int>) const;

        PitchSequencerManager& manager;
        bool isDragging = false;
        int dragIndex = -1;
        juce::Point<int> dragPosition;
        int contentHeight = 32;
        const AppPalette palette {};
        const AppMetrics metrics {};
    };

    // Opened by the page: rows rebuilt from the chain, drawer in front.
    void open();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    SequencerListComponent list;
    juce::Viewport viewport;
    juce::Label hint;

private:
    PitchSequencerManager& manager;
    const AppPalette palette {};
    const AppMetrics metrics {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RearrangeSequencersComponent)
};
