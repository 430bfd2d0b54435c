/* What the file-layer suites share: a fresh world in a temporary folder that stands for the
   boot volume (named "Macintosh HD"), with the user "someone", the application in
   "/Applications/Zov 7", a second volume "Data", and HOME and the XDG folders pointing inside;
   plus small file helpers and the console lines a test produced. */
#ifndef ZOV_TESTS_FILES_FILESTEST_H
#define ZOV_TESTS_FILES_FILESTEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "testconsole.h"

namespace zovtest {

/* The real folder that stands for "/" in this test program. */
const std::string &worldRoot();
/* The real path of a path on the test's boot volume ("/Users/someone" -> <root>/Users/someone). */
std::string real(const std::string &bootPath);

/* Makes the environment and the platform settings; runs once, before the file layer starts. */
void prepareTestWorld();

void makeFolders(const std::string &realPath);
void writeFile(const std::string &realPath, const std::string &contents);
std::string readFile(const std::string &realPath);
/* Rewrites the test's mount table with these mount points (real paths). */
void setMounts(const std::vector<std::string> &mountPoints);

/* A four-character type code from its text. */
constexpr uint32_t code(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}
/* The text of a four-character type code. */
std::string typeText(uint32_t type);
/* The path id of a real folder, registering it. */
short folderId(const std::string &realFolder);

/* Clears the console before each test. */
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }
};

} // namespace zovtest

#endif
