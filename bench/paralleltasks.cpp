/* Parallel-for over N floats on a parallel task with one worker per processor, beside a serial
   loop; an empty fork-join; and how long a background request waits to start. The peer
   library's side runs in its own process (paralleltasks_peer.cpp) so that neither pool's
   threads compete with the other's. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "object/obexinit.h"
#include "tasks/backgroundtasks.h"
#include "tasks/paralleltasks.h"
#include "tasks/tasksstartup.h"

namespace {

struct Slice {
    float *data;
    long size;
    long parts;
};

/* The work every side does: one multiply-add per element. */
inline void scale(float *data, long begin, long end)
{
    for (long i = begin; i < end; ++i)
        data[i] = data[i] * 1.0001f + 0.5f;
}

long scaleWorker(t_sysparallel_worker *w)
{
    auto *s = static_cast<Slice *>(w->data);
    long begin = s->size * w->id / s->parts;
    long end = s->size * (w->id + 1) / s->parts;
    scale(s->data, begin, end);
    return 0;
}

void start()
{
    static bool started = [] {
        zov::tasks::startup();
        zov::start_object_system();
        return true;
    }();
    (void)started;
}

void ZovParallelFor(benchmark::State &state)
{
    start();
    std::vector<float> data(static_cast<size_t>(state.range(0)), 1.0f);
    long processors = sysparallel_processorcount();
    Slice slice{data.data(), state.range(0), processors};
    t_sysparallel_task *task = sysparallel_task_new(&slice, &scaleWorker, processors);
    for (auto _ : state) {
        sysparallel_task_execute(task);
        benchmark::ClobberMemory();
    }
    sysparallel_task_free(task);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ZovParallelFor)->Arg(1000)->Arg(100000)->Arg(10000000)->UseRealTime();

void SerialLoop(benchmark::State &state)
{
    std::vector<float> data(static_cast<size_t>(state.range(0)), 1.0f);
    for (auto _ : state) {
        scale(data.data(), 0, state.range(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SerialLoop)->Arg(1000)->Arg(100000)->Arg(10000000)->UseRealTime();

/* Workers: the argument, or one per processor for 0; one worker is the execution's own cost
   without any thread. */
void ZovEmptyForkJoin(benchmark::State &state)
{
    start();
    long workers = state.range(0) ? state.range(0) : sysparallel_processorcount();
    t_sysparallel_task *task = sysparallel_task_new(nullptr, [](t_sysparallel_worker *) -> long { return 0; }, workers);
    for (auto _ : state)
        sysparallel_task_execute(task);
    sysparallel_task_free(task);
}
BENCHMARK(ZovEmptyForkJoin)->Arg(1)->Arg(2)->Arg(0)->UseRealTime();

/* From backgroundtask_execute to the task's first instruction, one request at a time. */
struct Started {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    std::chrono::steady_clock::time_point at;
};

void BackgroundExecuteToStart(benchmark::State &state)
{
    start();
    Started s;
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.started = false;
        }
        auto queued = std::chrono::steady_clock::now();
        backgroundtask_execute(&s, nullptr,
                               [](void *arg, void *, t_backgroundtask *) {
                                   auto *st = static_cast<Started *>(arg);
                                   auto now = std::chrono::steady_clock::now();
                                   std::lock_guard<std::mutex> guard(st->lock);
                                   st->at = now;
                                   st->started = true;
                                   st->changed.notify_all();
                               },
                               nullptr, nullptr, 0);
        std::unique_lock<std::mutex> lock(s.lock);
        s.changed.wait(lock, [&] { return s.started; });
        state.SetIterationTime(std::chrono::duration<double>(s.at - queued).count());
    }
    backgroundtask_join_object(reinterpret_cast<t_object *>(&s));
}
BENCHMARK(BackgroundExecuteToStart)->UseManualTime()->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", [](const std::vector<double> &v) {
        std::vector<double> sorted(v);
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    });

} // namespace

BENCHMARK_MAIN();
