// bench_native_commands read FILE RUNS | write FILE OUT RUNS: the median milliseconds of read_dropped_file or of
// write_file_replacing (temporary file, fsync, rename) over RUNS runs, printed as one number.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/file_drop.h"
#include "commands/files.h"

namespace {

template <class F>
double median_ms(int runs, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "read" && argc == 4) {
    double ms = median_ms(std::atoi(argv[3]), [&] {
      auto read = norvane::read_dropped_file(argv[2]);
      if (!read.error.empty()) std::abort();
    });
    std::printf("%.1f\n", ms);
    return 0;
  }
  if (mode == "write" && argc == 5) {
    auto source = norvane::read_dropped_file(argv[2]);
    if (!source.error.empty()) return 1;
    double ms = median_ms(std::atoi(argv[4]), [&] {
      if (!norvane::write_file_replacing(argv[3], source.bytes).empty()) std::abort();
    });
    std::printf("%.1f\n", ms);
    return 0;
  }
  std::fprintf(stderr, "usage: bench_native_commands read FILE RUNS | write FILE OUT RUNS\n");
  return 2;
}
