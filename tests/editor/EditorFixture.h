#pragma once

// Editor tests render components headless and probe pixels. JUCE's GUI
// runtime is initialised once for the whole test program (TestMain), and
// the test thread is the message thread. Renders of a failing test are
// written to build/shots/tests/ to look at.

#include "tools/shots/ShotRender.h"
#include "editor/look/SharedAppLook.h"

#include <gtest/gtest.h>

#include <vector>

// Whether every channel (alpha included) of a and b is within tolerance.
bool closeTo (juce::Colour a, juce::Colour b, int tolerance);

// Whether any pixel of area differs from background by more than tolerance
// in a channel (alpha included).
bool hasInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 40);

class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Renders component at scale and keeps the picture for a failure report.
    juce::Image render (juce::Component& component, float scale = 1.0f);

    // An image with the given size, cleared to transparent, for a look's
    // drawing functions.
    juce::Image blankImage (int width, int height);

private:
    std::vector<juce::Image> renders;
};

// The application look installed as JUCE's default, as in the editor.
class EditorTest : public GuiTest
{
protected:
    SharedAppLook sharedLook;
    AppLookAndFeel& look = sharedLook.get();
};
