/* Any bytes as a ".zovlesson" file: read into a lesson, its state asked and its steps walked,
   then played in a lesson window without a sidebar, its Next pressed to the last step, inside
   the program's headless start-up. Checks: a lesson has steps exactly when it counts some,
   every time is finite, the state is one of the six, the window's step stays among the
   lesson's and the last step shown by Next records completion. The same bytes as the body of
   a remote directory reply: every record it adds is remote, of an id no other catalogue
   lesson has, and its files' names stay inside the cache folder. */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "docs/lessons/lesson.h"
#include "docs/lessons/lessoncatalogue.h"
#include "docs/lessons/lessonwindow.h"
#include "docs/lessons/remotelessons.h"
#include "zov/dictionary.h"
#include "files/pathnames.h"
#include "fuzzcheck.h"
#include "kernel/symbols.h"
#include "object/notify.h"
#include "object/objects.h"
#include "ownerworld.h"

namespace {

std::string g_folder;
short g_path = 0;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    static const std::string root = browseruitest::startOwnerWorld();
    std::atexit([] { std::filesystem::remove_all(root); });
    lesson_initclass();
    lessonwindow_initclass();
    g_folder = root + "/lessonfile";
    std::filesystem::create_directories(g_folder);
    char name[MAX_PATH_CHARS];
    path_frompathname((g_folder + "/").c_str(), &g_path, name);
    return 0;
}

void asDirectory(const uint8_t *data, size_t size)
{
    t_dictionary *reply = dictionary_new();
    dictionary_appendlong(reply, gensym("status"), 200);
    const std::string body(reinterpret_cast<const char *>(data), size);
    dictionary_appendstring(reply, gensym("body"), body.c_str());
    lessonbrowser_completion_cb(nullptr, reply, nullptr);
    object_free(reply);
    std::set<t_symbol *> ids;
    t_linklist *lessons = zov::docs::catalogueLessons();
    for (t_atom_long i = 0, n = lessons ? linklist_getsize(lessons) : 0; i < n; ++i) {
        auto *x = static_cast<t_lesson *>(linklist_getindex(lessons, i));
        EXPECT_TRUE(x->remote);
        EXPECT_TRUE(ids.insert(x->id).second) << x->id->s_name;
        for (const std::string *location : {x->remoteurl, x->coverurl}) {
            if (location && !location->empty()) {
                EXPECT_FALSE(zov::docs::remoteLocalName(*location).empty()) << *location;
            }
        }
    }
    zov::docs::forgetCatalogue();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    asDirectory(data, size);
    std::ofstream(g_folder + "/fuzz.zovlesson", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    t_lesson *x = zov::docs::lesson_open("fuzz.zovlesson", g_path, 0);
    if (!x)
        return 0;
    EXPECT_EQ(x->stepcount > 0, x->steps != nullptr);
    EXPECT_NE(x->title, nullptr);
    EXPECT_NE(x->description, nullptr);
    for (int64_t i = 0; i < x->stepcount; ++i) {
        EXPECT_TRUE(std::isfinite(x->steps[i].start));
        EXPECT_TRUE(std::isfinite(x->steps[i].stop));
    }
    long state = -1;
    t_datetime date{};
    lesson_status(x, &date, &state);
    EXPECT_GE(state, 0);
    EXPECT_LE(state, 5);
    EXPECT_NE(lesson_statetext(state), nullptr);
    if (t_object *window = lessonwindow_new(x, nullptr)) {
        for (int64_t i = 0; i < x->stepcount; ++i) {
            const zov::docs::LessonWindowState s = zov::docs::lessonWindowState(window);
            if (!s.next)
                break;
            object_notify(s.next, gensym("mouseup"), nullptr);
            zov::docs::lessonWindowPoll(window);
        }
        const zov::docs::LessonWindowState s = zov::docs::lessonWindowState(window);
        EXPECT_GE(s.step, 0);
        EXPECT_LE(s.step, x->stepcount > 0 ? x->stepcount - 1 : 0);
        // Shown by Next (the first step's display waits for the main queue, which runs not here).
        if (s.next && x->stepcount > 1) {
            EXPECT_EQ(s.step, x->stepcount - 1);
            EXPECT_EQ(s.completed, 1);
        }
        object_free(window);
    }
    object_free(x);
    return 0;
}
