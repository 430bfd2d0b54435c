/*
 * Runs the program as a forked child with its own temporary home and watches it from outside. A
 * start forks and execs, then a reader thread drains the child's standard output into a locked
 * buffer, which the start polls for the engine's ready line. Liveness and exit status both come
 * from one cached waitpid result, so every check of the child goes through the same reaping step.
 * The sqlite helper at the end stands apart from this.
 */
#include "journeys/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/programfolder.h"
#include "journeys/screen.h"

namespace zovtest::journeys {

namespace fs = std::filesystem;

namespace {

/* Starting the program and its quit sequence take seconds on an idle machine: these only keep
   a hung program from stalling the suite. */
constexpr auto kStartGuard = std::chrono::seconds(120);
constexpr auto kEndGuard = std::chrono::seconds(60);

bool waitUntil(std::chrono::seconds guard, const std::function<bool()> &holds)
{
    // The condition is tested before the clock, so it is tried at least once; the steady clock
    // keeps wall clock changes from shortening or stretching the guard.
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

Program::Program()
{
    // The process id keeps parallel test processes apart and the counter keeps programs within one
    // process apart; removing the folder first clears leftovers under a reused id.
    static int made = 0;
    folder_ = fs::temp_directory_path() / ("zov-journey-" + std::to_string(getpid()) + "-" + std::to_string(++made));
    fs::remove_all(folder_);
    makeProgramFolder(folder_ / "program", ZOV_TEST_ENGINE);
    const fs::path witness = folder_ / "program/externals/journeynotices.zvo/Contents/Linux";
    fs::create_directories(witness);
    fs::copy_file(ZOV_JOURNEY_EXTERNAL, witness / "journeynotices.so");
    for (const char *sub : {"home", "home/.config", "home/.local/share", "home/.cache", "home/Documents"})
        fs::create_directories(folder_ / sub);
}

Program::~Program()
{
    if (running()) {
        kill(pid_, SIGTERM);
        if (!waitUntil(kEndGuard, [this] { return reap(false) >= 0; })) {
            kill(pid_, SIGKILL);
            reap(true);
        }
    }
    // The reader ends at end of file on the pipe, hence after the child has ended; destroying a
    // thread still joinable would terminate the test process.
    if (reader_.joinable())
        reader_.join();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool Program::start(const std::vector<std::string> &files, bool headless)
{
    if (running())
        return false;
    // Joined before the buffer is cleared, so the previous run's last bytes cannot land in the new
    // run's output.
    if (reader_.joinable())
        reader_.join();
    pid_ = 0;
    status_ = -1;
    {
        std::lock_guard<std::mutex> hold(outputLock_);
        output_.clear();
    }
    int out[2];
    // Close-on-exec drops both pipe ends in the child at exec, while the copy dup2 puts on
    // standard output stays open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    const std::string program = (folder_ / "program/Zov").string();
    std::vector<std::string> args{program};
    if (headless)
        args.push_back("--headless");
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The pointers borrow from the strings in args, which must not change from here to the exec.
    argv.push_back(nullptr);
    const std::string home = this->home().string();
    const std::string errors = (folder_ / "stderr").string();
    pid_ = fork();
    if (pid_ == 0) {
        // The kernel kills the child if the thread that forked it ends, so an aborted test run
        // leaves no program behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err >= 0 ? err : null, STDERR_FILENO);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        if (headless)
            unsetenv("DISPLAY");
        if (chdir(home.c_str()) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // With the parent's write end left open, the reader would never see end of file and joining it
    // would hang.
    close(out[1]);
    if (pid_ < 0) {
        pid_ = 0;
        close(out[0]);
        return false;
    }
    reader_ = std::thread([this, fd = out[0]] { readOutput(fd); });
    if (!headless)
        setWindowOwner(pid_);
    // An early exit ends the wait at once, and the final check turns a ready line followed by an
    // exit into false.
    return waitUntil(kStartGuard, [this] { return output().find("engine: ready\n") != std::string::npos || !running(); }) &&
           running();
}

void Program::readOutput(int fd)
{
    char buffer[4096];
    ssize_t n = 0;
    // The lock is taken only for the append, not during the blocking read, so output() can be
    // called while the child is silent.
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        std::lock_guard<std::mutex> hold(outputLock_);
        output_.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
}

int Program::reap(bool block)
{
    if (pid_ <= 0)
        return -1;
    // waitpid yields an ended child only once, so later calls answer from the stored status.
    if (status_ >= 0)
        return status_;
    int status = 0;
    if (waitpid(pid_, &status, block ? 0 : WNOHANG) != pid_)
        return -1;
    // An exit with 3 gives 3, and an end by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool Program::running() { return pid_ > 0 && reap(false) < 0; }

void Program::requestQuit()
{
    if (running())
        kill(pid_, SIGTERM);
}

int Program::quit()
{
    requestQuit();
    return waitForEnd();
}

int Program::waitForEnd()
{
    if (!waitUntil(kEndGuard, [this] { return !running(); }))
        return -1;
    return reap(false);
}

std::string Program::output()
{
    std::lock_guard<std::mutex> hold(outputLock_);
    return output_;
}

std::string Program::errors() const
{
    std::ifstream in(folder_ / "stderr", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFileDatabase(const fs::path &file, const std::string &rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // sqlite usually hands back a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return false;
    }
    // Execution stops at the first error, so a file that already has the table gets no rows and
    // the result is false.
    const std::string sql =
        "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, _created, "
        "_modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, _filtertext, _meta, _refs, "
        "_aliasof);"
        "INSERT INTO _things " +
        rows + ";";
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace zovtest::journeys
