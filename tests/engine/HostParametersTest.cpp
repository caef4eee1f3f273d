/*
 * Builds each kind the manager makes from 1 to 13 and drives its listed parameters with
 * non-numbers, with values outside 0..1 compared against the nearest edge, and finally with
 * indexes outside the list.
 */
#include "PitchSequencerManager.h"

#include <gtest/gtest.h>

#include <limits>

// Host automation reaches every kind through the same door: a value that is
// not a number is dropped, others are held to 0..1, and only an index the
// kind lists marks the module changed.
TEST (HostParameters, EveryKindDropsNonNumbersAndHoldsValuesToTheKnobRange)
{
    const float nonNumbers[] = { std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };
    juce::CriticalSection lock;
    PitchSequencerManager manager (lock);
    // Each call makes a new module, so every check starts from an untouched one.
    auto makeKind = [&manager] (int kind) { return manager.createModule (kind, 1); };

    for (int kind = 1; kind <= 13; ++kind)
    {
        ASSERT_NE (makeKind (kind), nullptr) << kind;

        for (const auto& parameter : makeKind (kind)->getParameterNames (true))
        {
            // Each parameter is tried at both destinations, 0 and 1.
            for (const int destination : { 0, 1 })
            {
                SCOPED_TRACE ("kind " + std::to_string (kind) + ", parameter " + std::to_string (parameter.index)
                              + ", destination " + std::to_string (destination));

                auto module = makeKind (kind);
                const auto before = module->getModuleData();

                for (const auto v : nonNumbers)
                    module->setParameter (parameter.index, v, destination);
                // All three non-numbers are written in turn, yet the data must stay byte-equal and
                // the flag unraised.
                EXPECT_EQ (module->getModuleData(), before);
                EXPECT_FALSE (module->changed.load());

                // Above the range must act as 1 and below as 0, so 7 must match 1 and -3 must
                // match 0.
                for (const auto& [outside, edge] : { std::pair { 7.0f, 1.0f }, std::pair { -3.0f, 0.0f } })
                {
                    // Some kinds start from random stages: both start alike.
                    auto held = makeKind (kind);
                    auto atEdge = makeKind (kind);
                    atEdge->setModuleData (held->getModuleData());
                    held->setParameter (parameter.index, outside, destination);
                    atEdge->setParameter (parameter.index, edge, destination);
                    EXPECT_EQ (held->getModuleData(), atEdge->getModuleData());
                    // The clamped write still counts as a change.
                    EXPECT_TRUE (held->changed.load());
                }
            }
        }

        auto module = makeKind (kind);
        const auto before = module->getModuleData();
        // A mid-range value sent to these indexes must still change nothing.
        for (const int unlisted : { -1, 1000 })
            module->setParameter (unlisted, 0.5f, 0);
        EXPECT_EQ (module->getModuleData(), before) << kind;
        EXPECT_FALSE (module->changed.load()) << kind;
    }
}
