// The shared half of the suite: tallies, counters, and the entry of every
// benchmark program, which prints the medians as one table at the end.
#include "sbbench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Side 0 is always named "ours"; with no second reference names[2] stays null and sides is 2. The
// value-initialised tally starts with empty vectors and zero rounds.
SbTally sbTally(const char* name1, const char* name2) {
  SbTally tally{};
  tally.sides = name2 ? 3 : 2;
  tally.names[0] = "ours";
  tally.names[1] = name1;
  tally.names[2] = name2;
  return tally;
}

namespace {

// Takes a copy, so sorting leaves the tally's round order intact. An empty list gives 0. An even
// count averages the middle pair: {4,1,3,2} sorts to {1,2,3,4}, half is 2, and the result is
// (2+3)/2 = 2.5.
double sbMedian(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

}  // namespace

void sbReport(benchmark::State& state, const SbTally& tally, const char* unit) {
  for (int side = 0; side < tally.sides; ++side)
    state.counters[tally.names[side]] = sbMedian(tally.perUnit[side]) * 1e9;
  for (int side = 1; side < tally.sides; ++side) {
    std::vector<double> ratios;
    const std::vector<double>& ours = tally.perUnit[0];
    const std::vector<double>& ref = tally.perUnit[side];
    // Rounds are paired by index up to the shorter list. Rounds where the reference kept 0 (no
    // units) are dropped, so no division by zero reaches the median. The result is the median of
    // per-round ratios, not the ratio of the two medians.
    for (std::size_t i = 0; i < ours.size() && i < ref.size(); ++i) {
      if (ref[i] > 0.0) ratios.push_back(ours[i] / ref[i]);
    }
    state.counters[std::string("x_") + tally.names[side]] = sbMedian(ratios);
  }
  // Finalize strips the "ns per " prefix back off this label to fill the table's "per" column.
  state.SetLabel(std::string("ns per ") + unit);
}

// With manual time, the time column comes from SetIterationTime, which sbRound calls only for side
// 0. Iterations fixes the rounds per repetition.
benchmark::internal::Benchmark* sbConfigure(benchmark::internal::Benchmark* b,
                                            benchmark::IterationCount rounds) {
  return b->UseManualTime()
      ->Iterations(rounds)
      ->Repetitions(SB_REPETITIONS)
      ->DisplayAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
}

namespace {

struct SbRow {
  std::string label;
  benchmark::UserCounters counters;
  std::int64_t repetitions;
};

// A time in nanoseconds, written in the unit that suits its size.
std::string sbTime(double ns) {
  char text[32];
  // The unit is chosen by size: 2500 ns prints as "2.50 us".
  if (ns >= 1e6)
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  else if (ns >= 1e3)
    std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  else
    std::snprintf(text, sizeof text, "%.2f ns", ns);
  return text;
}

// The console output as usual, and beside it the medians of every benchmark
// (the single run when there was only one repetition), printed as a table
// once the program is done.
class SbReporter : public benchmark::ConsoleReporter {
 public:
  SbReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Only the median aggregate, or the lone run of a benchmark without repetitions, is kept.
      // Other aggregates, the separate repetitions and failed runs are passed over.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // The map gives lookup by name and order_ keeps first-seen order for the table. A later row
      // under the same name replaces the stored one but keeps its place.
      if (rows_.find(name) == rows_.end()) order_.push_back(name);
      rows_[name] = SbRow{run.report_label, run.counters, run.repetitions};
    }
  }

  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fflush(out);
    std::fprintf(out, "\nMedians (ratio = ours / reference; above 1: ours is slower)\n");
    std::fprintf(out, "| figure | per | ours | reference | reference time | ratio |\n");
    std::fprintf(out, "|---|---|---|---|---|---|\n");
    for (const std::string& name : order_) {
      const SbRow& row = rows_[name];
      auto ours = row.counters.find("ours");
      // A row with no "ours" counter has nothing to compare and is left out of the table.
      if (ours == row.counters.end()) continue;
      // rfind with position 0 is a prefix test; substr(7) drops "ns per ".
      std::string per = row.label.rfind("ns per ", 0) == 0 ? row.label.substr(7) : row.label;
      for (const auto& counter : row.counters) {
        const std::string& ref = counter.first;
        if (ref == "ours" || ref.rfind("x_", 0) == 0) continue;
        auto ratio = row.counters.find("x_" + ref);
        // Counters without an "x_" partner, such as "quads" or "levels", are skipped, so each
        // reference gets one table line.
        if (ratio == row.counters.end()) continue;
        std::fprintf(out, "| %s | %s | %s | %s | %s | %.2f |\n", name.c_str(), per.c_str(),
                     sbTime(ours->second.value).c_str(), ref.c_str(),
                     sbTime(counter.second.value).c_str(), ratio->second.value);
      }
    }
    std::fflush(out);
  }

 private:
  std::map<std::string, SbRow> rows_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The context records the core count and LP_NUM_THREADS, with explanatory text when the variable
  // is unset.
  const char* lpThreads = std::getenv("LP_NUM_THREADS");
  benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
  benchmark::AddCustomContext("LP_NUM_THREADS",
                              lpThreads ? lpThreads : "unset (llvmpipe: one thread per core)");
  SbReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
