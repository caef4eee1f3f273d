#pragma once

// Views of the button looks and the standard widgets: every look in its
// normal, over, down, disabled and selected states, and the compound and
// picture widgets in theirs.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/widgets/StandardButton.h"
#include "editor/widgets/StandardComboBox.h"
#include "editor/widgets/StandardImageButton.h"
#include "editor/widgets/StandardKnob.h"
#include "editor/widgets/StandardRockerControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// A grid: one row per look setting, one column per button state.
class ButtonLookGallery : public juce::Component
{
public:
    ButtonLookGallery();
    ~ButtonLookGallery() override;
    void paint (juce::Graphics&) override;

    static juce::StringArray columnTitles();    // "Normal", "Over", "Down", "Disabled", "Selected"
    // The cell of row r (0-based, over all sections) and column c.
    juce::Rectangle<int> cellArea (int row, int column) const;
    int numRows() const noexcept { return (int) rows.size(); }

private:
    struct Row
    {
        juce::String section, title;
        int top = 0, height = 0;
        juce::Colour backdrop;      // behind the row's cells, for looks drawn on other surfaces
    };
    void addRow (const juce::String& section, const juce::String& title, int height, juce::Colour backdrop = {});
    void addCell (int column, std::unique_ptr<juce::LookAndFeel> look, const juce::String& text, int width);

    const AppPalette palette {};
    const AppMetrics metrics {};
    std::vector<Row> rows;
    std::vector<std::unique_ptr<juce::LookAndFeel>> looks;
    std::vector<std::unique_ptr<StandardButton>> buttons;
    int nextTop = 0;
};

// Rockers, picture buttons, a knob and combo boxes in their states.
class WidgetControlsGallery : public juce::Component
{
public:
    WidgetControlsGallery();
    ~WidgetControlsGallery() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // A plain picture for the image buttons: a play mark in a ring.
    static juce::Image samplePicture (int size);

private:
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    const AppPalette palette {};
    const AppMetrics metrics {};
    std::vector<Caption> captions;

    StandardRockerControl rocker, inactiveRocker, limitRocker, largeRocker, verticalRocker;
    std::vector<std::unique_ptr<StandardImageButton>> pictures;
    StandardKnob rotaryKnob, linearKnob, disabledKnob;
    StandardComboBox combo, disabledCombo;
};
