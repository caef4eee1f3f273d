// lumivane-art: draws the editor's pictures and writes them as PNGs.
//
//   lumivane-art [--out DIR] [--preview DIR]
//
// --out: where the PNGs go (default: the source tree's resources/images).
// --preview: also writes mock-ups there (the backdrop layers composed at
// 784 x 580 and at twice that, and the icons at small sizes) to judge the
// pictures together. Rerun by hand after changing a picture; commit the PNGs.

#include "ArtPictures.h"
#include "ArtPreview.h"
#include "resources/images/ImageSpecs.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Returns null when the file can't be read, so the caller can report a missing font instead of
// drawing with a fallback face.
juce::Typeface::Ptr loadFace (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// The size and pixel format of a PNG as its header states them.
struct PngHeader
{
    int width = 0, height = 0, bitDepth = 0, colourType = -1;
};

PngHeader readPngHeader (const juce::MemoryBlock& png)
{
    PngHeader header;
    // A block too short to hold the IHDR fields leaves the defaults; colourType -1 never equals 2
    // or 6, so the header check below then fails.
    if (png.getSize() < 26)
        return header;
    auto* bytes = static_cast<const juce::uint8*> (png.getData());
    // PNG layout: an 8-byte signature, the IHDR chunk's 4-byte length and 4-byte type, then
    // big-endian width and height, followed by one byte each of bit depth and colour type.
    header.width = (int) juce::ByteOrder::bigEndianInt (bytes + 16);
    header.height = (int) juce::ByteOrder::bigEndianInt (bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    return header;
}
} // namespace

int main (int argc, char** argv)
{
    // Kept alive for the whole of main, so font loading, drawing and encoding all run inside an
    // initialised JUCE runtime.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::File outDir (LUMIVANE_IMAGES_DIR);
    juce::File previewDir;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A flag without a following value, or any unknown argument, ends with usage and exit code
        // 2; relative paths resolve against the working directory, and a repeated flag overrides
        // the earlier one.
        if (arg == "--out" && i + 1 < argc)
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--preview" && i + 1 < argc)
            previewDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            std::cerr << "usage: lumivane-art [--out DIR] [--preview DIR]\n";
            return 2;
        }
    }

    const juce::File fontDir ("/usr/share/fonts/truetype/dejavu");
    auto regular = loadFace (fontDir.getChildFile ("DejaVuSans.ttf"));
    auto bold = loadFace (fontDir.getChildFile ("DejaVuSans-Bold.ttf"));
    if (regular == nullptr || bold == nullptr)
    {
        std::cerr << "DejaVu Sans not found in " << fontDir.getFullPathName() << " (apt-get install fonts-dejavu-core)\n";
        return 1;
    }
    // Must precede drawing: the logo's word mark uses the bold face.
    Art::setTypefaces (regular, bold);

    if (! outDir.createDirectory())
    {
        std::cerr << "cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    juce::int64 total = 0;
    bool ok = true;
    // A failing picture is reported and skipped, so the rest are still written and the exit code
    // becomes 1.
    for (const auto& spec : LumivaneImages::imageSpecs)
    {
        const auto image = Art::drawPictureNamed (spec.fileName);
        // Compares the drawn image with its table entry before encoding, so a picture that has
        // drifted from the table is never written.
        if (! image.isValid() || image.getWidth() != spec.width || image.getHeight() != spec.height
            || image.hasAlphaChannel() != spec.hasAlpha)
        {
            std::cerr << spec.fileName << ": drawn at the wrong size or format\n";
            ok = false;
            continue;
        }

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! format.writeImageToStream (image, png))
        {
            std::cerr << spec.fileName << ": PNG encoding failed\n";
            ok = false;
            continue;
        }
        const auto block = png.getMemoryBlock();
        const auto header = readPngHeader (block);
        const int wantedType = spec.hasAlpha ? 6 : 2; // PNG colour types RGBA, RGB
        // Also checks the encoder's output, since the header states what the file actually
        // contains, which must be 8 bits per channel.
        if (header.width != spec.width || header.height != spec.height || header.bitDepth != 8 || header.colourType != wantedType)
        {
            std::cerr << spec.fileName << ": PNG header disagrees with the table\n";
            ok = false;
            continue;
        }

        const auto file = outDir.getChildFile (spec.fileName);
        if (! file.replaceWithData (block.getData(), block.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            ok = false;
            continue;
        }
        // Counts only files that were written.
        total += (juce::int64) block.getSize();
        std::cout << juce::String (spec.fileName).paddedRight (' ', 30) << spec.width << " x " << spec.height
                  << (spec.hasAlpha ? " RGBA " : " RGB  ") << block.getSize() << " bytes\n";
    }
    std::cout << "total " << total << " bytes in " << outDir.getFullPathName() << "\n";

    // Previews are written only when --preview was given and every picture succeeded; a default
    // File means the flag was absent.
    if (ok && previewDir != juce::File())
        ok = Art::writePreviews (outDir, previewDir);

    return ok ? 0 : 1;
}
