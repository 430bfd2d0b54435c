/* Processes: launched with posix_spawn (no shell ever reads the arguments), identified through
   the process file system.

   Launches read stdin from /dev/null, close descriptors above 2 and reset signals. */
#include "kernel/sysprocess.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/procfs.h"

extern char **environ;

namespace {

/* The processes launched here and not yet collected, guarded by lock. */
struct ChildTable {
    std::mutex lock;
    std::unordered_set<pid_t> pids;
};

/* Made on first use; a function-local static is made once even when two threads race. */
ChildTable &children()
{
    static ChildTable table;
    return table;
}

std::optional<pid_t> processId(long pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool isExecutableFile(const char *path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

/* The first maxWords words of text split at spaces (runs count as one), and in rest what
   follows them from the next word on. */
std::vector<std::string> splitWords(const char *text, std::size_t maxWords, std::string &rest)
{
    std::vector<std::string> words;
    rest.clear();
    if (!text)
        return words;
    const char *p = text;
    for (;;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        if (words.size() == maxWords) {
            rest = p;
            break;
        }
        const char *end = std::strchr(p, ' ');
        if (!end)
            end = p + std::strlen(p);
        words.emplace_back(p, end);
        p = end;
    }
    return words;
}

/* The child's start: the null device as standard input, nothing else inherited beyond the
   standard output and error, every signal at its default action and unblocked. */
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        ready_ = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ready_ = ready_ && posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
                 posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
                 posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSetup()
    {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    /* 0 and the id, or the error number. */
    int spawn(const char *path, char *const argv[], pid_t &pid)
    {
        if (!ready_)
            return ENOMEM;
        return posix_spawn(&pid, path, &actions_, &attributes_, argv, environ);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool ready_ = false;
};

bool isOwnChild(pid_t pid)
{
    ChildTable &table = children();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.pids.count(pid) != 0;
}

bool isRunning(pid_t pid)
{
    zov::process::reapEndedChildren();
    if (isOwnChild(pid))
        return true;
    // EPERM: it exists but belongs to another user.
    if (kill(pid, 0) != 0 && errno != EPERM)
        return false;
    return !zov::procfs::isZombie(pid);
}

} // namespace

namespace zov::process {

void reapEndedChildren()
{
    ChildTable &table = children();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.pids.begin(); it != table.pids.end();) {
        int status;
        pid_t result = waitpid(*it, &status, WNOHANG);
        // ECHILD: someone else collected it; it has ended all the same.
        bool ended = result == *it || (result == -1 && errno == ECHILD);
        it = ended ? table.pids.erase(it) : std::next(it);
    }
}

} // namespace zov::process

extern "C" {

long sysprocess_launch(const char *path, const char *args)
{
    zov::process::reapEndedChildren();
    if (!path || !isExecutableFile(path)) {
        object_error(nullptr, "sysprocess_launch: %s is not an executable file", path ? path : "(null)");
        return 0;
    }
    std::string rest;
    std::vector<std::string> words = splitWords(args, SYSPROCESS_MAX_WORDS, rest);
    if (!rest.empty())
        object_error(nullptr, "sysprocess_launch: too many arguments, skipping %s", rest.c_str());

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path));
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    pid_t pid = 0;
    ChildTable &table = children();
    // The table's lock is held across the start so that the new id is in the table before
    // any collection can look for it.
    std::lock_guard<std::mutex> guard(table.lock);
    int failure = setup.spawn(path, argv.data(), pid);
    if (failure != 0) {
        object_error(nullptr, "sysprocess_launch: cannot start %s: %s", path, std::strerror(failure));
        return 0;
    }
    table.pids.insert(pid);
    return pid;
}

long sysprocess_isrunning(long pid)
{
    std::optional<pid_t> id = processId(pid);
    return id && isRunning(*id) ? 1 : 0;
}

long sysprocess_getid(const char *path)
{
    zov::process::reapEndedChildren();
    struct stat wanted;
    if (!path || stat(path, &wanted) != 0 || !S_ISREG(wanted.st_mode))
        return 0;
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    long first = 0;
    while (dirent *entry = readdir(proc)) {
        char *end;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || (first != 0 && pid >= first))
            continue;
        struct stat running;
        std::string link = std::string("/proc/") + entry->d_name + "/exe";
        if (stat(link.c_str(), &running) == 0 && running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino)
            first = pid;
    }
    closedir(proc);
    return first;
}

long sysprocess_getcurrentid(void)
{
    return getpid();
}

t_zov_err sysprocess_getpath(long pid, char **path)
{
    if (!path)
        return ZOV_ERR_GENERIC;
    *path = nullptr;
    std::optional<pid_t> id = processId(pid);
    if (!id || !isRunning(*id))
        return ZOV_ERR_GENERIC;
    std::string executable = zov::procfs::executablePath(std::to_string(*id));
    if (executable.empty())
        return ZOV_ERR_GENERIC;
    char *text = sysmem_newptr(executable.size() + 1);
    if (!text)
        return ZOV_ERR_OUT_OF_MEM;
    std::memcpy(text, executable.c_str(), executable.size() + 1);
    *path = text;
    return ZOV_ERR_NONE;
}

long sysprocess_fitsarch(long pid)
{
    std::optional<pid_t> id = processId(pid);
    if (!id || !isRunning(*id))
        return 0;
    std::string link = "/proc/" + std::to_string(*id) + "/exe";
    int fd = open(link.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char ident[EI_NIDENT];
    bool read = ::read(fd, ident, sizeof ident) == static_cast<ssize_t>(sizeof ident);
    close(fd);
    bool elf64 = read && std::memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS64;
    return elf64 ? SYSPROCESS_64BIT : 0;
}

} // extern "C"
