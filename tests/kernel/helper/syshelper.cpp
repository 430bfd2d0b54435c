/* A second process for the system-service tests. It writes what it saw to
   $TMPDIR/zov-syshelper-<pid>.txt (or /tmp), made whole by a rename so that a reader never
   sees half of it:
     "arg <i> <text>"       each argument after the program path
     "fds <n> <n> ..."      the descriptors it was started with
     "stdin <target>"       what its standard input is
     "sigblk <hex>", "sigign <hex>"   its blocked and ignored signals
   and, by its first argument:
     shm NAME     "shm <result> <size> <bytes sum> <mapping permissions>" for NAME opened read-only
     sem NAME     "sem <open result> <trywait result>" for the semaphore NAME
     sleep MS     stays alive that many milliseconds */
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "kernel/startup.h"
#include "kernel/syssemaphore.h"
#include "kernel/sysshmem.h"

namespace {

std::string openDescriptors()
{
    std::string list;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return list;
    int own = dirfd(folder);
    while (dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        list += std::string(" ") + entry->d_name;
    }
    closedir(folder);
    return list;
}

std::string linkTarget(const char *link)
{
    char target[4096];
    ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string("?");
}

/* The value of a "Name:\tvalue" line of /proc/self/status. */
std::string statusField(const std::string &name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", name.size() + 1));
    return "?";
}

/* The permissions of the mapping that holds address, as /proc/self/maps shows them. */
std::string mappingPermissions(const void *address)
{
    auto wanted = reinterpret_cast<unsigned long>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long low = 0, high = 0;
        char permissions[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &low, &high, permissions) == 3 && wanted >= low &&
            wanted < high)
            return permissions;
    }
    return "?";
}

std::string sharedMemoryReport(const char *name)
{
    t_sysshmem block = nullptr;
    t_zov_err result = sysshmem_open(&block, name, 1);
    unsigned long sum = 0;
    const auto *bytes = static_cast<const unsigned char *>(sysshmem_getptr(block));
    for (t_ptr_uint i = 0; i < sysshmem_getsize(block); ++i)
        sum += bytes[i];
    std::ostringstream report;
    report << "shm " << result << " " << sysshmem_getsize(block) << " " << sum << " "
           << (bytes ? mappingPermissions(bytes) : "none");
    sysshmem_close(block);
    return report.str();
}

std::string semaphoreReport(const char *name)
{
    t_syssem semaphore = nullptr;
    t_zov_err opened = syssem_open(&semaphore, name, 0);
    t_zov_err taken = syssem_trywait(semaphore);
    syssem_close(semaphore);
    return "sem " + std::to_string(opened) + " " + std::to_string(taken);
}

} // namespace

int main(int argc, char **argv)
{
    // Read before anything of this program opens a descriptor of its own.
    std::ostringstream report;
    report << "fds" << openDescriptors() << "\n";
    report << "stdin " << linkTarget("/proc/self/fd/0") << "\n";
    report << "sigblk " << statusField("SigBlk") << "\n";
    report << "sigign " << statusField("SigIgn") << "\n";
    for (int i = 1; i < argc; ++i)
        report << "arg " << i << " " << argv[i] << "\n";

    zov::startKernelBase();
    std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "shm")
        report << sharedMemoryReport(argv[2]) << "\n";
    else if (mode == "sem")
        report << semaphoreReport(argv[2]) << "\n";
    else if (mode == "sleep")
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));

    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/zov-syshelper-" + std::to_string(getpid()) + ".txt";
    std::string partial = path + ".part";
    {
        std::ofstream out(partial);
        out << report.str();
    }
    return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : 1;
}
