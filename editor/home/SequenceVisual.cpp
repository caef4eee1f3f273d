#include "editor/home/SequenceVisual.h"

#include "editor/widgets/StandardKnob.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr juce::uint32 stageColours[SequenceVisualKey::maxStages] = {
        0xff974428, 0xffa05034, 0xff96462a, 0xff9d4d31, 0xff99472b, 0xffa25337, 0xff98482c, 0xff9c4b2f,
        0xff9a492d, 0xffa15135, 0xff98472b, 0xff9d4c30, 0xff9b492f, 0xff9e472b, 0xffa35438, 0xff99442a
    };

    template <typename T>
    bool approximatelyEqual (T a, T b)
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;
        const auto diff = std::abs (a - b);
        return diff <= std::numeric_limits<T>::min()
            || diff <= std::numeric_limits<T>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
    }

    // Kept for the thread's life: a mountain's jagged edge stays the same
    // from frame to frame, and a peak that has not moved reuses its path.
    struct Scratch
    {
        Scratch()
        {
            auto& random = juce::Random::getSystemRandom();
            for (auto& j : jitter)
                j = juce::jmin (0.9999999f, (float) ((double) (juce::uint32) random.nextInt() / 4294967296.0));
        }

        std::array<StagePathSlot, SequenceVisualKey::maxStages> slots;
        std::array<float, 100> jitter {};

        // Reused between drawings.
        std::array<juce::Path, SequenceVisualKey::maxStages> paths;
        juce::Path outline, complement, shadow;
    };

    Scratch& scratch()
    {
        thread_local Scratch s;
        return s;
    }

    // The texture with its 2.5 % opacity built in, made once per texture:
    // filling with it blends one ready pixel instead of scaling each one.
    const juce::Image& bakedTexture (SequenceVisualState& state, const juce::Image& texture)
    {
        if (! texture.isValid())
        {
            state.bakedTexture = {};
            state.textureSource = {};
        }
        else if (! (state.textureSource == texture) || ! state.bakedTexture.isValid())
        {
            state.textureSource = texture;
            state.bakedTexture = juce::Image (juce::Image::ARGB, texture.getWidth(), texture.getHeight(), true);
            juce::Graphics g (state.bakedTexture);
            g.setOpacity (0.025f);
            g.drawImageAt (texture, 0, 0);
        }
        return state.bakedTexture;
    }

    bool isSingleValueLinear (juce::Slider::SliderStyle style)
    {
        using S = juce::Slider;
        return style == S::LinearHorizontal || style == S::LinearVertical || style == S::LinearBar
            || style == S::LinearBarVertical || style == S::ThreeValueHorizontal || style == S::ThreeValueVertical;
    }

    bool isTwoValue (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    }
}

bool SequenceVisualKey::operator== (const SequenceVisualKey& o) const
{
    for (int i = 0; i < maxStages; ++i)
        if (! (values[(size_t) i] == o.values[(size_t) i]))   // a NaN never equals
            return false;
    return states == o.states && n == o.n && controls == o.controls && approximatelyEqual (scale, o.scale)
        && peaks == o.peaks;
}

namespace SequenceVisualRules
{
int jitterStart (const void* control)
{
    return (int) (reinterpret_cast<std::uintptr_t> (control) % 100);
}

double controlValue (const juce::Slider& s)
{
    // Two-value sliders have no single value; their lower one stands in.
    return isTwoValue (s.getSliderStyle()) ? s.getMinValue() : s.getValue();
}

std::vector<int> drawOrder (const std::vector<double>& values)
{
    const int n = (int) values.size();
    const double c = (n - 1) / 2.0;
    const auto before = [&] (int a, int b)
    {
        if (approximatelyEqual (values[(size_t) a], values[(size_t) b]))
            return std::abs (c - a) < std::abs (c - b);
        return values[(size_t) a] > values[(size_t) b];
    };

    // At most 16 entries; an insertion sort stays in bounds whatever the
    // near-equal values do to the ordering.
    std::vector<int> order;
    for (int i = 0; i < n; ++i)
    {
        auto pos = order.size();
        while (pos > 0 && before (i, order[pos - 1]))
            --pos;
        order.insert (order.begin() + (std::ptrdiff_t) pos, i);
    }
    return order;
}

juce::Colour stageColour (int index, int state, int k, int n)
{
    auto colour = juce::Colour (stageColours[(size_t) juce::jlimit (0, SequenceVisualKey::maxStages - 1, index)]);
    if (state == 1)
        colour = colour.darker (0.15f);
    else if (state == 0)
        colour = colour.darker (0.3f);

    colour = colour.overlaidWith (juce::Colours::darkgrey.withAlpha ((juce::uint8) 45));
    const auto haze = n > 0 ? (1.0f - (float) k / (float) n) * 0.15f : 0.0f;
    const auto hazeAlpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (haze * 255.0f));
    return colour.overlaidWith (juce::Colours::lightblue.withAlpha (hazeAlpha));
}
}

SequenceVisualKey layoutSequenceVisual (const juce::Array<StandardKnob*>& controls, const juce::Array<int>& states,
                                        int n, float scale)
{
    SequenceVisualKey key;
    for (int i = 0; i < juce::jmin (controls.size(), SequenceVisualKey::maxStages); ++i)
        if (auto* c = controls[i])
        {
            key.values[(size_t) i] = SequenceVisualRules::controlValue (*c);
            key.controls[(size_t) i] = c;
        }
    for (int i = 0; i < juce::jmin (states.size(), SequenceVisualKey::maxStages); ++i)
        key.states[(size_t) i] = states[i];
    key.n = n;
    key.scale = scale;
    return key;
}

juce::Point<int> stagePeak (const StandardKnob& control, const juce::Component& target)
{
    int thumb = 0;
    const auto style = control.getSliderStyle();
    if (isSingleValueLinear (style) || isTwoValue (style))
        thumb = (int) control.getPositionOfValue (SequenceVisualRules::controlValue (control));

    return target.getLocalPoint (&control, juce::Point<int> (control.getWidth() / 2, thumb));
}

juce::Path buildStagePath (juce::Point<int> p, StagePathSlot& slot, juce::Rectangle<int> area,
                           const std::array<float, 100>& jitter, int start)
{
    if (slot.point == p && slot.start == start && slot.area == area && ! slot.path.isEmpty())
        return slot.path;

    // A peak below the area has no mountain in it: nothing reaches below the
    // area's bottom (see renderSequenceVisual).
    const auto px = (float) p.x, py = juce::jmin ((float) p.y, (float) area.getBottom());
    const auto m = (float) area.getBottom() - py;
    const auto half = 1.25f * m;
    const auto base = py + m;

    juce::Path smooth;
    smooth.startNewSubPath (px - half, base);
    smooth.cubicTo (px - 0.6f * half, py + 0.85f * m, px - 0.125f * half, py + 0.05f * m, px, py);
    smooth.cubicTo (px + 0.125f * half, py + 0.05f * m, px + 0.6f * half, py + 0.85f * m, px + half, base);
    smooth.lineTo (px, base);

    juce::Path jagged;
    jagged.startNewSubPath (px - half, base);
    int j = ((start % 100) + 100) % 100;
    const auto low = juce::jmin (py, base), high = juce::jmax (py, base);
    for (juce::PathFlatteningIterator it (smooth, {}, juce::jmax (0.01f, 2.5f * std::abs (m) / 100.0f)); it.next();)
    {
        jagged.lineTo (it.x2, juce::jlimit (low, high, it.y2 + 20.0f * jitter[(size_t) j]));
        j = (j + 1) % 100;
    }
    jagged.closeSubPath();

    slot.point = p;
    slot.start = start;
    slot.area = area;
    slot.path = jagged;
    return jagged;
}

void renderSequenceVisual (SequenceVisualState& state, juce::Array<StandardKnob*> controls, juce::Array<int> states,
                           const juce::Component* target, int n, juce::Rectangle<int> area, const juce::Image& texture,
                           float scale, const SequenceVisualJag* jag)
{
    if (target == nullptr || controls.size() < n || states.size() < n)
        return;

    auto key = layoutSequenceVisual (controls, states, n, scale);
    for (int i = 0; i < juce::jmin (n, SequenceVisualKey::maxStages); ++i)
        if (auto* c = controls[i])
            key.peaks[(size_t) i] = stagePeak (*c, *target);
    if (state.hasKey && key == state.key)
        return;

    n = juce::jlimit (0, SequenceVisualKey::maxStages, n);
    for (int i = 0; i < n; ++i)
        if (controls[i] == nullptr)
            return;

    auto& scr = scratch();
    std::vector<double> values;
    for (int i = 0; i < n; ++i)
        values.push_back (key.values[(size_t) i]);
    const auto order = SequenceVisualRules::drawOrder (values);

    // A handed-in jag builds its paths afresh, whatever the thread built before.
    std::array<StagePathSlot, SequenceVisualKey::maxStages> ownSlots;
    auto& slots = jag != nullptr ? ownSlots : scr.slots;
    const auto& jitter = jag != nullptr ? jag->jitter : scr.jitter;
    std::array<int, SequenceVisualKey::maxStages> starts {};
    for (int i = 0; i < n; ++i)
        starts[(size_t) i] = jag != nullptr ? juce::negativeAwareModulo (jag->starts[(size_t) i], 100)
                                            : SequenceVisualRules::jitterStart (controls[i]);

    // One clear row below the landscape, never shown: JUCE 7.0.5's EdgeTable,
    // clipped again, copies the rest of a scan line onto a scratch line right
    // below its last one with an overlapping memcpy when that last line is
    // full, as the mountains' jagged feet make it now and then. Every table
    // clipped here spans the whole image, so its last line is the clear row.
    const auto imageArea = (area.toFloat() * scale).getSmallestIntegerContainer();
    const int w = juce::jmax (1, imageArea.getWidth()), h = juce::jmax (1, imageArea.getHeight());
    if (! state.workImage.isValid() || state.workImage.getBounds() != juce::Rectangle<int> (w, h + 1))
        state.workImage = juce::Image (juce::Image::ARGB, w, h + 1, true);
    state.workImage.clear (state.workImage.getBounds());

    {
        juce::Graphics g (state.workImage);
        const bool unitScale = std::isfinite (scale) ? approximatelyEqual (scale, 1.0f) : scale == 1.0f;
        const auto imageBounds = state.workImage.getBounds().toFloat();

        auto& paths = scr.paths;
        auto& outline = scr.outline;
        outline.clear();

        // The mountains are opaque: painted back to front, each hides what
        // it covers. Only these solid fills run over every mountain's full
        // area; the passes below touch each pixel about once.
        for (int k = 0; k < n; ++k)
        {
            const int i = order[(size_t) k];
            auto& path = paths[(size_t) k];
            path = buildStagePath (key.peaks[(size_t) i], slots[(size_t) i], area, jitter, starts[(size_t) i]);
            // The image starts at the area's corner.
            auto toImage = juce::AffineTransform::translation (-(float) area.getX(), -(float) area.getY());
            if (! unitScale)
                toImage = toImage.scaled (scale);
            path.applyTransform (toImage);

            g.setColour (SequenceVisualRules::stageColour (i, states[i], k, n));
            g.fillPath (path);
            outline.addPath (path);
        }

        // Texture and shadows, front to back, each only where it shows: the
        // clip starts as the whole landscape and loses each mountain once its
        // own texture is laid. A nearer mountain's shadow then falls on the
        // visible parts of the ones behind it, as when painted over them.
        if (n > 0)
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (outline);

            // The glow is the same gradient for every mountain and clear
            // below 250 pixels: one pass over the landscape's top rows.
            if (outline.getBounds().getY() < 250.0f)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 26), 0.0f, 0.0f,
                                                         juce::Colours::white.withAlpha (0.0f), 0.0f, 250.0f, false));
                g.fillRect (juce::Rectangle<int> (0, 0, state.workImage.getWidth(), 250));
            }

            const auto& grain = bakedTexture (state, texture);

            for (int k = n - 1; k >= 0 && ! g.isClipEmpty(); --k)
            {
                const int i = order[(size_t) k];
                const auto* control = controls[i];
                const int start = starts[(size_t) i];
                const auto& path = paths[(size_t) k];

                if (grain.isValid())
                {
                    // Whole tiles drawn as plain copies: a tiled fill takes a
                    // division per pixel.
                    const juce::Graphics::ScopedSaveState inMountain (g);
                    g.setColour (juce::Colours::black);   // opaque: the tiles carry their own alpha
                    g.reduceClipRegion (path);
                    const auto tiles = g.getClipBounds();
                    const int tw = grain.getWidth(), th = grain.getHeight();
                    const int x0 = control->getX() + 2 * start - 750, y0 = (int) path.getBounds().getY();
                    const int left = tiles.getX() - juce::negativeAwareModulo (tiles.getX() - x0, tw);
                    const int top = tiles.getY() - juce::negativeAwareModulo (tiles.getY() - y0, th);
                    for (int y = top; y < tiles.getBottom(); y += th)
                        for (int x = left; x < tiles.getRight(); x += tw)
                            g.drawImageAt (grain, x, y);
                }

                if (k == 0)
                    break;

                auto& hidden = scr.complement;
                hidden.clear();
                hidden.setUsingNonZeroWinding (false);
                hidden.addRectangle (imageBounds.expanded (1.0f));
                hidden.addPath (path);
                g.reduceClipRegion (hidden);
                if (g.isClipEmpty())
                    break;

                auto& shadow = scr.shadow;
                shadow = path;
                shadow.applyTransform (juce::AffineTransform::shear (-0.05f, 0.0f));
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 6));
                g.fillPath (shadow);
            }
        }
    }

    state.key = key;
    state.hasKey = true;
    ++state.drawCount;
    // The finished picture becomes the shown one; the one shown so far is
    // drawn into next time. Swapping spares a fresh image (and its page
    // faults) at every drawing.
    std::swap (state.drawnImage, state.workImage);
    state.displayImage = state.drawnImage.getClippedImage ({ 0, 0, w, h });
    if (state.workImage.getReferenceCount() > 1)   // still held elsewhere: draw into a fresh one
        state.workImage = {};
}
