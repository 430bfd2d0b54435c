/* The data view's sections and rows: places of rows across sections, openness, clearing, rows
   of every section, and the redraw requests that come from any thread yet reach the
   components on the main thread only, a burst of full repaints as one. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/datastartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/obexinit.h"
#include "object/registration.h"
#include "time/mainqueue.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "shownview.h"
#include "xserver.h"

namespace sectionstest {
namespace {

// The object header comes first, so a pointer to the client is also a pointer to its t_object,
// which the object calls rely on.
struct Client {
    t_object ob;
};

t_class *g_clientClass = nullptr;

/* Rows are numbers; a row's text is its number. */
void getCellText(Client *, t_symbol *, void *row, char *buffer, long size)
{
    // The number is the pointer's own value; nothing is read through it. snprintf keeps within the
    // buffer's size, cutting a longer text.
    std::snprintf(buffer, static_cast<std::size_t>(size), "%lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(row)));
}

void registerClasses()
{
    // SetUp calls this for every test, but the class may be registered only once per process.
    if (g_clientClass)
        return;
    zovtest::registerShownViewClasses();
    t_class *c = class_new("dvsectionsclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    // The data view finds the text function by this method name, so the name must match what it
    // asks for.
    class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_clientClass = c;
}

// Makes a row reference out of a plain number. It points at nothing and must never be
// dereferenced; 0 would give a null reference.
t_rowref row(std::uintptr_t k) { return reinterpret_cast<t_rowref>(k); }

/* Serves the main queue until everything queued before this call has run (the queue is first
   in, first out; a marker of its own comes out last). */
void markerRan(bool *ran) { *ran = true; }

void runMainQueue()
{
    bool ran = false;
    // The marker writes to a local variable, so it must be freed before this function returns.
    t_qelem *marker = qelem_new(&ran, zov::asMethod(&markerRan));
    qelem_set(marker);
    // The limit turns a marker that never comes out into an early end instead of an endless loop.
    for (int guard = 0; !ran && guard < 1000000; ++guard)
        sched_dequeue();
    qelem_free(marker);
}

class Sections : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerClasses();
        dv = jdataview_new();
        client = static_cast<Client *>(object_alloc(g_clientClass));
        jdataview_setclient(dv, &client->ob);
        column = jdataview_addcolumn(dv, gensym("n"), nullptr, 0);
        // A new data view already has one section, and jdataview_addrows() below puts its rows
        // there.
        first = jdataview_getnthsection(dv, 0);
        // The fifth argument is the initial openness: the second section starts open, the third
        // closed.
        second = jdataview_newsection(dv, "second", nullptr, nullptr, 1, 1);
        third = jdataview_newsection(dv, "third", nullptr, nullptr, 0, 1);
        t_rowref rows[] = {row(1), row(2), row(3)};
        jdataview_addrows(dv, 3, rows);
        jdataview_addrowtosection(dv, second, row(20));
        jdataview_addrowtosection(dv, second, row(21));
        jdataview_addrowtosection(dv, third, row(30));
    }
    void TearDown() override
    {
        // The shown view works on dv, so it goes before dv is freed. The queue is served last, so
        // nothing left over runs into the next test.
        shown.reset();
        object_free(dv);
        object_free(client);
        runMainQueue();
    }
    // Only tests that need a component call this, after starting the X server.
    zov::toolkit::DataViewComponent *show()
    {
        shown = std::make_unique<zovtest::ShownView>(dv, 300, 400);
        return shown->component();
    }
    long count(const char *name) { return shown->count(name); }
    t_object *dv = nullptr;
    Client *client = nullptr;
    t_object *column = nullptr;
    void *first = nullptr;
    void *second = nullptr;
    void *third = nullptr;
    std::unique_ptr<zovtest::ShownView> shown;
};

TEST_F(Sections, RowsHaveAPlaceInTheirSection)
{
    EXPECT_EQ(3, jdataview_numsections(dv));
    EXPECT_EQ(nullptr, jdataview_getnthsection(dv, 3));
    EXPECT_EQ(gensym("default"), jdataview_section_getname(dv, first));
    EXPECT_EQ(gensym("third"), jdataview_section_getname(dv, third));
    EXPECT_EQ(6, jdataview_getnumrows(dv));
    EXPECT_EQ(2, jdataview_section_getnumrows(dv, second));
    struct Case {
        std::uintptr_t row;
        long index;
        void **section;
    };
    // Row 99 is in no section, yet the answer is index 0 of the first section, the same as for row
    // 1. A caller cannot tell the two apart from the result.
    for (const Case &c : {Case{2, 1, &first}, Case{21, 1, &second}, Case{30, 0, &third}, Case{99, 0, &first}}) {
        void *section = nullptr;
        EXPECT_EQ(c.index, jdataview_row2id(dv, row(c.row), &section)) << c.row;
        EXPECT_EQ(*c.section, section) << c.row;
    }
    EXPECT_EQ(row(21), jdataview_id2row(dv, second, 1));
    EXPECT_EQ(nullptr, jdataview_id2row(dv, second, 2));
    // A pointer that is not one of the view's sections gives null instead of a row.
    EXPECT_EQ(nullptr, jdataview_id2row(dv, reinterpret_cast<void *>(&column), 0));

    long n = 0;
    t_rowref *all = nullptr;
    // Rows come section by section, the closed third one included. The array is allocated for the
    // caller, who frees it.
    jdataview_getallrows(dv, &n, &all);
    ASSERT_EQ(6, n);
    EXPECT_EQ((std::vector<t_rowref>{row(1), row(2), row(3), row(20), row(21), row(30)}),
              std::vector<t_rowref>(all, all + n));
    sysmem_freeptr(all);

    // Filled with odd values to show which fields are written: row, column and section change,
    // while the flag keeps its 5. The unknown column name gives -1.
    t_celldesc cell{7, 7, nullptr, 5};
    jdataview_celldesc(dv, gensym("nosuch"), row(20), &cell);
    EXPECT_EQ(0, cell.row);
    EXPECT_EQ(-1, cell.column);
    EXPECT_EQ(second, cell.section);
    EXPECT_EQ(5, cell.flag);

    /* Deleting works on the first section only. */
    jdataview_deleterow(dv, row(20));
    EXPECT_EQ(2, jdataview_section_getnumrows(dv, second));
    jdataview_deleterow(dv, row(2));
    // Taking out row 2 moves row 3 up from index 2 to 1.
    EXPECT_EQ(row(3), jdataview_id2row(dv, first, 1));
}

TEST_F(Sections, OpennessIsOneBytePerSectionAndOneMore)
{
    char *state = nullptr;
    jdataview_getsectionopenness(dv, &state);
    ASSERT_NE(nullptr, state);
    // One byte each for the three sections, then a closing 0.
    EXPECT_EQ((std::vector<char>{1, 1, 0, 0}), std::vector<char>(state, state + 4));
    // Closes the first section and opens the third; the second keeps its 1, so a mix-up of places
    // would show.
    state[0] = 0;
    state[2] = 1;
    jdataview_setsectionopenness(dv, state);
    sysmem_freeptr(state);
    EXPECT_EQ(0, jdataview_section_isopen(dv, first));
    EXPECT_EQ(1, jdataview_section_isopen(dv, second));
    EXPECT_EQ(1, jdataview_section_isopen(dv, third));
}

TEST_F(Sections, ClearingLeavesOneEmptySection)
{
    jdataview_clear(dv);
    EXPECT_EQ(1, jdataview_numsections(dv));
    // The first section survives with the same pointer, so the pointer kept by SetUp stays usable.
    EXPECT_EQ(first, jdataview_getnthsection(dv, 0));
    EXPECT_EQ(0, jdataview_getnumrows(dv));
    jdataview_addrow(dv, row(5));
    EXPECT_EQ(row(5), jdataview_id2row(dv, first, 0));

    jdataview_newsection(dv, "again", nullptr, nullptr, 1, 0);
    // Unlike jdataview_clear(), this removes the rows and leaves both sections in place.
    jdataview_clearsections(dv);
    EXPECT_EQ(2, jdataview_numsections(dv));
    EXPECT_EQ(0, jdataview_getnumrows(dv));
}

TEST_F(Sections, OpeningClearingAndEnablingTellTheComponents)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    ASSERT_NE(nullptr, show());
    shown->heard.clear();
    // The third section is already closed, so nothing changes and nothing is reported.
    jdataview_section_setopen(dv, third, 0);
    EXPECT_EQ(0, count("numrowschanged"));
    // Any value other than 0 opens a section, not just 1.
    jdataview_section_setopen(dv, third, 5);
    EXPECT_EQ(1, count("numrowschanged"));
    shown->heard.clear();
    jdataview_clear(dv);
    EXPECT_EQ(1, count("numrowschanged"));
    shown->heard.clear();
    jdataview_addrow(dv, row(8));
    jdataview_enablerow(dv, row(8), 0);
    EXPECT_EQ((std::vector<std::string>{"numrowschanged", "rowenabled", "rowchanged"}), shown->heard);
}

/* A full repaint asked 100 times makes one "cellschanged"; a cell of a closed section is not
   repainted; a named cell is repainted at once on the main thread. */
TEST_F(Sections, RedrawRequestsOnTheMainThread)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    ASSERT_NE(nullptr, show());
    // Serves requests left from SetUp and from showing the view, which would otherwise be counted
    // below.
    runMainQueue();
    shown->heard.clear();
    for (int i = 0; i < 100; ++i)
        jdataview_redrawcell(dv, gensym(""), row(1));
    // The request only waits in the main queue, which is what lets the 100 calls become one.
    EXPECT_EQ(0, count("cellschanged"));
    runMainQueue();
    EXPECT_EQ(1, count("cellschanged"));

    shown->heard.clear();
    jdataview_redrawcell(dv, gensym("n"), row(30)); /* the third section is closed */
    runMainQueue();
    EXPECT_TRUE(shown->heard.empty());

    jdataview_redrawcell(dv, gensym("n"), row(20));
    // Heard without serving the queue, so this call reached the component directly.
    EXPECT_EQ(std::vector<std::string>{"1cellchanged"}, shown->heard);
    shown->heard.clear();
    jdataview_redrawcell(dv, gensym("nosuch"), row(20)); /* no such column: everything */
    EXPECT_EQ(std::vector<std::string>{"cellschanged"}, shown->heard);
}

/* Four threads append, delete and ask redraws while this thread paints, sorts and clears;
   the components hear everything on this thread only, and no row is lost. */
TEST_F(Sections, FourThreadsBesideAPaintingSortingView)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    zov::toolkit::DataViewComponent *c = show();
    ASSERT_NE(nullptr, c);
    // Each thread adds 2000 rows, numbered from 100000, 200000, 300000 or 400000, so no two
    // threads share a row and none meets those of SetUp.
    constexpr std::uintptr_t perThread = 2000;
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (std::uintptr_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            const std::uintptr_t base = (t + 1) * 100000;
            for (std::uintptr_t i = 0; i < perThread; ++i) {
                jdataview_addrow(dv, row(base + i));
                jdataview_redrawrow(dv, row(base + i));
                // i / 2 trails behind i, so this also asks for rows already deleted: at i = 6 it
                // names row 3, which went at i = 3.
                jdataview_redrawcell(dv, gensym("n"), row(base + i / 2));
                // Every odd row goes again right after it was added, which leaves 1000 rows per
                // thread.
                if (i % 2) {
                    jdataview_deleterow(dv, row(base + i));
                    jdataview_redrawcell(dv, nullptr, nullptr);
                }
            }
            --running;
        });
    juce::Image image(juce::Image::ARGB, 300, 400, true);
    int rounds = 0;
    // Runs at least three rounds even if the threads finish before the first one.
    while (running.load() > 0 || rounds < 3) {
        runMainQueue();
        {
            juce::Graphics g(image);
            c->paintEntireComponent(g, true);
        }
        // Sorts every eighth round and flips the last argument each time: false at round 8, true
        // at 16.
        if (++rounds % 8 == 0)
            jdataview_sort(dv, gensym("n"), rounds % 16 == 0);
    }
    for (std::thread &t : threads)
        t.join();
    // Only after the joins is it certain that no more requests will be queued, so this serves the
    // last of them before the counts are read.
    runMainQueue();
    EXPECT_EQ(0, shown->heardOffMainThread());
    EXPECT_GT(count("numrowschanged"), 0);
    /* The rows of SetUp plus each thread's even rows. */
    EXPECT_EQ(static_cast<long>(6 + 4 * perThread / 2), jdataview_getnumrows(dv));
    jdataview_clear(dv);
    EXPECT_EQ(0, jdataview_getnumrows(dv));
}

} // namespace
} // namespace sectionstest
