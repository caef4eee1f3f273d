#pragma once

// The moving part of the editor's backdrop: a near layer of strips drifting
// left one pixel a tick, some behind the main page's sequence visual and
// some in front of it, and a far layer of large pictures drifting half a
// pixel a tick. Plain logic over the pictures' sizes; the root component
// draws the result. All positions are in the root's design pixels.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <vector>

// Where the layers' random numbers come from; tests script them.
class BackdropRandom
{
public:
    virtual ~BackdropRandom() = default;
    virtual int nextInt (int maxExclusive) = 0;   // 0 .. maxExclusive - 1
    virtual float nextFloat() = 0;                // [0, 1)
};

// A generator of the object's own, seeded from the system's.
class SeededBackdropRandom : public BackdropRandom
{
public:
    SeededBackdropRandom() : random (juce::Random::getSystemRandom().nextInt64()) {}
    explicit SeededBackdropRandom (juce::int64 seed) : random (seed) {}

    int nextInt (int maxExclusive) override { return random.nextInt (maxExclusive); }
    float nextFloat() override { return random.nextFloat(); }

private:
    juce::Random random;
};

struct NearStrip
{
    int source = 0;          // which of the three strip pictures
    int width = 0;           // the picture's size times scale, truncated
    int height = 0;
    int x = 0;
    int y = 0;
    float scale = 1.0f;
    bool inFront = false;    // drawn over the sequence visual

    // The picture at this size in device pixels, made when first drawn at
    // `pixelScale` (the drawing's pixels per design pixel).
    juce::Image image;
    float pixelScale = 0.0f;
};

struct FarPicture
{
    int source = 0;          // which of the four far pictures
    float x = 0.0f;
};

class BackdropLayers
{
public:
    struct Sources
    {
        std::array<juce::Point<int>, 3> stripSizes;   // the near strips' picture sizes
        std::array<int, 4> farWidths {};             // the far pictures' widths
    };

    // stripRandom serves the near layer, farRandom the far layer.
    BackdropLayers (const Sources& sources, std::unique_ptr<BackdropRandom> stripRandom,
                    std::unique_ptr<BackdropRandom> farRandom);

    // The first far picture, a third of the way across.
    void start (int componentWidth);

    // One timer tick: both layers move, leave and spawn. While the start
    // page shows, new strips stay small, high and behind.
    void tick (int componentWidth, bool startPageVisible);

    std::vector<NearStrip>& getNearLayer() noexcept { return nearLayer; }
    const std::vector<NearStrip>& getNearLayer() const noexcept { return nearLayer; }
    const std::vector<FarPicture>& getFarLayer() const noexcept { return farLayer; }

    // A strip as it would spawn from r (0..149) and the picture index.
    NearStrip makeStrip (int r, int source, int componentWidth, float frontDraw) const;

private:
    void moveNearLayer();
    void spawnNearStrip (int componentWidth, bool startPageVisible);
    void moveFarLayer();
    void spawnFarPicture (int componentWidth);

    Sources sources;
    std::unique_ptr<BackdropRandom> stripRandom, farRandom;
    std::vector<NearStrip> nearLayer;
    std::vector<FarPicture> farLayer;
};
