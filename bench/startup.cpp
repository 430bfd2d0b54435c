/* Start-up and the main-thread triggers.
   - Start-up to ready: `Zov --headless` with a patcher of [loadbang] into [print ready]
     (with 1,000 more boxes in a corded chain, or none), spawned from a folder with a stand-in
     audio engine, until the patcher's row "ready: bang" reaches standard output, beside a
     minimal toolkit application (this program run with --peer) whose first message prints
     "ready"; the two are spawned in turn, 20 of each, and
     the medians compared, in wall time and in the CPU time the process had used by then.
   - The start-up's five slowest steps, through the step recorder, in copies of this program
     started from the program's folder.
   - Triggers: three threads request main-queue passes for one second while the message loop
     runs the handler: passes per second (near 1000 / interval) and nanoseconds per request,
     beside one MessageManager::callAsync per request (2,000 a thread, see below). */
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/application.h"
#include "app/eventhandler.h"
#include "app/startup.h"
#include "kernel/appservices.h"
#include "kernel/systimer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/* The CPU milliseconds the process's threads have run so far (the scheduler's own count, in
   nanoseconds, which the machine's load does not inflate as it does the wall clock). */
double cpuMilliseconds(pid_t pid)
{
    double total = 0;
    std::error_code missing;
    for (const fs::directory_entry &task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", missing)) {
        if (FILE *f = std::fopen((task.path() / "schedstat").c_str(), "r")) {
            unsigned long long ran = 0;
            if (std::fscanf(f, "%llu", &ran) == 1)
                total += static_cast<double>(ran) / 1e6;
            std::fclose(f);
        }
    }
    return total;
}

struct SpawnTimes {
    double wall = -1; /* milliseconds until the text came out */
    double cpu = -1;  /* CPU milliseconds of the process by then */
};

/* Spawns the program, times it until its output holds the text, then ends it. */
SpawnTimes spawnUntil(const std::string &program, std::vector<std::string> args, const char *text)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    auto begun = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        unsetenv("DISPLAY");
        std::vector<char *> argv = {const_cast<char *>(program.c_str())};
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string output;
    SpawnTimes times;
    while (times.wall < 0) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
        if (output.find(text) != std::string::npos) {
            times.wall = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
            times.cpu = cpuMilliseconds(pid);
        }
    }
    kill(pid, SIGTERM);
    char rest[4096];
    while (read(out[0], rest, sizeof rest) > 0) {
    }
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return times;
}

std::string g_self;

/* The program's own folder as an installation lays it out: the program, its interface file and
   the stand-in engine, nothing else (the application folder is walked at start-up). */
fs::path g_programFolder;

void layOutProgramFolder()
{
    const fs::path &folder = g_programFolder;
    fs::create_directories(folder / "Frameworks/ZovAudioAPI.framework");
    fs::copy_file(ZOV_ENGINE, folder / "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so",
                  fs::copy_options::overwrite_existing);
    std::error_code linked;
    fs::create_hard_link(ZOV_PROGRAM, folder / "Zov", linked);
    if (linked)
        fs::copy_file(ZOV_PROGRAM, folder / "Zov", fs::copy_options::overwrite_existing);
    fs::copy(ZOV_INTERFACES, folder / "interfaces", fs::copy_options::overwrite_existing);
}

/* The start-up patcher with a chain of boxes beside it: [loadbang] into [print ready], then
   "+ 1" boxes in rows of 20, each corded to the next. */
fs::path writeChainPatcher(int boxes)
{
    fs::path file = g_programFolder / ("chain" + std::to_string(boxes) + ".zovpat");
    FILE *f = std::fopen(file.c_str(), "w");
    if (!f)
        return {};
    std::fputs("{\"patcher\":{\"fileversion\":1,\"rect\":[40,80,1240,980],\"boxes\":["
               "{\"box\":{\"zovclass\":\"newobj\",\"text\":\"loadbang\",\"patching_rect\":[20,20,100,22],"
               "\"id\":\"obj-l\",\"numinlets\":1,\"numoutlets\":1,\"outlettype\":\"bang\"}},"
               "{\"box\":{\"zovclass\":\"newobj\",\"text\":\"print ready\",\"patching_rect\":[140,20,100,22],"
               "\"id\":\"obj-p\",\"numinlets\":1,\"numoutlets\":0}}",
               f);
    for (int i = 0; i < boxes; ++i)
        std::fprintf(f,
                     ",{\"box\":{\"zovclass\":\"newobj\",\"text\":\"+ 1\",\"patching_rect\":[%d,%d,50,22],"
                     "\"id\":\"obj-%d\",\"numinlets\":2,\"numoutlets\":1,\"outlettype\":\"int\"}}",
                     20 + (i % 20) * 55, 60 + (i / 20) * 30, i);
    std::fputs("],\"lines\":[{\"patchline\":{\"source\":[\"obj-l\",0],\"destination\":[\"obj-p\",0]}}", f);
    for (int i = 1; i < boxes; ++i)
        std::fprintf(f, ",{\"patchline\":{\"source\":[\"obj-%d\",0],\"destination\":[\"obj-%d\",0]}}", i - 1, i);
    std::fputs("]}}\n", f);
    std::fclose(f);
    return file;
}

/* Argument: the boxes beside the start-up patcher's two (0: the start-up patcher alone). */
void BM_StartupToReady(benchmark::State &state)
{
    const fs::path &folder = g_programFolder;
    const int boxes = static_cast<int>(state.range(0));
    const std::string patcher = boxes ? writeChainPatcher(boxes).string() : std::string(ZOV_STARTUP_FIXTURE);
    std::vector<double> zov, peer, zovCpu, peerCpu;
    for (auto _ : state) {
        SpawnTimes ours = spawnUntil((folder / "Zov").string(), {"--headless", patcher}, "ready: bang");
        SpawnTimes theirs = spawnUntil(g_self, {"--peer"}, "ready");
        zov.push_back(ours.wall);
        zovCpu.push_back(ours.cpu);
        peer.push_back(theirs.wall);
        peerCpu.push_back(theirs.cpu);
    }
    state.counters["zov_ms"] = median(zov);
    state.counters["peer_ms"] = median(peer);
    state.counters["ratio"] = median(peer) > 0 ? median(zov) / median(peer) : 0;
    state.counters["zov_cpu_ms"] = median(zovCpu);
    state.counters["peer_cpu_ms"] = median(peerCpu);
    state.counters["cpu_ratio"] = median(peerCpu) > 0 ? median(zovCpu) / median(peerCpu) : 0;
}
BENCHMARK(BM_StartupToReady)->Arg(0)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond);

/* Per step, in order: its name, wall and CPU milliseconds (this thread's clock). */
struct StepTime {
    std::string name;
    double wall = 0;
    double cpu = 0;
};
std::vector<StepTime> g_stepTimes;
Clock::time_point g_stepWall;
double g_stepCpu = 0;

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void noteStep(const char *name)
{
    auto now = Clock::now();
    double cpu = threadCpuMilliseconds();
    if (!g_stepTimes.empty()) {
        g_stepTimes.back().wall = std::chrono::duration<double, std::milli>(now - g_stepWall).count();
        g_stepTimes.back().cpu = cpu - g_stepCpu;
    }
    g_stepTimes.push_back({name, 0, 0});
    g_stepWall = now;
    g_stepCpu = cpu;
}

/* Run as "--steps" from the program's folder: starts up headless, as the timed program does,
   with the step recorder and prints one line a step, "<name> <wall ms> <cpu ms>". */
int printStartupSteps()
{
    zov::app::setHeadlessForTests(true);
    zov::app::setStepRecorder(&noteStep);
    zov_startup();
    noteStep("end");
    g_stepTimes.pop_back();
    for (const StepTime &step : g_stepTimes)
        std::printf("%s %f %f\n", step.name.c_str(), step.wall, step.cpu);
    std::fflush(stdout);
    _exit(0);
}

/* The five steps of most CPU time, medians of ten start-ups of this program placed in the
   program's own folder (the application folder is walked at start-up, so it must be laid out
   as an installation is, not be the build tree). */
void BM_StartupSlowestSteps(benchmark::State &state)
{
    const fs::path copy = g_programFolder / "bench_startup";
    std::error_code linked;
    fs::create_hard_link(g_self, copy, linked);
    if (linked)
        fs::copy_file(g_self, copy, fs::copy_options::overwrite_existing);
    std::vector<std::string> names;
    std::vector<std::vector<double>> walls, cpus;
    for (auto _ : state) {
        for (int run = 0; run < 10; ++run) {
            FILE *steps = popen((copy.string() + " --steps").c_str(), "r");
            if (!steps)
                break;
            char name[256];
            double wall = 0, cpu = 0;
            for (std::size_t i = 0; std::fscanf(steps, "%255s %lf %lf", name, &wall, &cpu) == 3; ++i) {
                if (i == names.size()) {
                    names.emplace_back(name);
                    walls.emplace_back();
                    cpus.emplace_back();
                }
                walls[i].push_back(wall);
                cpus[i].push_back(cpu);
            }
            pclose(steps);
        }
    }
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return median(cpus[a]) > median(cpus[b]); });
    std::string slowest;
    double total = 0;
    for (const std::vector<double> &c : cpus)
        total += median(c);
    for (std::size_t i = 0; i < 5 && i < order.size(); ++i)
        slowest += names[order[i]] + " " + std::to_string(median(cpus[order[i]])) + " cpu/" +
                   std::to_string(median(walls[order[i]])) + " wall ms; ";
    state.counters["steps_cpu_ms"] = total;
    state.SetLabel(slowest);
}
BENCHMARK(BM_StartupSlowestSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

std::atomic<long> g_passes{0};
std::atomic<long> g_callbacks{0};

/* Three threads, each making perThread requests spread evenly over one second (in batches of
   a thousandth of them), while this thread runs the loop; answers the nanoseconds a request
   takes, the pacing waits left out. */
template <typename Request>
double requestFromThreeThreads(Request request, long perThread, long *requests)
{
    auto *manager = juce::MessageManager::getInstance();
    std::atomic<long> made{0};
    std::atomic<long> nanoseconds{0};
    std::vector<std::thread> threads;
    const long batch = std::max(1L, perThread / 1000);
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            auto begun = Clock::now();
            std::chrono::nanoseconds busy{0};
            for (long n = 0; n < perThread; n += batch) {
                std::this_thread::sleep_until(begun + std::chrono::microseconds(1000000 * n / perThread));
                auto from = Clock::now();
                for (long i = 0; i < batch; ++i)
                    request();
                busy += Clock::now() - from;
            }
            nanoseconds.fetch_add(busy.count());
            made.fetch_add(perThread);
        });
    }
    manager->runDispatchLoopUntil(1000);
    for (std::thread &t : threads)
        t.join();
    manager->runDispatchLoopUntil(50);
    *requests = made.load();
    return made.load() ? static_cast<double>(nanoseconds.load()) / static_cast<double>(made.load()) : 0;
}

void BM_Triggers(benchmark::State &state)
{
    zov_startup();
    zov::app::EventHandlerServices services;
    services.schedDequeue = [] { g_passes.fetch_add(1, std::memory_order_relaxed); };
    services.sysqelemDequeue = [] {};
    services.schedPoll = [] {};
    services.firstTimeInit = [] {};
    for (auto _ : state) {
        long requests = 0, peerRequests = 0;
        double nsPerTrigger = 0, nsPerCall = 0;
        {
            zov::app::MainThreadEventHandler handler(services);
            g_passes = 0;
            nsPerTrigger = requestFromThreeThreads([&handler] { handler.triggerSchedDequeue(); }, 1000000, &requests);
        }
        g_callbacks = 0;
        /* The toolkit's queue takes its messages from the front of an array, so millions of
           pending messages cost quadratic time to drain: the peer makes 2,000 a thread. */
        nsPerCall = requestFromThreeThreads(
            [] { juce::MessageManager::callAsync([] { g_callbacks.fetch_add(1, std::memory_order_relaxed); }); },
            2000, &peerRequests);
        state.counters["passes_per_s"] = static_cast<double>(g_passes.load());
        state.counters["ns_per_trigger"] = nsPerTrigger;
        state.counters["triggers"] = static_cast<double>(requests);
        state.counters["peer_ns_per_callAsync"] = nsPerCall;
        state.counters["peer_requests"] = static_cast<double>(peerRequests);
        state.counters["peer_served"] = static_cast<double>(g_callbacks.load());
    }
}
BENCHMARK(BM_Triggers)->Iterations(1)->Unit(benchmark::kMillisecond);

/* The peer: a minimal toolkit application whose first message prints "ready". */
class PeerApplication final : public juce::JUCEApplication {
public:
    const juce::String getApplicationName() override { return "peer"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String &) override
    {
        juce::MessageManager::callAsync([] {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        });
    }
    void shutdown() override {}
};

juce::JUCEApplicationBase *createPeer() { return new PeerApplication; }

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--steps") == 0)
        return printStartupSteps();
    if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) {
        juce::JUCEApplicationBase::createInstance = &createPeer;
        return juce::JUCEApplicationBase::main(argc, const_cast<const char **>(argv));
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : argv[0];
    // The programs started here keep their preferences apart from the user's.
    std::string config = (fs::temp_directory_path() / ("zov-bench-config-" + std::to_string(getpid()))).string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    g_programFolder = fs::temp_directory_path() / ("zov-bench-" + std::to_string(getpid()));
    layOutProgramFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_programFolder);
    fs::remove_all(config);
    return 0;
}
