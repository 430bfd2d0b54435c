/* opened: files offered by the open-file handler reach the objects waiting for their type (or
   any), are reported on the main thread right to left, and can open a patcher in answer. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/patcherload.h"
#include "files/pathtable.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/patcherobjects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "files/pathnames.h"
#include "patcherobjectstest.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uint32_t code(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

class Opened : public zovtest::PatcherObjectsTest {
protected:
    void SetUp() override
    {
        PatcherObjectsTest::SetUp();
        zov::ConsoleSink::instance().clear();
    }
};

TEST_F(Opened, ReportsFilesOfItsTypeOrAnyRightToLeft)
{
    writeFile("notes.txt", "hello");
    const short path = folder();
    t_object *text = make("opened TEXT");
    t_object *any = make("opened");
    t_object *shortType = make("opened TE");
    ASSERT_TRUE(text && any && shortType);
    watchAll(text);
    for (long k = 0; k < 3; ++k)
        zovtest::ObjectsTest::connect(any, k, probe("any" + std::to_string(k)), 0);
    watch(shortType, 1, "short");

    EXPECT_EQ(opened_load("notes.txt", path, code("TEXT")), 1);
    EXPECT_EQ(heard(), Strings{}); // reported on the main thread's queue
    pumpToIdle();
    char full[2048] = {};
    ASSERT_EQ(path_topathname(path, "notes.txt", full), 0);
    EXPECT_EQ(heard(), (Strings{"any2 symbol TEXT", "any1 symbol notes.txt", "any0 symbol " + std::string(full),
                                "2 symbol TEXT", "1 symbol notes.txt", "0 symbol " + std::string(full)}));

    EXPECT_EQ(opened_load("data.json", path, code("JSON")), 1); // only "any" takes it
    pumpToIdle();
    EXPECT_EQ(heard().size(), 3u);
    const char padded[5] = {'T', 'E', 0, 0, 0};
    EXPECT_EQ(opened_load("x", path, code(padded)), 1);
    pumpToIdle();
    const Strings padding = heard();
    ASSERT_EQ(padding.size(), 4u);
    EXPECT_EQ(padding[0], "short symbol x");
    EXPECT_EQ(padding[2], "any1 symbol x");

    release(any);
    EXPECT_EQ(opened_load("data.json", path, code("JSON")), 0);
    EXPECT_EQ(opened_load(nullptr, path, code("TEXT")), 0);
    EXPECT_EQ(opened_load("notes.txt", 31999, code("TEXT")), 1); // an unknown path: no path name
    pumpToIdle();
    EXPECT_EQ(heard(), (Strings{"2 symbol TEXT", "1 symbol notes.txt", "0 symbol \"\""}));
}

TEST_F(Opened, OpensTheFileNamedInAnswer)
{
    writeFile("answer.txt", "zov v2;\n#N vpatcher 10 59 610 459;\n#P newex 50 50 60 196617 thispatcher;\n#P pop;\n");
    const short previousDefault = path_getdefault();
    path_setdefault(folder(), 0);
    t_object *x = make("opened TEXT answer.txt");
    t_object *missing = make("opened TEXT nowhere.txt");
    ASSERT_TRUE(x && missing);
    gensym("#Q")->s_thing = nullptr;
    EXPECT_EQ(opened_load("something.txt", folder(), code("TEXT")), 1);
    // The answer's thispatcher, still bound to "#Q" (its file sends no "end"), disposes of it.
    t_object *answering = zov::symbol_bound_object(gensym("#Q"));
    ASSERT_NE(answering, nullptr);
    long cannot = 0; // the old text's own "zov" line finds no application object here
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        cannot += line.kind == 1 && line.text == "can't open nowhere.txt";
    EXPECT_EQ(cannot, 1);
    const long before = zov::patcher::livePatcherCount();
    send(answering, 0, "dispose");
    pumpToIdle();
    EXPECT_EQ(zov::patcher::livePatcherCount(), before - 1);
    path_setdefault(previousDefault, 0);
}

/* Dropped files reach the waiting objects only when nothing else opens them: a text that is no
   patcher, and a file of a kind the program does not open; a patcher file opens as a patcher. */
TEST_F(Opened, DroppedFilesNothingElseOpensReachTheWaitingObjects)
{
    dropload_markready(); // start-up is complete: nothing is queued any more
    writeFile("dropped.txt", "just words");
    writeFile("dropped.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11)); // a picture by its first bytes
    // Its thispatcher stays bound to "#Q", which lets the test dispose of the copy opened.
    writeFile("dropped.zovpat", R"({"patcher": {"boxes": [
        {"box": {"zovclass": "newobj", "text": "thispatcher", "patching_rect": [0, 0, 60, 22]}}]}})");
    t_object *any = make("opened");
    ASSERT_NE(any, nullptr);
    watch(any, 1, "name");
    watch(any, 2, "type");
    struct Row {
        const char *file;
        long answer, patchers;
        Strings heard;
    } const rows[] = {
        {"dropped.txt", 1, 0, {"type symbol TEXT", "name symbol dropped.txt"}},
        {"dropped.jpg", 0, 0, {"type symbol JPEG", "name symbol dropped.jpg"}},
        {"dropped.zovpat", 1, 1, {}},
        {"nowhere.txt", 0, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const long before = zov::patcher::livePatcherCount();
        gensym("#Q")->s_thing = nullptr;
        EXPECT_EQ(dropload(row.file, folder()), row.answer);
        pumpToIdle();
        EXPECT_EQ(heard(), row.heard);
        EXPECT_EQ(zov::patcher::livePatcherCount(), before + row.patchers);
        if (t_object *opened = zov::symbol_bound_object(gensym("#Q"))) {
            send(opened, 0, "dispose");
            pumpToIdle();
        }
        EXPECT_EQ(zov::patcher::livePatcherCount(), before);
    }
    // A file queued while start-up ran is offered when start-up completes.
    dropload_enqueue("dropped.jpg", folder());
    pumpToIdle();
    EXPECT_EQ(heard(), Strings{});
    dropload_markready();
    pumpToIdle();
    EXPECT_EQ(heard(), (Strings{"type symbol JPEG", "name symbol dropped.jpg"}));
}

} // namespace
