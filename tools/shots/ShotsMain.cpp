// lumivane-shots: renders named editor views headless to PNG files.
//   lumivane-shots --list
//   lumivane-shots [NAME...] [--scale S] [--out DIR]     (no NAME: every view)

#include "ShotRegistry.h"
#include "ShotRender.h"
#include "editor/look/SharedAppLook.h"

#include <iostream>

namespace
{
    void printUsage()
    {
        std::cout << "usage: lumivane-shots --list\n"
                     "       lumivane-shots [NAME...] [--scale S] [--out DIR]\n"
                     "Renders each named view (every view when none is named) at window scale S\n"
                     "(default 1, from 0.25 to 4) to DIR/NAME@Sx.png (default DIR: shots).\n";
    }

    // Arguments are read left to right; --help and --list return before anything renders, and any
    // bad argument returns 2 before a file is written. Rendering then goes through every chosen
    // view, and the result is 1 if any write failed.
    int run (const juce::StringArray& args)
    {
        const auto& registry = allShotViews();
        juce::StringArray names;
        float scale = 1.0f;
        juce::File outDir = juce::File::getCurrentWorkingDirectory().getChildFile ("shots");

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (arg == "--help" || arg == "-h")
            {
                printUsage();
                return 0;
            }
            if (arg == "--list")
            {
                for (auto& view : registry.views())
                    std::cout << view.name << "  " << view.description << "\n";
                return 0;
            }
            if (arg == "--scale" || arg == "--out")
            {
                // A flag given as the last argument has no value to take.
                if (i + 1 >= args.size())
                {
                    std::cerr << arg << " needs a value\n";
                    return 2;
                }
                const auto value = args[++i];
                if (arg == "--out")
                {
                    // getChildFile keeps an absolute path as it is and resolves a relative one
                    // against the working directory.
                    outDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                    continue;
                }
                scale = value.getFloatValue();
                // getFloatValue reads "2x" as 2, so the character check is what rejects it; "-1"
                // and "1e1" fail that check too, and "5" fails the range.
                if (! value.containsOnly ("0123456789.") || scale < 0.25f || scale > 4.0f)
                {
                    std::cerr << "bad scale: " << value << "\n";
                    return 2;
                }
                continue;
            }
            if (arg.startsWith ("-"))
            {
                std::cerr << "unknown option: " << arg << "\n";
                printUsage();
                return 2;
            }
            if (registry.find (arg) == nullptr)
            {
                std::cerr << "unknown view: " << arg << " (--list shows the views)\n";
                return 2;
            }
            names.add (arg);
        }

        // With no names, every registered view renders, in registration order.
        if (names.isEmpty())
            for (auto& view : registry.views())
                names.add (view.name);

        // Views draw with the application look, as in the editor.
        SharedAppLook look;
        int failures = 0;

        for (auto& name : names)
        {
            // find cannot return null here: each name came either from a successful find above or
            // from the registry itself.
            auto component = registry.find (name)->create();
            const auto file = outDir.getChildFile (ShotRender::fileName (name, scale));

            if (ShotRender::writePng (ShotRender::render (*component, scale), file))
            {
                std::cout << file.getFullPathName() << "\n";
            }
            else
            {
                std::cerr << "could not write " << file.getFullPathName() << "\n";
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    // JUCE's GUI subsystem must be set up before any component, font or image is made, and stays
    // up until run returns.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
