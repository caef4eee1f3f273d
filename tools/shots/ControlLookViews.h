#pragma once

// Views of the control looks: every dial at a few values, combo boxes with
// an open pop-up, rollers, faders and plain rotary knobs.

#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/look/DialKnobLookAndFeel.h"
#include "editor/look/SimpleKnobLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// A headless run has no displays, and JUCE's pop-up menus look one up to
// lay themselves out even when they open inside a parent component: this
// gives them a virtual one when there is none.
void ensureDisplayForPopups();

// Sliders in rows under a caption each, every slider with its own caption
// below; the looks are owned here and detached before they go.
class ControlGallery : public juce::Component
{
public:
    ~ControlGallery() override;
    void paint (juce::Graphics&) override;

protected:
    ControlGallery() = default;

    template <typename Look>
    Look& own (std::unique_ptr<Look> look)
    {
        auto& result = *look;
        looks.push_back (std::move (look));
        return result;
    }

    // Starts a row under its title; the row is height px high (the
    // controls' height, captions below them).
    void beginRow (const juce::String& title, int height);

    // A slider of the given size in the current row, right of the previous one.
    juce::Slider& add (juce::LookAndFeel& look, juce::Slider::SliderStyle style, int width, int height,
                       double minimum, double maximum, double value, const juce::String& caption,
                       bool enabled = true);

    // Fixes the gallery's height after the last row.
    void finish();

    const AppPalette palette {};
    const AppMetrics metrics {};

private:
    struct Row { juce::String title; int y, height; };
    struct Caption { juce::String text; juce::Rectangle<int> area; };

    std::vector<std::unique_ptr<juce::LookAndFeel>> looks;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<Row> rows;
    std::vector<Caption> captions;
    int rowTop = 0, rowHeight = 0, nextX = 0;
};

// Every dial look at a few values, disabled ones and a split pair.
class DialGallery : public ControlGallery
{
public:
    DialGallery();
};

// Rollers, faders and plain rotary knobs.
class KnobGallery : public ControlGallery
{
public:
    KnobGallery();
};

// Combo boxes of both looks and their display switches, closed.
class ComboBoxGallery : public juce::Component
{
public:
    ComboBoxGallery();
    ~ComboBoxGallery() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Entry { juce::String caption; std::unique_ptr<juce::ComboBox> box; };

    const AppPalette palette {};
    const AppMetrics metrics {};
    // One look per box: a shared look holds the text width of the box
    // painted last.
    StandardComboBoxLookAndFeel shortLook, longLook, switchedLook, compactLook, disabledLook;
    LabelComboBoxLookAndFeel headingLook;
    std::vector<Entry> entries;
};

// A box with its pop-up open inside the view, as a page shows it.
class ComboBoxPopupView : public juce::Component
{
public:
    explicit ComboBoxPopupView (bool labelLook);
    ~ComboBoxPopupView() override;
    void paint (juce::Graphics&) override;

    juce::ComboBox box;

private:
    const AppPalette palette {};
    std::unique_ptr<StandardComboBoxLookAndFeel> look;
};
