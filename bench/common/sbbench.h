// Timing one of our figures beside one or two references in the same run.
//
// Every benchmark of the suite measures "ours" (the engine's code) and its
// references alternately, round after round, in one process: the order
// turns round from one round to the next, so that neither side always runs
// on caches the other has just warmed. Each side's time per unit (particle,
// quad, frame, byte, block) is kept for every round, and at the end of a
// repetition the counters report for each side the median over the rounds,
// and for each reference the median over the rounds of the ratio ours /
// reference taken within one round (above 1: ours is slower). Pairing the
// two sides round by round and taking medians keeps a busy machine's
// stalls, which hit one side of one round, out of the figures. Google
// Benchmark's own time column is the time of ours per round.
//
// Counters: "ours", one per reference under its name, and "x_<name>" for
// each ratio. The program's entry (sbbench.cpp) collects the medians of the
// repetitions and prints them as a table when everything has run.
#ifndef SBBENCH_H
#define SBBENCH_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

using SbClock = std::chrono::steady_clock;

const int SB_MAX_SIDES = 3;  // ours and up to two references

// The rounds of one repetition: each side's seconds per unit, round by
// round. Side 0 is ours.
struct SbTally {
  int sides;
  const char* names[SB_MAX_SIDES];
  std::vector<double> perUnit[SB_MAX_SIDES];
  std::uint64_t rounds;
};

// A tally for ours and one or two references (name2 none for one).
SbTally sbTally(const char* name1, const char* name2 = nullptr);

// One round: times step(side) for every side, in the turning order, and
// keeps its time divided by the units it returns (a double). Right after
// each step, with the clock stopped, untimed(side) releases what the step
// made, so that every side starts from the same heap. ClobberMemory fences
// each step.
template <typename Step, typename Untimed>
void sbRound(benchmark::State& state, SbTally& tally, Step&& step, Untimed&& untimed) {
  const int start = static_cast<int>(tally.rounds % static_cast<std::uint64_t>(tally.sides));
  for (int k = 0; k < tally.sides; ++k) {
    const int side = (start + k) % tally.sides;
    benchmark::ClobberMemory();
    const SbClock::time_point t0 = SbClock::now();
    const double units = step(side);
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(SbClock::now() - t0).count();
    tally.perUnit[side].push_back(units > 0.0 ? seconds / units : 0.0);
    if (side == 0) state.SetIterationTime(seconds);
    untimed(side);
  }
  ++tally.rounds;
}

template <typename Step>
void sbRound(benchmark::State& state, SbTally& tally, Step&& step) {
  sbRound(state, tally, step, [](int) {});
}

// Puts the tally into the counters, with `unit` (e.g. "particle") as the
// label: the median nanoseconds per unit of each side and the median ratios.
void sbReport(benchmark::State& state, const SbTally& tally, const char* unit);

// The settings every benchmark of the suite runs with: manual time (ours
// only), a fixed number of rounds per repetition so that the suite's length
// is known, and SB_REPETITIONS repetitions of which the aggregates are shown.
const int SB_REPETITIONS = 5;
benchmark::internal::Benchmark* sbConfigure(benchmark::internal::Benchmark* b,
                                            benchmark::IterationCount rounds);

#endif
