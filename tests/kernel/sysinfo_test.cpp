/*
 * Checks the application's names and the system version text. The functions that derive them from
 * a path or from release strings are run over tables of inputs, while the calls without inputs are
 * compared with the running executable and with uname.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>
#include <thread>

#include "kernel/symbols.h"
#include "kernel/sysinfo.h"

namespace {

// The expected text is the file name of this test program, so renaming its build target breaks the
// test.
TEST(SysInfo, NamesAreThoseOfTheRunningExecutable)
{
    sysinfo_acquire();
    EXPECT_STREQ(zov::applicationFileName(), "kernel_tests");
    EXPECT_STREQ(zov::applicationName(), "kernel_tests");
}

TEST(SysInfo, AppNameSymbolIsBoundToTheNameText)
{
    // Called for its side effect of binding the symbol; the result is not needed.
    sysinfo_getappname();
    t_symbol *binding = gensym("__#appname#__");
    ASSERT_NE(binding, nullptr);
    // Compares addresses: the symbol points at the name text itself, not at a copy.
    EXPECT_EQ(binding->s_thing, static_cast<const void *>(zov::applicationName()));
}

TEST(SysInfo, NamesFromExecutablePath)
{
    const std::string longName(600, 'n');
    // The two bytes of the 'é' would end at byte 256, past the name's room.
    const std::string accented = std::string(254, 'a') + "\xc3\xa9";
    const std::string longPath = "/x/" + longName;
    const std::string accentedPath = "/x/" + accented;
    // The file name keeps 511 bytes and the name 255, cut back further rather than splitting a
    // UTF-8 character. Linux adds " (deleted)" to the path of a removed executable, so it is
    // stripped. Without a path the name falls back to "Zov".
    const struct {
        const char *path;
        std::string fileName;
        std::string name;
    } cases[] = {
        {"/opt/zov/bin/Zov", "Zov", "Zov"},
        {"/usr/local/bin/patchrunner", "patchrunner", "patchrunner"},
        {"/opt/zov/bin/zov-7 (deleted)", "zov-7", "zov-7"},
        {"relative-name", "relative-name", "relative-name"},
        {nullptr, "", "Zov"},
        {"", "", "Zov"},
        {longPath.c_str(), longName.substr(0, 511), longName.substr(0, 255)},
        {accentedPath.c_str(), accented, std::string(254, 'a')},
    };
    for (const auto &c : cases) {
        zov::ApplicationNames names = zov::applicationNamesFromPath(c.path);
        EXPECT_EQ(names.fileName, c.fileName) << (c.path ? c.path : "(null)");
        EXPECT_EQ(names.name, c.name) << (c.path ? c.path : "(null)");
    }
}

TEST(SysInfo, OsVersionFromTheReleaseNumbers)
{
    // Takes up to three leading numbers and fills missing ones with 0.
    const struct {
        const char *system;
        const char *release;
        const char *machine;
        const char *text;
    } cases[] = {
        {"Linux", "6.1.0-18-amd64", "x86_64", "Linux Version 6.1.0 x86_64"},
        {"Linux", "5.15.133.1-microsoft-standard-WSL2", "x86_64", "Linux Version 5.15.133 x86_64"},
        {"Linux", "6.8", "aarch64", "Linux Version 6.8.0 aarch64"},
        {"Linux", "4", "armv7l", "Linux Version 4.0.0 armv7l"},
        {"Linux", "rc-6.1", "x86_64", "Linux Version 0.0.0 x86_64"},
        {"Linux", "", "", "Linux Version 0.0.0 "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zov::osVersionText(c.system, c.release, c.machine), c.text) << c.release;
}

TEST(SysInfo, OsVersionIsMadeOnceForTheRunningSystem)
{
    // Each thread writes its own slot. Equal pointers show that both got the same stored text,
    // even when the first calls coincide.
    const char *seen[2] = {};
    std::thread first([&] { seen[0] = sysinfo_getosversion(); });
    std::thread second([&] { seen[1] = sysinfo_getosversion(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(std::string(seen[0]), zov::osVersionText(names.sysname, names.release, names.machine));
}

} // namespace
