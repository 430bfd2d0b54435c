/*
 * Reads the exe link and the stat entry under /proc to tell a process's executable path and
 * whether it is a zombie, answering an empty string or false on failure.
 */
#include "kernel/procfs.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace {

constexpr const char *kDeletedMark = " (deleted)";

} // namespace

namespace zov::procfs {

std::string withoutDeletedMark(std::string path)
{
    const std::string mark = kDeletedMark;
    // The size must be strictly larger, so a path consisting of the mark alone is kept.
    if (path.size() > mark.size() && path.compare(path.size() - mark.size(), mark.size(), mark) == 0)
        path.resize(path.size() - mark.size());
    return path;
}

std::string executablePath(const std::string &process)
{
    std::string link = "/proc/" + process + "/exe";
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0)
        return {};
    return withoutDeletedMark(std::string(path, static_cast<std::size_t>(length)));
}

bool isZombie(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold ") ", so the state follows the last one.
    std::size_t close = stat.rfind(')');
    // In "7 (a) b) Z 1" the state is two past the last parenthesis; an unreadable file gives an
    // empty string and so false.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

} // namespace zov::procfs
