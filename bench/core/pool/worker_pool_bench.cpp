// Throughput of the worker pool: post 100,000 empty tasks and wait until all have run.
#include <benchmark/benchmark.h>

#include <thread>

#include "core/pool/worker_pool.h"

namespace lorvane {
namespace {

constexpr int kTasks = 100'000;

void BM_PostAndRunEmptyTasks(benchmark::State& state) {
    WorkerPool pool;
    if (!pool.Create()) {
        state.SkipWithError("pool not created");
        return;
    }
    for (auto _ : state) {
        for (int k = 0; k < kTasks; ++k) pool.Post([](int, int) {}, k);
        while (!pool.IsIdle()) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    state.counters["workers"] = pool.ThreadCount();
    pool.Stop(WorkerPool::StopMode::kDropQueuedAndWait);
}
BENCHMARK(BM_PostAndRunEmptyTasks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lorvane

BENCHMARK_MAIN();
