/* What glibc's fast bins are worth to this program, and what turning them off would cost
   everything else in the process (the standard containers, the toolkit, ICU, fontconfig).
   - Malloc: batches of 64 blocks held at once, made and freed, at 32 and 64 bytes, on 1 and 8
     threads, with the fast bins at glibc's default and off. This process never starts the
     kernel: the only other settings are those of the heap's top that the memory layer makes
     as the program loads, which blocks this small never reach.
   - PatcherRounds: a patcher of 10,000 object boxes of built-in classes and about 15,000 cords,
     loaded from its file text and freed three times, in a fresh copy of this program for each
     side (the fast bins are a process-wide setting and resident memory is the process's):
     the mean wall time of a load as the benchmark's time; the CPU time of a load, the times of
     a free, and the resident memory after starting and after each round is freed, in MB, as
     counters. ZOV_SMALLBLOCKS=0 in the environment runs the rounds with every block from the
     C library.
   Run with --benchmark_repetitions and --benchmark_enable_random_interleaving for medians. */
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "files/patcherload.h"
#include "kernel/consolesink.h"
#include "messaging/messagingstartup.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/operators.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"
#include "heldbatch.h"
#include "objectboxpatcher.h"

namespace {

/* glibc's default for M_MXFAST: 64 * sizeof(size_t) / 4 bytes. */
constexpr int kGlibcFastBins = 64 * static_cast<int>(sizeof(std::size_t)) / 4;
constexpr int kRounds = 3;

void fastBinsDefault(const benchmark::State &) { mallopt(M_MXFAST, kGlibcFastBins); }
void fastBinsOff(const benchmark::State &) { mallopt(M_MXFAST, 0); }

BENCHMARK(zovbench::Batch<zovbench::Malloc>)
    ->Name("Malloc/fastbins:default")
    ->Setup(fastBinsDefault)
    ->Arg(32)
    ->Arg(64)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(zovbench::Batch<zovbench::Malloc>)
    ->Name("Malloc/fastbins:off")
    ->Setup(fastBinsOff)
    ->Teardown(fastBinsDefault)
    ->Arg(32)
    ->Arg(64)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

/* Boxes of built-in classes, each fed by the one or two before it through outlet 0. */
std::string patcherText(int boxes)
{
    static const char *const texts[] = {"+ 1", "t b i", "pack 0 0", "route a b", "unpack 0 0", "gate 2", "int", "* 2"};
    return zovbench::objectBoxPatcher(boxes, [](int i) { return std::string(texts[i % std::size(texts)]); });
}

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/* Wall and CPU milliseconds of this thread: on a loaded machine the CPU time is the steadier. */
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = threadCpuMs();

    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    double wallMs() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    }
    double cpuMs() const { return threadCpuMs() - cpu; }
};

/* The child: starts the layers a patcher of built-in objects needs, sets the fast bins on
   either side alike, runs the rounds and prints the means
   of a round and the resident memory after starting and after each round, in MB:
   "load_ms <wall> <cpu> free_ms <wall> <cpu> rss_mb <start> <1> <2> <3> peak_mb <peak>". */
int runRounds(bool fastBinsOn)
{
    zov::ConsoleSink::instance().setEcho(false);
    zov::messaging::startup();
    zov::objects::startup();
    zov::data::addDataStartup();
    zov::time::startScheduling();
    obj2_init();
    zov::start_files();
    jpatcher_api_init();
    mallopt(M_MXFAST, fastBinsOn ? kGlibcFastBins : 0);

    const std::string text = patcherText(10000);
    std::vector<double> resident{residentMegabytes()};
    double load[2] = {0, 0};
    double release[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        Stopwatch loading;
        t_object *p = lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()));
        load[0] += loading.wallMs();
        load[1] += loading.cpuMs();
        if (!p || jpatcher_get_count(reinterpret_cast<t_jpatcher *>(p)) != 10000)
            return 1;
        Stopwatch freeing;
        object_free(p);
        release[0] += freeing.wallMs();
        release[1] += freeing.cpuMs();
        resident.push_back(residentMegabytes());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("load_ms %f %f free_ms %f %f rss_mb", load[0] / kRounds, load[1] / kRounds, release[0] / kRounds,
                release[1] / kRounds);
    for (double mb : resident)
        std::printf(" %f", mb);
    std::printf(" peak_mb %f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}

std::string g_self;

/* Runs this program in rounds mode and answers its line, empty when it failed. */
std::string spawnRounds(bool fastBinsOn)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::string mode = fastBinsOn ? "--rounds=default" : "--rounds=off";
        char *argv[] = {g_self.data(), mode.data(), nullptr};
        execv(g_self.c_str(), argv);
        _exit(127);
    }
    close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

void PatcherRounds(benchmark::State &state)
{
    const bool fastBinsOn = state.range(0) != 0;
    for (auto _ : state) {
        std::string line = spawnRounds(fastBinsOn);
        double load[2] = {0, 0};
        double release[2] = {0, 0};
        std::array<double, kRounds + 1> resident{};
        double peak = 0;
        int read = std::sscanf(line.c_str(), "load_ms %lf %lf free_ms %lf %lf rss_mb %lf %lf %lf %lf peak_mb %lf",
                               &load[0], &load[1], &release[0], &release[1], &resident[0], &resident[1],
                               &resident[2], &resident[3], &peak);
        if (read != 9) {
            state.SkipWithError("the rounds did not run");
            return;
        }
        state.SetIterationTime(load[0] / 1000.0);
        state.counters["load_cpu_ms"] = load[1];
        state.counters["free_ms"] = release[0];
        state.counters["free_cpu_ms"] = release[1];
        state.counters["rss_start_mb"] = resident[0];
        for (int round = 1; round <= kRounds; ++round)
            state.counters["rss_after_" + std::to_string(round) + "_mb"] = resident[round];
        state.counters["peak_mb"] = peak;
    }
}

BENCHMARK(PatcherRounds)
    ->ArgName("fastbins_on")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strncmp(argv[1], "--rounds=", 9) == 0)
        return runRounds(std::strcmp(argv[1], "--rounds=default") == 0);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
