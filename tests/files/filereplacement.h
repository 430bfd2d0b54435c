/* What the suites of files written by the program share: a fresh folder per test, the
   names in it, and a write failure made real by the process's file-size limit. */
#ifndef ZOV_TESTS_FILES_FILEREPLACEMENT_H
#define ZOV_TESTS_FILES_FILEREPLACEMENT_H

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "filestest.h"

namespace zovtest {

/* While it lives, no file may grow past limit bytes: a write beyond fails with EFBIG (the
   signal that would end the process is ignored meanwhile). */
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit lower = saved_;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
};

/* A folder of its own for each test, registered as a path id. */
class WrittenFilesTest : public FilesTest {
protected:
    void SetUp() override;
    std::string at(const std::string &name) const { return folder + "/" + name; }
    /* The names in the folder, sorted. */
    std::vector<std::string> names() const;

    std::string folder;
    short id = 0;
};

} // namespace zovtest

#endif
