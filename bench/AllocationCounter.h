#pragma once

#include <benchmark/benchmark.h>

// Counts the heap allocations a benchmark makes: a program that links
// AllocationCounter.cpp has its operator new replaced by one that counts while a
// Counting object is alive, and reports the count per iteration as "allocs".
namespace bench {

void start_counting();
// Stops counting and answers the allocations made since start_counting.
long stop_counting();

struct Counting {
    explicit Counting(benchmark::State& state) : state_(state) { start_counting(); }
    ~Counting() {
        state_.counters["allocs"] = benchmark::Counter(double(stop_counting()), benchmark::Counter::kAvgIterations);
    }
    benchmark::State& state_;
};

}  // namespace bench
