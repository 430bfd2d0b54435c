/*
 * Exercises watchpoints, the objects that keep the last message, a count and a history of what
 * passes through a patch cord. The early tests make bare ones with wiretap_new and feed them
 * through the "monitor" method; the later ones mostly get them from a cord, by its "wiretap_info"
 * attribute or its saved record, and fire the source box. State is read back through a
 * WatchpointState filled by watchpointState. Recording depends on a global tracing switch, which
 * tests turn on themselves, and ids come from one shared registry, which has to be empty when a
 * test starts.
 */
#include <string>
#include <thread>
#include <vector>

#include "cordtest.h"
#include "files/uistandins.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/texteditorstartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "messaging/outlets.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/standins.h"
#include "patcher/watchpoint.h"
#include "testatoms.h"
#include "zov/atomformats.h"

namespace {

using namespace zov::patcher;
using zovtest::CordTest;

std::string text(long n, t_atom *atoms)
{
    long size = 0;
    char *t = nullptr;
    // Without atoms there is nothing to convert, so a watchpoint that has recorded no message
    // reads as an empty string.
    if (n == 0 || atom_gettext(n, atoms, &size, &t, 0) != ZOV_ERR_NONE || !t)
        return {};
    std::string s(t);
    // Size and pointer went in as zero and null, so atom_gettext allocated the text and the caller
    // has to free it once it is copied.
    sysmem_freeptr(t);
    return s;
}

std::string lastMessage(t_object *w)
{
    WatchpointState st;
    watchpointState(w, st);
    return text(static_cast<long>(st.last.size()), st.last.data());
}

t_atom_long countOf(t_object *w)
{
    WatchpointState st;
    watchpointState(w, st);
    return st.count;
}

// Ids in the order the registry lists its watchpoints, which the first test expects to be
// ascending by id, not the order of creation.
std::vector<t_atom_long> listedIds()
{
    std::vector<t_atom_long> ids;
    for (t_object *w : watchpoints())
        ids.push_back(wiretap_get_id(w));
    return ids;
}

// No cord or box is involved, so messages reach it only through monitor(). The id is a request: a
// taken or out-of-range one is replaced by another.
t_object *bareWatchpoint(long id, long flags = 1)
{
    return wiretap_new(nullptr, nullptr, nullptr, 0, nullptr, nullptr, id, flags);
}

class Watchpoints : public CordTest {
protected:
    void SetUp() override
    {
        CordTest::SetUp();
        // A watchpoint left over from an earlier test would hold an id and shift the numbers
        // expected below.
        ASSERT_TRUE(watchpoints().empty());
    }
    void TearDown() override
    {
        // The switch outlives the fixture, so a test that left it on would make the next one
        // record messages it expects to be ignored.
        trace_enable(0);
        CordTest::TearDown();
    }
    void monitor(t_object *w, t_symbol *s, std::vector<t_atom> atoms)
    {
        // Arguments of object_method travel as pointers, hence the atom count cast to void *.
        object_method(w, gensym("monitor"), s, reinterpret_cast<void *>(atoms.size()), atoms.data());
    }
};

TEST_F(Watchpoints, IdsAreTheRequestedOnesWhenFreeElseTheLowestFree)
{
    std::vector<t_object *> made;
    // 5, 2 and 9 are free and granted. The second 2 is taken and gets 1, 0 gets 3, -5 gets 4, and
    // 5000, beyond the range, gets 6 because 5 is in use.
    for (long id : {5, 2, 9, 2, 0, -5, 5000})
        made.push_back(bareWatchpoint(id));
    EXPECT_EQ(listedIds(), (std::vector<t_atom_long>{1, 2, 3, 4, 5, 6, 9}));
    std::vector<t_atom_long> inMadeOrder;
    for (t_object *w : made)
        inMadeOrder.push_back(wiretap_get_id(w));
    EXPECT_EQ(inMadeOrder, (std::vector<t_atom_long>{5, 2, 9, 1, 3, 4, 6}));
    for (t_object *w : made)
        object_free(w);
    EXPECT_TRUE(watchpoints().empty());
}

TEST_F(Watchpoints, WithEveryIdTakenANewOneHasIdZeroAndReleasesNothing)
{
    std::vector<t_object *> made;
    // Asking for 0 takes the lowest free id, so made[i] holds id i + 1 and ids 1 to 1000 are used
    // up.
    for (int i = 0; i < 1000; ++i)
        made.push_back(bareWatchpoint(0));
    t_object *extra = bareWatchpoint(7);
    EXPECT_EQ(wiretap_get_id(extra), 0);
    object_free(extra);
    object_free(made[499]); // id 500 comes free; freeing the extra freed no slot
    t_object *again = bareWatchpoint(0);
    EXPECT_EQ(wiretap_get_id(again), 500);
    t_object *full = bareWatchpoint(0);
    EXPECT_EQ(wiretap_get_id(full), 0);
    // made[499] still points to the watchpoint freed above; replacing it lets the loop below free
    // each object exactly once.
    made[499] = again;
    made.push_back(full);
    for (t_object *w : made)
        object_free(w);
}

TEST_F(Watchpoints, StoreEachKindOfMessageAsItsAtoms)
{
    t_object *w = bareWatchpoint(0);
    trace_enable(1);
    // A list that starts with a number is stored without its selector ("1 2 3"), while one that
    // starts with a symbol keeps it ("list a 2"). A bang has no atoms, so its selector is what is
    // stored.
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        std::string stored;
    } cases[] = {
        {"bang", {}, "bang"},
        {"int", {zovtest::longAtom(4)}, "4"},
        {"float", {zovtest::floatAtom(0.5)}, "0.5"},
        {"list", {zovtest::longAtom(1), zovtest::longAtom(2), zovtest::longAtom(3)}, "1 2 3"},
        {"", {zovtest::floatAtom(1.5), zovtest::symbolAtom("x")}, "1.5 x"},
        {"foo", {zovtest::longAtom(1)}, "foo 1"},
        {"list", {zovtest::symbolAtom("a"), zovtest::longAtom(2)}, "list a 2"},
    };
    long n = 0;
    for (const Case &c : cases) {
        monitor(w, gensym(c.selector), c.atoms);
        EXPECT_EQ(lastMessage(w), c.stored) << c.selector;
        EXPECT_EQ(countOf(w), ++n);
    }
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(w, gensym("lastmessage"), &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(text(ac, av), "list a 2");
    sysmem_freeptr(av);
    // Seven messages were counted; the eighth, sent with tracing off, has to leave the count at 7.
    trace_enable(0);
    monitor(w, gensym("int"), {zovtest::longAtom(9)});
    EXPECT_EQ(countOf(w), n) << "nothing is recorded while tracing is off";
    object_free(w);
}

TEST_F(Watchpoints, TheHistoryShowsTheThreeBeforeTheNewestAndKeepsTheNewestOnceFull)
{
    // The recent text leaves out the newest atom and runs backwards over at most three: after a b
    // c d e it is "d c b", and after a single atom it is empty.
    struct Case {
        std::vector<const char *> atoms;
        std::string recent;
    } cases[] = {{{"a"}, ""}, {{"a", "b"}, "a"}, {{"a", "b", "c", "d", "e"}, "d c b"}};
    for (const Case &c : cases) {
        // A requested capacity of 0 gives the default of 2048.
        t_history *h = history_new(0);
        ASSERT_EQ(h->capacity, 2048);
        for (const char *s : c.atoms) {
            t_atom a = zovtest::symbolAtom(s);
            history_appendatom(h, &a);
        }
        char buffer[256];
        history_textrecent(h, 0, sizeof buffer, buffer);
        EXPECT_EQ(std::string(buffer), c.recent);
        object_free(h);
    }
    // With room for four atoms, 5 and 6 push out 1 and 2, the oldest.
    t_history *h = history_new(4);
    for (long i = 1; i <= 6; ++i) {
        t_atom a = zovtest::longAtom(i);
        history_appendatom(h, &a);
    }
    char *whole = nullptr;
    long size = 0;
    ASSERT_EQ(history_totext_count(h, h->count, &whole, &size), ZOV_ERR_NONE);
    EXPECT_EQ(std::string(whole), "3 4 5 6");
    // Seven characters and the terminating zero.
    EXPECT_EQ(size, 8);
    sysmem_freeptr(whole);
    // "5 4 3" would need six bytes; four hold "5 4" and the terminator.
    char recent[4];
    history_textrecent(h, 0, sizeof recent, recent);
    EXPECT_EQ(std::string(recent), "5 4"); // cut to the buffer
    object_free(h);
}

TEST_F(Watchpoints, TheHistoryOpensInATextWindowTitledAfterTheSender)
{
    t_object *w = bareWatchpoint(0);
    trace_enable(1);
    monitor(w, gensym("list"), {zovtest::longAtom(1), zovtest::longAtom(2)});
    monitor(w, gensym("int"), {zovtest::longAtom(3)});
    // Opening the history goes through the installed text editor layer; it is taken out again
    // below so that later tests run without it.
    zov::texteditor::installLayer();
    watchpointOpenHistory(w);
    t_object *editor = zov::texteditor::newestEditor();
    // The history is a run of atoms, not of messages: the list 1 2 and the int 3 come out as one
    // line.
    EXPECT_EQ(zov::texteditor::editorText(editor), "1 2 3");
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(object_attr_getsym(editor, gensym("title"))->s_name, "Wiretap History ()");
    object_free(editor);
    zov::files::setTextEditorLayer({});
    watchpointResetCount(w);
    EXPECT_EQ(countOf(w), 0);
    EXPECT_EQ(lastMessage(w), "3") << "resetting the count keeps the value";
    watchpointClearHistory(w);
    WatchpointState st;
    watchpointState(w, st);
    EXPECT_EQ(st.historyCount, 0);
    object_free(w);
}

TEST_F(Watchpoints, ACordMakesItsWatchpointOnlyWhilePlugged)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    t_jbox *b = boxAt("obj-2", 10, 100);
    t_jpatchline *line = cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(0)});
    t_atom info[2] = {zovtest::longAtom(4), zovtest::longAtom(1)};
    object_attr_setvalueof(line, gensym("wiretap_info"), 2, info);
    // The cord has only its source end so far, so the id waits in wiretapid and no watchpoint is
    // made until the connection is completed.
    EXPECT_EQ(line->wiretap, nullptr);
    EXPECT_EQ(line->wiretapid, 4);
    ASSERT_EQ(jpatchline_completeconnection(line, b, 0), ZOV_ERR_NONE);
    ASSERT_NE(line->wiretap, nullptr);
    EXPECT_EQ(wiretap_get_id(line->wiretap), 4);
    EXPECT_EQ(wiretap_get_flags(line->wiretap), 1);
    t_dll *c = static_cast<t_outlet *>(jbox_getoutlet(a, 0))->o_connections;
    ASSERT_NE(c, nullptr);
    // The low two bits of the connection's flags follow the watchpoint's flags, so they are
    // checked after each change.
    EXPECT_EQ(c->d_flags & 3, 1);
    object_method(line, gensym("disablewiretap"));
    // Disabling clears the flags but keeps the watchpoint on the cord.
    EXPECT_EQ(wiretap_get_flags(line->wiretap), 0);
    EXPECT_EQ(c->d_flags & 3, 0);
    t_atom set[2] = {zovtest::longAtom(4), zovtest::longAtom(3)};
    object_attr_setvalueof(line, gensym("wiretap_info"), 2, set);
    EXPECT_EQ(c->d_flags & 3, 3);
    EXPECT_EQ(keysOf(line), (std::vector<std::string>{"source", "destination", "hidden", "watchpoint_id",
                                                     "watchpoint_flags", "disabled"}));
    trace_enable(1);
    // A pair of zeros removes the watchpoint, while the cord and its connection stay.
    t_atom none[2] = {zovtest::longAtom(0), zovtest::longAtom(0)};
    object_attr_setvalueof(line, gensym("wiretap_info"), 2, none);
    EXPECT_EQ(line->wiretap, nullptr);
    EXPECT_TRUE(watchpoints().empty());
    EXPECT_FALSE(zov::trace::isOn()) << "removing the last watchpoint switches tracing off";
    EXPECT_EQ(c->d_flags & 3, 0);
}

TEST_F(Watchpoints, MessagesThroughAWatchedCordReachTheWatchpointAndTheViews)
{
    t_jbox *a = boxAt("obj-1", 10, 10);
    boxAt("obj-2", 10, 100);
    t_jpatchline *line =
        cordFrom(R"({"source": ["obj-1", 0], "destination": ["obj-2", 0], "watchpoint_id": 0, "watchpoint_flags": 1})");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->wiretap, nullptr);
    EXPECT_EQ(wiretap_get_id(line->wiretap), 1);
    t_atom pa = zovtest::objectAtom(patcher);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &pa));
    // Fired before tracing is on, this message is not counted, so three firings give a count of 2.
    fire(a);
    EXPECT_EQ(countOf(line->wiretap), 0) << "tracing is off";
    trace_enable(1);
    EXPECT_EQ(fire(a), std::vector<std::string>{"obj-2"});
    fire(a);
    EXPECT_EQ(countOf(line->wiretap), 2);
    EXPECT_EQ(lastMessage(line->wiretap), "1");
    // View notifications are queued; both recorded messages wait here and come out as a single
    // one.
    zovtest::runQueues();
    const std::vector<std::string> n = viewNotifications(view);
    EXPECT_EQ(std::count(n.begin(), n.end(), "linenotify watchpoint_gotmessage"), 1) << "one per burst";
    object_free(view);
}

TEST_F(Watchpoints, AThousandAndOneWatchedCordsFromAFileKeepDistinctIdsThenZero)
{
    boxAt("src", 10, 10);
    std::vector<t_jpatchline *> lines;
    for (int i = 0; i < 1001; ++i) {
        // Four cords go to each box, one for every pairing of two outlets and two inlets, so no
        // two cords are alike: cord 6 runs from outlet 0 to inlet 1 of "to-1".
        const std::string to = "to-" + std::to_string(i / 4);
        if (i % 4 == 0)
            boxAt(to.c_str(), 10 + i, 100);
        lines.push_back(cordFrom(R"({"source": ["src", )" + std::to_string(i % 2) + R"(], "destination": [")" + to +
                                 R"(", )" + std::to_string(i / 2 % 2) + R"(], "watchpoint_id": 5, "watchpoint_flags": 1})"));
        ASSERT_NE(lines.back(), nullptr) << i;
    }
    // All the records ask for 5. The first gets it, the next four get 1 to 4, and from cord 5 on
    // the id is the index plus one, up to 1000.
    EXPECT_EQ(wiretap_get_id(lines[0]->wiretap), 5);
    EXPECT_EQ(wiretap_get_id(lines[1]->wiretap), 1);
    EXPECT_EQ(wiretap_get_id(lines[999]->wiretap), 1000);
    EXPECT_EQ(wiretap_get_id(lines[1000]->wiretap), 0);
    // The cord left with id 0 still has a watchpoint, and it is counted.
    EXPECT_EQ(wiretap_count(), 1001);
    object_free(patcher);
    // Freeing the patcher took its cords and their watchpoints along; the fixture's pointer must
    // not be used again.
    patcher = nullptr;
    EXPECT_EQ(wiretap_count(), 0);
}

TEST_F(Watchpoints, MonitorOnAnotherThreadWhileTheMainThreadReads)
{
    t_object *w = bareWatchpoint(0);
    trace_enable(1);
    std::thread sender([&] {
        for (int i = 0; i < 20000; ++i) {
            t_atom atoms[3] = {zovtest::longAtom(i), zovtest::longAtom(i + 1), zovtest::longAtom(i + 2)};
            // Message i carries i % 3 + 1 atoms, which ties the length of the last message to the
            // count.
            object_method(w, gensym("monitor"), gensym("list"), reinterpret_cast<void *>(i % 3 + 1), atoms);
        }
    });
    long reads = 0;
    t_atom_long seen = 0;
    // The limit on reads ends the loop if messages get lost and the count never reaches 20000.
    while (seen < 20000 && reads < 100000000) {
        WatchpointState st;
        watchpointState(w, st);
        ASSERT_GE(st.count, seen);
        seen = st.count;
        // A snapshot must take count and atoms from the same message: a count of 5 means i was 4,
        // so two atoms. Any other length would be a mixture of two messages.
        ASSERT_EQ(st.last.size(), st.count ? static_cast<size_t>((st.count - 1) % 3 + 1) : 0u);
        ++reads;
    }
    sender.join();
    EXPECT_EQ(seen, 20000);
    zovtest::runQueues();
    object_free(w);
}

} // namespace
