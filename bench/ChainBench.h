#pragma once

// The long-chain benchmarks and the naive chain they are compared with.
void registerChainBenchmarks();
