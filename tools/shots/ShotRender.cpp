/*
 * Snapshots a component at a window scale, names its file after the view and scale, and writes the
 * PNG into a temporary file that replaces the target only once the whole image has been written
 * and flushed.
 */
#include "ShotRender.h"

juce::Image ShotRender::render (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::String ShotRender::fileName (const juce::String& viewName, float scale)
{
    // Whole scales without a decimal point: "@1x", "@2x", "@0.5x".
    const auto whole = juce::roundToInt (scale);
    // For 0.5, whole is 1 and 0.5 is not approximately 1, so the text stays "0.5"; for 2.0 it
    // becomes "2".
    const auto scaleText = juce::approximatelyEqual (scale, (float) whole) ? juce::String (whole) : juce::String (scale);
    return viewName + "@" + scaleText + "x.png";
}

bool ShotRender::writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // The stream's scope has closed it before the temporary file replaces the target.
    return temp.overwriteTargetFileWithTemporary();
}
