// The benchmarks' entry. Besides Google Benchmark's own report it prints
// every operation beside its limit, measured in the same run: a benchmark
// named X pairs with X_Limit, and the table gives both medians and X / limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Collects one time per benchmark name as results arrive and prints the paired table only in
// Finalize, so a limit may run before or after its operation.
class BesideItsLimit : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // With repetitions only the median aggregate counts; a benchmark run once has no aggregates,
      // so its single run stands in.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      // The adjusted time is in the run's own unit and the multiplier is units per second: 2.5 ms
      // gives 2.5 * 1e6 / 1e3 = 2500 us.
      const double us = run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      std::string name = run.run_name.function_name;
      // Each name enters names_ once, which keeps the table in the order of first report; micros_
      // is sorted by name and could not.
      if (order_.count(name) == 0) {
        order_[name] = static_cast<int>(names_.size());
        names_.push_back(name);
      }
      micros_[name] = us;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-34s %14s %14s %8s\n", "operation", "median (us)", "limit (us)", "ratio");
    for (const std::string& name : names_) {
      const std::string suffix = "_Limit";
      // The size test comes first so that the subtraction cannot wrap below zero.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        continue;
      }
      // No limit is found when none is registered or a filter left it out; the row then shows
      // dashes.
      auto limit = micros_.find(name + suffix);
      if (limit == micros_.end()) {
        std::printf("%-34s %14.2f %14s %8s\n", name.c_str(), micros_[name], "-", "-");
      } else {
        std::printf("%-34s %14.2f %14.2f %8.2f\n", name.c_str(), micros_[name], limit->second,
                    micros_[name] / limit->second);
      }
    }
  }

 private:
  std::vector<std::string> names_;
  std::map<std::string, int> order_;
  std::map<std::string, double> micros_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever is left stops the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BesideItsLimit reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
