// Times power against the literal loop of multiplications that it replaces.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "arithmetic.h"
#include "repeated_multiplication.h"

namespace {

template <std::int32_t (*raise)(std::int32_t, std::int32_t)>
void run(benchmark::State& state) {
  std::int32_t base = 3;
  const auto exponent = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(base);
    benchmark::DoNotOptimize(raise(base, exponent));
  }
}

void BM_power(benchmark::State& state) { run<power>(state); }
void BM_repeated_multiplication(benchmark::State& state) { run<repeated_multiplication>(state); }

// Registered by hand, each exponent's two rows come one after the other; BENCHMARK() would list
// all of one function's rows first. A run stops once it has lasted its minimum time, so the loop's
// seconds-long call at the largest exponent is timed once.
[[maybe_unused]] const bool registered = [] {
  for (const std::int64_t exponent : {1, 31, 1000, 1000000, 2147483647}) {
    benchmark::RegisterBenchmark("BM_power", BM_power)->Arg(exponent);
    benchmark::RegisterBenchmark("BM_repeated_multiplication", BM_repeated_multiplication)
        ->Arg(exponent);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
