/* Whole patcher files of classic objects, loaded as a headless run loads them: each file in
   tests/fixtures/objects has beside it the console lines its load must post, written as the
   headless program prints them ("[error] " for errors, then "name: text"). Every patcher file
   there and in examples/ is also in the writer's own layout, so that a load and a save give
   the same bytes. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "files/fsref.h"
#include "files/patcherload.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "objects/objectstest.h"
#include "objects/operators.h"
#include "patcher/patcher.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* The lines of a .console file, without their line ends. */
std::vector<std::string> expectedLines(const fs::path &file)
{
    std::vector<std::string> lines;
    std::istringstream in(fileText(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/* The posted lines since the last call, in the headless program's form. */
std::vector<std::string> postedLines()
{
    static constexpr const char *tags[] = {"", "[error] ", "[warning] ", "[bug] "};
    std::vector<std::string> lines;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines) {
        std::string text = line.kind >= 0 && line.kind <= 3 ? tags[line.kind] : "";
        if (line.name && line.name->s_name[0])
            text.append(line.name->s_name).append(": ");
        lines.push_back(text + line.text);
    }
    return lines;
}

class FixturePatchers : public zovtest::ObjectsTest {
protected:
    static void SetUpTestSuite()
    {
        ObjectsTest::SetUpTestSuite();
        zovtest::startPatcherLayers();
        obj2_init(); /* start-up makes the operator classes before the file kinds */
    }

    void SetUp() override
    {
        ObjectsTest::SetUp();
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }

    void TearDown() override
    {
        for (auto it = loaded_.rbegin(); it != loaded_.rend(); ++it)
            object_free(*it);
        loaded_.clear();
        pumpToIdle();
        zov::ConsoleSink::instance().clear();
        ObjectsTest::TearDown();
    }

    static short pathOf(const fs::path &folder)
    {
        t_fsref ref;
        if (!zov::files::fsrefFromRealPath(fs::canonical(folder).string(), true, &ref))
            return 0;
        return path_fromfsref(&ref);
    }

    /* fileload of a file in a folder; the patcher is freed after the test. */
    t_object *load(const fs::path &folder, const std::string &name)
    {
        auto *p = static_cast<t_object *>(fileload(name.c_str(), pathOf(folder)));
        if (p)
            loaded_.push_back(p);
        return p;
    }

    static std::string saved(t_object *patcher)
    {
        t_handle h = sysmem_newhandle(0);
        std::string text;
        if (jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(patcher), h) == ZOV_ERR_NONE && *h)
            text.assign(*h, strnlen(*h, static_cast<std::size_t>(sysmem_handlesize(h))));
        sysmem_freehandle(h);
        return text;
    }

    std::vector<t_object *> loaded_;
};

const fs::path fixtures = ZOV_OBJECT_FIXTURES;
const fs::path examples = ZOV_EXAMPLES;

/* One row: the files loaded one after the other into the same run, each compared with its
   own .console after its load. */
struct FixtureRow {
    std::vector<std::string> files;
};

void PrintTo(const FixtureRow &row, std::ostream *out) { *out << row.files.front(); }

class FixtureLoads : public FixturePatchers, public ::testing::WithParamInterface<FixtureRow> {};

TEST_P(FixtureLoads, PostWhatTheirConsoleFilesSay)
{
    for (const std::string &name : GetParam().files) {
        SCOPED_TRACE(name);
        ASSERT_NE(load(fixtures, name + ".zovpat"), nullptr);
        EXPECT_EQ(postedLines(), expectedLines(fixtures / (name + ".console")));
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, FixtureLoads,
                         ::testing::Values(FixtureRow{{"order"}}, FixtureRow{{"arithmetic"}},
                                           FixtureRow{{"hubs", "hubs2"}}, FixtureRow{{"numbers"}},
                                           FixtureRow{{"errors"}}, FixtureRow{{"expr"}}),
                         [](const auto &info) { return info.param.files.front(); });

TEST_F(FixturePatchers, EveryPatcherFileSavesBackToItsOwnBytes)
{
    for (const fs::path &folder : {fixtures, examples}) {
        for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".zovpat")
                continue;
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            t_object *p = load(folder, name);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(saved(p), fileText(entry.path()));
        }
    }
}

} // namespace
