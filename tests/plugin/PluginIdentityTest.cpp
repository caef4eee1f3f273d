#include "HostRunner.h"

#include <gtest/gtest.h>

// The built bundle, loaded by the headless VST3 host, shows the identity a
// host sees.
TEST (PluginIdentity, LoadsInHeadlessHostWithItsIdentity)
{
    const auto run = runHost ({ "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (run.field ("name"), "Lumivane");
    EXPECT_EQ (run.field ("vendor"), "Brisvale Sound");
    EXPECT_EQ (run.field ("category"), "Instrument|Generator");
    EXPECT_EQ (run.field ("version"), LUMIVANE_VERSION_STRING);
    EXPECT_EQ (run.field ("inputs"), "Input 2ch");
    EXPECT_EQ (run.field ("outputs"), "Output 2ch");
    EXPECT_EQ (run.field ("accepts MIDI"), "yes");
    EXPECT_EQ (run.field ("produces MIDI"), "yes");

    // The plug-in's own 38 parameters come first; the wrapper adds its
    // bypass and MIDI-controller parameters after them.
    juce::StringArray expected { "PLAY" };
    for (int i = 1; i <= 32; ++i)
        expected.add ("Assignable (" + juce::String (i) + ")");
    for (int i = 1; i <= 4; ++i)
        expected.add ("MIDI Channel - Output " + juce::String (i));
    expected.add ("M4L TOGGLE TRANSPORT");

    EXPECT_GE (run.field ("parameters").getIntValue(), 38);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (run.field ("parameter " + juce::String (i)), expected[i]) << "parameter " << i;
}

TEST (PluginIdentity, PlaysFourBarsHeadless)
{
    const auto run = runHost ({ "--bars", "4", "--bpm", "120", "--rate", "48000", "--block", "512" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("events: ")) << run.output;
}
