/* The real Zov, run as a child process on the test's own X server, as a person starts it: from
   a folder laid out as an installation, with a home, preferences, support and cache folders of
   its own inside a temporary folder, so that runs side by side never meet. Nothing of the
   program is called: it is reached through X and its files only.

   The stand-in audio engine of the application suite is beside it: it prints "engine: ready"
   on standard output once the main loop serves, which is how a journey knows the program is
   up (with a window, console rows do not go to standard output). */
#ifndef ZOV_TESTS_JOURNEYS_PROGRAM_H
#define ZOV_TESTS_JOURNEYS_PROGRAM_H

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zovtest::journeys {

class Program {
public:
    /* Makes the temporary folder with the installation and the user's folders. */
    Program();
    /* Ends a program still running (SIGKILL after the hang guard) and removes the folder. */
    ~Program();

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    /* Starts `Zov [--headless] files...` and waits until its main loop serves; false when it
       did not start or the hang guard passed. A program that has ended can be started again
       (its output starts afresh). */
    bool start(const std::vector<std::string> &files = {}, bool headless = false);

    /* Whether the process still runs. */
    bool running();

    /* Sends SIGTERM, which runs the whole quit sequence, and waits for the end: the exit
       status, or 128 + the signal that ended it (a crash), or -1 on the hang guard. */
    int quit();

    /* Sends SIGTERM and returns at once: for a quit that may ask something first. */
    void requestQuit();

    /* Waits for the process to end by itself (after a Quit command): as quit(). */
    int waitForEnd();

    /* The running process's id (0 before a start): for reading its /proc figures. */
    pid_t processId() const { return pid_; }

    /* Everything the program wrote to its standard output so far. */
    std::string output();
    /* Everything the latest run wrote to its standard error (a file in the folder): the system
       log's copy there when ZOV_DEBUG_STDERR is 1 in the environment it was started with. */
    std::string errors() const;

    /* The temporary folder: files a journey saves go here too. */
    const std::filesystem::path &folder() const { return folder_; }
    /* The user's home folder inside it. */
    std::filesystem::path home() const { return folder_ / "home"; }

private:
    void readOutput(int fd);
    int reap(bool block);

    std::filesystem::path folder_;
    pid_t pid_ = 0;
    int status_ = -1; /* once the process has ended */
    std::thread reader_;
    std::mutex outputLock_; /* guards output_ */
    std::string output_;
};

/* The file database a journey hands the program through ZOV_TEST_FILEDATABASE (which opens
   it read-only): the `_things` table the browser reads, with the rows of an INSERT's column
   list and VALUES ("(_filename, _kind) VALUES ('pack', 'object')"). False when it could not be
   written. */
bool writeFileDatabase(const std::filesystem::path &file, const std::string &rows);

} // namespace zovtest::journeys

#endif
