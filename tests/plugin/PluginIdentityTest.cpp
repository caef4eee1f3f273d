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
    EXPECT_EQ (run.field ("version"), "1.0.6");
    EXPECT_EQ (run.field ("inputs"), "Input 2ch");
    EXPECT_EQ (run.field ("outputs"), "Output 2ch");
    EXPECT_EQ (run.field ("accepts MIDI"), "yes");
    EXPECT_EQ (run.field ("produces MIDI"), "yes");
}

TEST (PluginIdentity, PlaysFourBarsHeadless)
{
    const auto run = runHost ({ "--bars", "4", "--bpm", "120", "--rate", "48000", "--block", "512" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("events: ")) << run.output;
}
