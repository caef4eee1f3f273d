#pragma once

// Link timings short enough for tests: a lost peer is noticed within a second.

#include "IpcManager.h"

inline IpcManager::Timings fastLinkTimings()
{
    IpcManager::Timings t;
    t.ackTimeoutMs = 2000;
    t.presenceIntervalMs = 100;
    t.livenessTimeoutMs = 1000;
    t.helloFollowUpMs = 500;
    t.discoveryIntervalMs = 100;
    return t;
}
