/* Running the helper program of the system-service tests and reading its report. */
#ifndef ZOV_TESTS_KERNEL_SYSHELPER_H
#define ZOV_TESTS_KERNEL_SYSHELPER_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kernel/sysprocess.h"
#include "waiting.h"

namespace zovtest {

inline const char *helperPath()
{
    return ZOV_SYSHELPER;
}

inline bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

/* A unique name for a named semaphore or block of this test process. */
inline std::string uniqueName(const std::string &what)
{
    static int serial = 0;
    return "zovtest-" + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

/* What the helper of that id reported, once it has ended: its lines, the arguments in
   order under "arg" and each other line's value under its first word. */
struct HelperReport {
    std::vector<std::string> args;
    std::map<std::string, std::string> lines;
};

inline std::string reportPath(long pid)
{
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/zov-syshelper-" + std::to_string(pid) + ".txt";
}

/* Waits for the helper to end (through sysprocess_isrunning, which collects it) and reads and
   removes its report; an empty report when it never wrote one. */
inline HelperReport helperReport(long pid)
{
    HelperReport report;
    if (!eventually([pid] { return sysprocess_isrunning(pid) == 0; }))
        return report;
    std::string path = reportPath(pid);
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "arg")
            report.args.push_back(rest.substr(rest.find(' ') + 1));
        else
            report.lines[word] = rest;
    }
    std::remove(path.c_str());
    return report;
}

} // namespace zovtest

#endif
