/*
 * Advances the backdrop's two layers one timer tick at a time. Each tick moves the near strips and
 * culls those gone past the left edge, may spawn one, then does the same for the far pictures.
 * Every spawn decision draws from that layer's own BackdropRandom, so a scripted generator fixes
 * the whole sequence. start clears the far layer and seeds it with one picture.
 */
#include "editor/root/BackdropLayers.h"

namespace
{
    constexpr int leaveMargin = 10;   // a picture leaves this far past the left edge
    constexpr int spawnChances = 150;
}

BackdropLayers::BackdropLayers (const Sources& s, std::unique_ptr<BackdropRandom> nearRandom,
                                std::unique_ptr<BackdropRandom> distantRandom)
    : sources (s), stripRandom (std::move (nearRandom)), farRandom (std::move (distantRandom))
{
    jassert (stripRandom != nullptr && farRandom != nullptr);
}

void BackdropLayers::start (int componentWidth)
{
    farLayer.clear();
    farLayer.push_back ({ 0, (float) componentWidth * 0.33f });
}

void BackdropLayers::tick (int componentWidth, bool startPageVisible)
{
    moveNearLayer();
    spawnNearStrip (componentWidth, startPageVisible);
    moveFarLayer();
    spawnFarPicture (componentWidth);
}

void BackdropLayers::moveNearLayer()
{
    for (size_t i = 0; i < nearLayer.size();)
    {
        auto& strip = nearLayer[i];
        strip.x -= 1;
        // A strip is removed once its right edge is more than leaveMargin left of 0; a 200-wide
        // strip goes when x drops below -210.
        if (strip.x + strip.width < -leaveMargin)
            nearLayer.erase (nearLayer.begin() + (std::ptrdiff_t) i);
        else
            ++i;
    }
}

NearStrip BackdropLayers::makeStrip (int r, int source, int componentWidth, float frontDraw) const
{
    NearStrip strip;
    strip.source = source;
    // r sets both height and size: r 0 gives y 100 and scale 0.5, while r 149 gives y 249 and
    // scale 0.8725.
    strip.y = r + 100;
    strip.scale = (float) r * 0.0025f + 0.5f;

    const auto size = sources.stripSizes[(size_t) source];
    strip.width = (int) ((float) size.x * strip.scale);
    strip.height = (int) ((float) size.y * strip.scale);

    // Below 50 a strip is behind and above 100 in front. In between, r 75 is in front only when
    // frontDraw is below 0.5.
    if (r < 50)
        strip.inFront = false;
    else if (r > 100)
        strip.inFront = true;
    else
        strip.inFront = (float) (r - 50) / 50.0f > frontDraw;

    strip.x = componentWidth + leaveMargin;
    return strip;
}

void BackdropLayers::spawnNearStrip (int componentWidth, bool startPageVisible)
{
    if (! nearLayer.empty())
    {
        const auto& last = nearLayer.back();
        // A new strip waits until the last one's right edge passes the middle, then spawns with
        // chance 2 in 150 per tick; an empty layer spawns at once.
        if (! (last.x + last.width < componentWidth / 2 && stripRandom->nextInt (spawnChances) <= 1))
            return;
    }

    auto r = stripRandom->nextInt (spawnChances);
    // Capping at 50 keeps the strip in the always-behind range, with y at most 150 and scale at
    // most 0.625.
    if (startPageVisible)
        r = juce::jmin (r, 50);

    const auto source = stripRandom->nextInt ((int) sources.stripSizes.size());
    // The draw decides only strips between the always-behind and the
    // always-in-front heights.
    const auto frontDraw = (r >= 50 && r <= 100) ? stripRandom->nextFloat() : 0.0f;

    nearLayer.push_back (makeStrip (r, source, componentWidth, frontDraw));
}

void BackdropLayers::moveFarLayer()
{
    for (size_t i = 0; i < farLayer.size();)
    {
        auto& picture = farLayer[i];
        picture.x -= 0.5f;
        if ((float) sources.farWidths[(size_t) picture.source] + picture.x < (float) -leaveMargin)
            farLayer.erase (farLayer.begin() + (std::ptrdiff_t) i);
        else
            ++i;
    }
}

void BackdropLayers::spawnFarPicture (int componentWidth)
{
    if (! farLayer.empty())
    {
        // Same rule as the strips, but the last picture's left edge must pass a quarter of the
        // width.
        if (! (farLayer.back().x < (float) componentWidth * 0.25f && farRandom->nextInt (spawnChances) <= 1))
            return;
    }

    const auto source = farRandom->nextInt ((int) sources.farWidths.size());
    farLayer.push_back ({ source, (float) (componentWidth + leaveMargin) });
}
