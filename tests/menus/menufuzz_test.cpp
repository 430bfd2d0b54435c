/* Interface files a user or a broken tool may write: wrong kinds, huge menus and labels,
   unknown names, cycles, mutated copies of the shipped file. Each is built, every bar menu
   opened and every item run, with nothing crashing or hanging. */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "menuexercise.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "randomtext.h"
#include "testconsole.h"

namespace {

long run(const std::string &text)
{
    return menustest::exerciseInterfaceBytes(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

std::string shippedFile()
{
    std::ifstream in(std::string(ZOV_TEST_INTERFACES) + "zovinterface.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MenuBadInput, HostileInterfaceFilesBuildAndRunWithoutHarm)
{
    std::string manyItems = R"({"commands": [{"message": "mf_item", "label": "Item"}], "menus": [{"id": "mf_many", "label": "Many", "commands": [)";
    for (int i = 0; i < 10000; ++i)
        manyItems += i ? ", \"mf_item\"" : "\"mf_item\"";
    manyItems += R"(]}], "menubar": {"menus_runtime": ["mf_many"]}})";
    const std::string hugeLabel = R"({"commands": [{"message": "mf_huge", "label": ")" + std::string(100 * 1024, 'L') +
                                  R"("}], "menus": [{"id": "mf_hugemenu", "label": ")" + std::string(100 * 1024, 'M') +
                                  R"(", "commands": ["mf_huge"]}], "menubar": {"menus_runtime": ["mf_hugemenu"]}})";
    struct Case {
        const char *what;
        std::string text;
        long ran;
    } cases[] = {
        {"wrong kinds", R"({"menus": 7, "menubar": [1, 2], "commands": {"message": 3}})", 0},
        {"wrong kinds inside", R"({"commands": [{"message": 5, "label": ["a"]}, 4], "menus": [{"id": 9, "commands": "mf_x"}, "x"], "menubar": {"menus_runtime": [3, {"a": 1}]}})", 0},
        {"unknown names", R"({"menus": [{"id": "mf_unknown", "label": "U", "commands": ["mf_nothing", "-", "mf_none"]}], "menubar": {"menus_runtime": ["mf_unknown", "mf_absent"]}})", 0},
        /* the command's item and the disabled entry of the submenu that is not entered again */
        {"a cycle", R"({"commands": [{"message": "mf_c", "label": "C"}], "menus": [{"id": "mf_loop", "label": "Loop", "commands": ["mf_c", "mf_loop"]}], "menubar": {"menus_runtime": ["mf_loop"]}})", 2},
        {"10,000 items", manyItems, 10000},
        {"100 KB labels", hugeLabel, 1},
        {"not JSON", "{\"interface\": ", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.text), c.ran) << c.what;
    EXPECT_EQ(interface_process(70000, nullptr), -1);
    EXPECT_EQ(interface_process(-5, nullptr), -1);
    zovtest::consoleLines();
}

TEST(MenuBadInput, MutatedCopiesOfTheShippedFileNeverBreakTheMenus)
{
    const std::string shipped = shippedFile();
    ASSERT_FALSE(shipped.empty());
    EXPECT_GT(run(shipped), 10);
    std::mt19937 rng(78);
    for (int i = 0; i < 300; ++i)
        run(zovtest::mutatedText(rng, shipped));
    zovtest::consoleLines();
}

} // namespace
