#include <gtest/gtest.h>

#include <string>

#include "kernel/symbols.h"
#include "kernel/sysinfo.h"

namespace {

TEST(SysInfo, NamesAreThoseOfTheRunningExecutable)
{
    sysinfo_acquire();
    EXPECT_STREQ(zov::applicationFileName(), "kernel_tests");
    EXPECT_STREQ(zov::applicationName(), "kernel_tests");
}

TEST(SysInfo, AppNameSymbolIsBoundToTheNameText)
{
    sysinfo_getappname();
    t_symbol *binding = gensym("__#appname#__");
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->s_thing, static_cast<const void *>(zov::applicationName()));
}

TEST(SysInfo, NamesFromExecutablePath)
{
    const std::string longName(600, 'n');
    // The two bytes of the 'é' would end at byte 256, past the name's room.
    const std::string accented = std::string(254, 'a') + "\xc3\xa9";
    const std::string longPath = "/x/" + longName;
    const std::string accentedPath = "/x/" + accented;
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

} // namespace
