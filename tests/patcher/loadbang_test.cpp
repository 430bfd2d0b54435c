/*
 * Drives the loadbang queue with small objects that log each "loadbang" and "clean" they hear,
 * then compares the log with the expected order. The queue and the log are both global, so each
 * test begins by emptying them. Members can also free another member or clear the queue while
 * being told, which exercises changes in the middle of a drain. The last test does the same with
 * real patchers, which join the queue when created.
 */
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

/* Queue members that write down "loadbang" and "clean", and can act while they are told. */
std::vector<std::string> g_heard;

struct Member {
    t_object ob;
    // The queue's link to the next member lives in the member itself and is reached through the
    // two messages below.
    t_object *next;
    const char *label;
    t_object *freeOnLoadbang; // freed when this member hears "loadbang"
    bool clearOnLoadbang;
};

t_class *memberClass()
{
    static t_class *c = [] {
        t_class *k = class_new("loadbangmember", nullptr, nullptr, sizeof(Member), nullptr, 0, 0);
        // Answers through the pointer argument, not the return value. The unary plus turns the
        // lambda into a plain function pointer.
        class_addmethod(k, zov::asMethod(+[](Member *x, t_object **next) { *next = x->next; }), "getnextloadbang",
                        ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](Member *x, t_object *next) { x->next = next; }), "setnextloadbang",
                        ATOM_NOTCALLABLE, 0);
        class_addmethod(k,
                        zov::asMethod(+[](Member *x) {
                            g_heard.push_back(std::string("loadbang ") + x->label);
                            if (x->freeOnLoadbang) {
                                // Leaves the queue before it is freed, or the chain would run
                                // through freed memory.
                                loadbang_deleteobject(x->freeOnLoadbang);
                                object_free(x->freeOnLoadbang);
                            }
                            if (x->clearOnLoadbang)
                                loadbang_clearqueue();
                        }),
                        "loadbang", 0);
        class_addmethod(k, zov::asMethod(+[](Member *x) { g_heard.push_back(std::string("clean ") + x->label); }),
                        "clean", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

Member *newMember(const char *label)
{
    // Only the label is set here; the other fields count on object_alloc returning zeroed memory.
    auto *x = static_cast<Member *>(object_alloc(memberClass()));
    x->label = label;
    return x;
}

class LoadbangQueue : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        loadbang_clearqueue();
        g_heard.clear();
    }
};

TEST_F(LoadbangQueue, DrainsInQueueOrderEachFollowedByClean)
{
    Member *a = newMember("a"), *b = newMember("b");
    loadbang_queueobject(&a->ob);
    loadbang_queueobject(&b->ob);
    loadbang_dequeue();
    const std::vector<std::string> expected{"loadbang a", "clean a", "loadbang b", "clean b"};
    EXPECT_EQ(g_heard, expected);
    loadbang_dequeue();
    // The second drain adds nothing to the four entries of the first.
    EXPECT_EQ(g_heard.size(), 4u) << "the queue is empty after a drain";
    object_free(a);
    object_free(b);
}

TEST_F(LoadbangQueue, FreedMemberLeavesTheQueue)
{
    Member *a = newMember("a"), *b = newMember("b"), *c = newMember("c");
    for (Member *m : {a, b, c})
        loadbang_queueobject(&m->ob);
    loadbang_deleteobject(&b->ob);
    Member *stranger = newMember("stranger");
    // Never queued, so removing it must leave a and c in place.
    loadbang_deleteobject(&stranger->ob);
    loadbang_dequeue();
    const std::vector<std::string> expected{"loadbang a", "clean a", "loadbang c", "clean c"};
    EXPECT_EQ(g_heard, expected);
    for (Member *m : {a, b, c, stranger})
        object_free(m);
}

TEST_F(LoadbangQueue, MemberFreedDuringTheDrainIsSkipped)
{
    Member *a = newMember("a"), *b = newMember("b"), *c = newMember("c");
    // Hearing "loadbang" makes a free b, so the drain must go from a to c without touching b. That
    // is also why b is not freed at the end.
    a->freeOnLoadbang = &b->ob;
    for (Member *m : {a, b, c})
        loadbang_queueobject(&m->ob);
    loadbang_dequeue();
    const std::vector<std::string> expected{"loadbang a", "clean a", "loadbang c", "clean c"};
    EXPECT_EQ(g_heard, expected);
    object_free(a);
    object_free(c);
}

TEST_F(LoadbangQueue, ClearingDuringTheDrainChangesNothing)
{
    Member *a = newMember("a"), *b = newMember("b");
    a->clearOnLoadbang = true;
    loadbang_queueobject(&a->ob);
    loadbang_queueobject(&b->ob);
    loadbang_dequeue();
    // Clearing from inside a's "loadbang" does not cut the drain short: two members with two
    // messages each still give four entries.
    EXPECT_EQ(g_heard.size(), 4u);
    object_free(a);
    object_free(b);
}

TEST_F(LoadbangQueue, NewPatchersQueueThemselvesAndLeaveWhenFreed)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_jpatcher *q = zovtest::newPatcher();
    object_free(q);
    Member *m = newMember("m");
    loadbang_queueobject(&m->ob);
    t_object *next = nullptr;
    object_method(m, gensym("getnextloadbang"), &next);
    // The link of m, queued last, leads to the older p, so links run from newer to older while the
    // drain starts with the oldest. With q still queued, m would point to q.
    EXPECT_EQ(next, &p->ob) << "the freed patcher left the queue";
    loadbang_dequeue();
    // The patcher p is in the queue too, but only Member objects write to the log.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"loadbang m", "clean m"}));
    object_free(p);
    object_free(m);
}

} // namespace
