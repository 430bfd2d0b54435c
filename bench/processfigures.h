/* Figures of a running child process read from /proc: the CPU time its threads have run (the
   scheduler's own count, which the machine's load does not inflate as it does the wall clock)
   and its resident memory. */
#ifndef ZOV_BENCH_PROCESSFIGURES_H
#define ZOV_BENCH_PROCESSFIGURES_H

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace zovbench {

/* The CPU milliseconds the process's threads have run so far. */
inline double cpuMilliseconds(pid_t pid)
{
    namespace fs = std::filesystem;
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

/* The process's resident set in MiB (0 when it is gone). */
inline double residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

} // namespace zovbench

#endif
