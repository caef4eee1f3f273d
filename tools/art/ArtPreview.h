#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Art
{
// Composes the pictures read back from imagesDir as the editor shows them
// (backdrop, far and near layers, a stand-in sequence visual, decorations,
// bottom bar with title and logo) and writes PNG mock-ups to previewDir,
// with a sheet of the icons at small sizes. A tool view only.
bool writePreviews (const juce::File& imagesDir, const juce::File& previewDir);
} // namespace Art
