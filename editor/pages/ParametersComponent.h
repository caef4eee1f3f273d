#pragma once

// The assignable-parameters page: one row per host parameter ("1." to
// "32."), each with a drop-down list of the destinations still free for the
// stage selected on the main page. Drawn like the overflow menu: the left
// half of the page dimmed, the rows on a panel in the right half.
//
// The main page owns it and keeps it hidden; the overflow menu's entry
// fills it for the selected stage (refresh) and shows it. The boxes are
// rebuilt only then. Message thread only.

#include "editor/look/AppMetrics.h"
#include "editor/look/AppPalette.h"
#include "editor/look/ComboBoxLookAndFeels.h"
#include "editor/widgets/StandardComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class LumivaneAudioProcessor;
class PitchSequencerManager;

class ParametersComponent : public juce::Component
{
public:
    static constexpr int numRows = 32;

    // While a drag runs across the page, a press or release does not open
    // the box, so releasing a drag over a box leaves it closed.
    class IgnoreDragComboBox : public StandardComboBox
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool dragging = false;
    };

    class ParametersListComponent : public juce::Component
    {
    public:
        ParametersListComponent (LumivaneAudioProcessor&, PitchSequencerManager&);
        ~ParametersListComponent() override;

        // Rebuilds the 32 boxes for the module at moduleIndex; nothing but
        // the index changes when it names no module.
        void refresh (int moduleIndex, bool withModeEntries);
        // A box's choice: assigns, or unassigns, its host parameter.
        void assignmentChanged (int row);
        // Whether the chain has a module at `index` now.
        bool namesStage (int index) const;

        void resized() override;

        int selectedModuleIndex = -1;
        int contentHeight = 0;

        juce::Label explanation;
        std::array<juce::Label, numRows> rowLabels;
        std::array<IgnoreDragComboBox, numRows> boxes;
        StandardComboBoxLookAndFeel boxLook;

    private:
        LumivaneAudioProcessor& processor;
        PitchSequencerManager& manager;
        const AppPalette palette {};
        const AppMetrics metrics {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametersListComponent)
    };

    ParametersComponent (LumivaneAudioProcessor&, PitchSequencerManager&);
    ~ParametersComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Label titleLabel;
    ParametersListComponent parametersList;
    juce::Viewport viewport;

private:
    void setBoxesDragging (bool dragging);

    const AppPalette palette {};
    const AppMetrics metrics {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametersComponent)
};
