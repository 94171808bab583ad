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

void exponents(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t exponent : {1, 31, 1000, 1000000, 2147483647}) {
    benchmark->Arg(exponent);
  }
}

// A run stops once it has lasted its minimum time, so the loop's seconds-long call at the largest
// exponent is timed once.
BENCHMARK(BM_power)->Apply(exponents);
BENCHMARK(BM_repeated_multiplication)->Apply(exponents);

}  // namespace

BENCHMARK_MAIN();
