/*
 * Resamples an image area separably. makeTaps computes, per axis, which source pixels each output
 * pixel reads and with what weights. resample applies the column taps to each needed source row
 * into a float buffer, then the row taps down that buffer into an ARGB result. Shrinking averages
 * the exact covered span and enlarging interpolates linearly. Keeping the intermediate values as
 * floats avoids rounding between the passes. cover picks the area that fills a target box and
 * hands it to resample.
 */
#include "editor/root/ImageResampler.h"

#include <cmath>
#include <vector>

namespace
{
    // The source pixels one output pixel reads, with their weights.
    struct Taps
    {
        // first and count slice index and weight, which hold every output pixel's taps end to end.
        std::vector<int> first;       // per output pixel: index into the flat lists
        std::vector<int> count;
        std::vector<int> index;
        std::vector<float> weight;
    };

    // The taps of one axis: output pixel i covers [start + i * step, start + (i + 1) * step).
    Taps makeTaps (float start, float length, int outputs, int sourceSize)
    {
        Taps taps;
        taps.first.resize ((size_t) outputs);
        taps.count.resize ((size_t) outputs);

        // For example, 1200 source pixels onto 100 outputs give step 12 and take the shrinking
        // branch.
        const auto step = length / (float) outputs;
        const auto last = sourceSize - 1;

        for (int i = 0; i < outputs; ++i)
        {
            taps.first[(size_t) i] = (int) taps.index.size();

            if (step > 1.0f)
            {
                // Shrinking: the covered area, partial pixels at both ends.
                const auto from = start + (float) i * step, to = from + step;
                float total = 0.0f;
                // Partial pixels count at both ends. A span from 2.5 to 5.0 gives weights 0.5, 1
                // and 1, which become 0.2, 0.4 and 0.4 after normalising by the total of 2.5.
                for (auto p = (int) std::floor (from); (float) p < to; ++p)
                {
                    const auto w = juce::jmin (to, (float) p + 1.0f) - juce::jmax (from, (float) p);
                    // Skips slivers that float rounding leaves empty.
                    if (w <= 0.0f)
                        continue;
                    // Clamped, so an area reaching past the source, like the far pictures' crop,
                    // repeats the edge pixel.
                    taps.index.push_back (juce::jlimit (0, last, p));
                    taps.weight.push_back (w);
                    total += w;
                }
                // Normalised so the weights sum to 1, whatever the span's total.
                for (auto k = (size_t) taps.first[(size_t) i]; k < taps.weight.size(); ++k)
                    taps.weight[k] /= total;
            }
            else
            {
                // Enlarging (or 1:1): linear between the two nearest centres.
                const auto centre = start + ((float) i + 0.5f) * step - 0.5f;
                // centre is output pixel i's centre in source coordinates, minus half; p is the
                // pixel at or left of it and t the next pixel's share. At 1:1 from 0, t is 0 and
                // pixel i alone counts.
                const auto p = (int) std::floor (centre);
                const auto t = centre - (float) p;
                taps.index.push_back (juce::jlimit (0, last, p));
                taps.weight.push_back (1.0f - t);
                taps.index.push_back (juce::jlimit (0, last, p + 1));
                taps.weight.push_back (t);
            }

            taps.count[(size_t) i] = (int) taps.index.size() - taps.first[(size_t) i];
        }
        return taps;
    }

    // Premultiplied ARGB as four floats per pixel.
    struct FloatImage
    {
        int width = 0, height = 0;
        std::vector<float> data;

        FloatImage (int w, int h) : width (w), height (h), data ((size_t) w * (size_t) h * 4, 0.0f) {}
        float* pixel (int x, int y) { return data.data() + ((size_t) y * (size_t) width + (size_t) x) * 4; }
    };
}

juce::Image ImageResampler::resample (const juce::Image& source, juce::Rectangle<float> area, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0 || area.isEmpty())
        return {};

    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);

    const auto columns = makeTaps (area.getX(), area.getWidth(), width, argb.getWidth());
    const auto rows = makeTaps (area.getY(), area.getHeight(), height, argb.getHeight());

    // Only the source rows some output row reads.
    int rowFrom = argb.getHeight(), rowTo = 0;
    // The across buffer holds only the span of rows the row taps name.
    for (auto r : rows.index)
    {
        rowFrom = juce::jmin (rowFrom, r);
        rowTo = juce::jmax (rowTo, r + 1);
    }

    // Across first: source rows rowFrom..rowTo-1 to `width` columns.
    FloatImage across (width, rowTo - rowFrom);
    for (int y = rowFrom; y < rowTo; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            const auto first = (size_t) columns.first[(size_t) x];
            for (auto k = first; k < first + (size_t) columns.count[(size_t) x]; ++k)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (columns.index[k], y));
                const auto w = columns.weight[k];
                sum[0] += w * (float) p->getAlpha();
                sum[1] += w * (float) p->getRed();
                sum[2] += w * (float) p->getGreen();
                sum[3] += w * (float) p->getBlue();
            }
            std::copy (sum, sum + 4, across.pixel (x, y - rowFrom));
        }
    }

    // Then down.
    juce::Image result (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // Rounds to nearest and clamps into a byte, absorbing float overshoot.
    const auto toByte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v)); };

    for (int y = 0; y < height; ++y)
    {
        const auto first = (size_t) rows.first[(size_t) y];
        for (int x = 0; x < width; ++x)
        {
            float sum[4] = {};
            for (auto k = first; k < first + (size_t) rows.count[(size_t) y]; ++k)
            {
                const auto* p = across.pixel (x, rows.index[k] - rowFrom);
                const auto w = rows.weight[k];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * p[c];
            }
            const auto a = toByte (sum[0]);
            // Premultiplied: no channel above the alpha.
            auto* q = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            // Rounding can put a colour one step above alpha; capping keeps the premultiplied
            // pixel consistent.
            q->setARGB (a, juce::jmin (a, toByte (sum[1])), juce::jmin (a, toByte (sum[2])), juce::jmin (a, toByte (sum[3])));
        }
    }
    return result;
}

juce::Image ImageResampler::resample (const juce::Image& source, int width, int height)
{
    return resample (source, source.getBounds().toFloat(), width, height);
}

juce::Image ImageResampler::cover (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};

    // The larger ratio makes both sides cover the box. 400x300 into 200x200 gives 0.667, showing a
    // 300x300 source area at x 50, y 0.
    const auto scale = juce::jmax ((float) width / (float) source.getWidth(), (float) height / (float) source.getHeight());
    const auto shownWidth = (float) width / scale, shownHeight = (float) height / scale;
    const juce::Rectangle<float> area (((float) source.getWidth() - shownWidth) * 0.5f,
                                       ((float) source.getHeight() - shownHeight) * 0.5f, shownWidth, shownHeight);
    return resample (source, area, width, height);
}
