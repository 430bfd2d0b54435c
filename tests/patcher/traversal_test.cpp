/*
 * Checks the walks over a tree of patchers: loadbang, closebang and freebang, traversal of
 * patchers, iteration over boxes, and the lookups and flags that reach up or down the tree. The
 * tests build trees from small JSON strings, and probe objects and listening clients append what
 * they hear to one shared log, which is compared with an exact expected order. Boxes stand in a
 * patcher's list in the reverse of their JSON order, so most expected sequences read backwards
 * from the tree above them. Tree set-up drops queued loadbangs and clears the log, so a test sees
 * only what its own calls cause. The last tests free boxes or whole patchers from inside a walk
 * and check that it goes on or ends properly.
 */
#include <string>
#include <vector>

#include "box/jbox.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

/* What the tree's objects and the patchers' clients heard, in order. */
std::vector<std::string> g_log;

/* A classic object of "box" that writes down the events it hears as "<label> <event>". It is
   made under several class names, so that the class decides its loadbang phase. Its second
   argument is what it does when it hears "loadbang": "freebox" frees its own box, "freenext"
   the box made before it in its patcher, "freepatcher" its patcher (through the box holding
   it, or itself at the top), "freetop" the top patcher. */
struct Probe {
    t_object ob;
    // The object's slot for attached data, at the offset given to its class. boxOf finds the "#B"
    // entry, the object's box, through it.
    t_object *obex;
    t_symbol *label;
    // The empty symbol when the box text has no second word; it matches no action, so the probe
    // only logs.
    t_symbol *action;
};

t_symbol *s(const char *text) { return gensym(text); }

t_object *boxOf(Probe *x)
{
    // Stays null when the object has no "#B" entry.
    t_object *box = nullptr;
    object_obex_lookup(x, s("#B"), &box);
    return box;
}

/* A subpatcher goes with the box that holds it (the box bound to "#B" while it was made). */
void freePatcher(t_jpatcher *p)
{
    // Freeing the holder takes the subpatcher and its box together, so no box is left holding a
    // freed patcher. A top patcher has neither parent nor holder and is freed directly.
    if (p->parent && p->holder)
        object_free(p->holder);
    else
        object_free(p);
}

t_jpatcher *topOf(t_jpatcher *p)
{
    while (p->parent)
        p = reinterpret_cast<t_jpatcher *>(p->parent);
    return p;
}

void probeLoadbang(Probe *x)
{
    // Logged first, because the action below may free this probe along with its label.
    g_log.push_back(std::string(x->label->s_name) + " loadbang");
    // Box and patcher are fetched before anything is freed. Each branch frees one thing and then
    // returns without using x again.
    t_object *box = boxOf(x);
    auto *patcher = reinterpret_cast<t_jpatcher *>(jbox_get_patcher(box));
    if (x->action == s("freebox")) {
        object_free(box);
    } else if (x->action == s("freenext")) {
        t_object *next = nullptr;
        // The next box in the list is the one made just before this one: with A, B, C in the JSON
        // the list runs C, B, A, so C frees B. At the tail there is no next box and nothing is
        // freed.
        linklist_next(patcher->boxes, box, reinterpret_cast<void **>(&next));
        if (next)
            object_free(next);
    } else if (x->action == s("freepatcher")) {
        freePatcher(patcher);
    } else if (x->action == s("freetop")) {
        object_free(topOf(patcher));
    }
}

void probeClosebang(Probe *x, t_symbol *what) { g_log.push_back(std::string(x->label->s_name) + " closebang " + what->s_name); }
void probeFreebang(Probe *x) { g_log.push_back(std::string(x->label->s_name) + " freebang"); }

void *probeNew(t_symbol *cls, long argc, t_atom *argv)
{
    // One constructor serves six classes, so the class is looked up by the name the object was
    // made under.
    auto *x = static_cast<Probe *>(object_alloc(class_findbyname(s("box"), cls)));
    x->label = argc > 0 ? atom_getsym(argv) : cls;
    x->action = argc > 1 ? atom_getsym(argv + 1) : s("");
    return x;
}

/* "tprobe" hears every event; the phase classes hear "loadbang" only; "tquiet" nothing. */
void registerProbes()
{
    // The set-up of each test calls this, but a class is to be registered once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *name : {"tprobe", "preset", "loadbang", "loadmess", "patcherargs", "tquiet"}) {
        t_class *c = class_new(name, zov::asMethod(&probeNew), nullptr, sizeof(Probe), nullptr, ATOM_VARLIST, 0);
        // Without the offset, object_obex_lookup in boxOf would have no slot to look in.
        class_obexoffset_set(c, offsetof(Probe, obex));
        if (std::string(name) != "tquiet")
            class_addmethod(c, zov::asMethod(&probeLoadbang), "loadbang", 0);
        if (std::string(name) == "tprobe") {
            class_addmethod(c, zov::asMethod(&probeClosebang), "closebang", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&probeFreebang), "freebang", ATOM_NOTCALLABLE, 0);
        }
        class_register(s("box"), c);
    }
}

/* A client of a patcher that writes down the notifications it gets. */
struct Listener {
    t_object ob;
};

// Goes into the same log as the probes' events, so one comparison shows how notifications and
// loadbangs interleave.
void listenerNotify(Listener *, t_symbol *, t_symbol *msg, void *, void *) { g_log.push_back(msg->s_name); }

Listener *newListener()
{
    static t_class *c = [] {
        t_class *k = class_new("traversal_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, zov::asMethod(&listenerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(s("nobox"), k);
        return k;
    }();
    return static_cast<Listener *>(object_alloc(c));
}

/* Box JSON: an object box with the given text, or a subpatcher box holding inner JSON. */
std::string box(const std::string &text)
{
    // The text is pasted in unescaped, so it must hold no quotes or backslashes.
    return R"({"box": {"zovclass": "newobj", "patching_rect": [0, 0, 60, 22], "text": ")" + text + "\"}}";
}

std::string sub(const std::string &title, const std::string &boxes)
{
    // The title is written twice: in the box text after "p", and as the inner patcher's own title,
    // which is what subpatcher() searches for.
    return R"({"box": {"zovclass": "newobj", "patching_rect": [0, 0, 60, 22], "text": "p )" + title +
           R"(", "patcher": {"title": ")" + title + R"(", "boxes": [)" + boxes + "]}}}";
}

/* A box that holds no separate object: a user-interface class nobody registered. */
std::string plainBox() { return R"({"box": {"zovclass": "traversal_nosuchui", "patching_rect": [0, 0, 20, 20]}})"; }

/* Boxes in file order; the box list's head is the file's last box. */
std::string boxes(const std::vector<std::string> &items)
{
    // A comma goes in front of each item but the first, and no items give an empty list.
    std::string all;
    for (const std::string &item : items)
        all += (all.empty() ? "" : ",") + item;
    return all;
}

class Traversal : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerProbes();
        zovtest::runQueues();
        g_log.clear();
    }

    /* A top patcher "top" made from its boxes, its own loadbangs already run and forgotten. */
    t_jpatcher *tree(const std::vector<std::string> &items)
    {
        t_jpatcher *p = zovtest::patcherFromJson(R"({"patcher": {"title": "top", "boxes": [)" + boxes(items) + "]}}");
        EXPECT_NE(p, nullptr);
        // Construction has queued a loadbang for each patcher; these are dropped. Running the
        // queues then ends the current pass, since a patcher answers loadbang only once per pass,
        // and the test's own call must count as the first.
        loadbang_clearqueue();
        zovtest::runQueues();
        g_log.clear();
        return p;
    }

    /* The subpatcher held by the box with that text in p's list, or null. */
    static t_jpatcher *subpatcher(t_jpatcher *p, const char *title)
    {
        // Looks only at direct children, so a deeper patcher needs one call per level. Titles can
        // be compared as pointers because gensym gives one symbol per text.
        for (t_atom_long i = 0; i < linklist_getsize(p->boxes); ++i) {
            t_object *o = jbox_get_object(static_cast<t_object *>(linklist_getindex(p->boxes, i)));
            if (o && jpatcher_is_patcher(o) && reinterpret_cast<t_jpatcher *>(o)->title == s(title))
                return reinterpret_cast<t_jpatcher *>(o);
        }
        return nullptr;
    }
};

TEST_F(Traversal, LoadbangServesPresetsThenOthersThenLoadbangsEachFromTheHead)
{
    t_jpatcher *p = tree({box("loadbang L1"), box("tprobe T1"), box("preset P1"), box("loadmess M1"),
                          box("tprobe T2"), box("patcherargs A1"), box("tquiet Q"), box("preset P2")});
    Listener *client = newListener();
    object_attach_byptr(client, p);
    jpatcher_loadbang(p);
    // Within a phase the order is from the head, so P2 comes before P1. The "loadbang", "loadmess"
    // and "patcherargs" classes all wait for the last phase, and A1, M1, L1 is their reversed JSON
    // order. The parameter and pattr phases have no boxes here but are announced all the same, and
    // the silent Q leaves no trace. The closing "aftersnapshotrestore" comes without any snapshot.
    const std::vector<std::string> expected{
        "loadbang_start", "loadbang_parameter", "loadbang_pattr", "P2 loadbang", "P1 loadbang",
        "loadbang_internal", "T2 loadbang", "T1 loadbang", "loadbang_loadbang", "A1 loadbang",
        "M1 loadbang", "L1 loadbang", "loadbang_end", "aftersnapshotrestore"};
    EXPECT_EQ(g_log, expected);
    object_detach_byptr(client, p);
    object_free(client);
    object_free(p);
}

TEST_F(Traversal, LoadbangRunsOncePerQueueServicePass)
{
    t_jpatcher *p = tree({box("tprobe T")});
    jpatcher_loadbang(p);
    // The message and the function share the same once-per-pass guard, so this second request is
    // not heard.
    object_method(p, s("loadbang"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"T loadbang"}));
    zovtest::runQueues();
    jpatcher_loadbang(p);
    EXPECT_EQ(g_log, (std::vector<std::string>{"T loadbang", "T loadbang"})) << "a later pass runs it again";
    object_free(p);
}

TEST_F(Traversal, SubpatchersLoadBeforeTheirHoldersWhetherQueuedOrWalked)
{
    const std::vector<std::string> items{box("tprobe top1"), sub("mid", boxes({box("tprobe mid1"), sub("inner", box("tprobe inner1")),
                                                                              box("tprobe mid2")})),
                                         box("tprobe top2")};
    // The top list runs top2, mid, top1 and mid's runs mid2, inner, mid1. Each subpatcher is
    // finished before its holder's own objects start: inner1, then mid2 and mid1, then top2 and
    // top1, although top2 stands before mid in the list.
    const std::vector<std::string> expected{"inner1 loadbang", "mid2 loadbang", "mid1 loadbang", "top2 loadbang",
                                            "top1 loadbang"};
    t_jpatcher *p = tree(items);
    loadbang_patcher(&p->ob);
    EXPECT_EQ(g_log, expected) << "by the tree walk";
    loadbang_patcher(&p->ob);
    EXPECT_EQ(g_log.size(), expected.size()) << "each patcher once per pass";
    object_free(p);

    // A fresh load queues each patcher as its construction ends: inner, mid, then top.
    g_log.clear();
    // Leaves only what the load below queues. That load calls patcherFromJson directly, because
    // tree() would throw away the queue this part is about.
    loadbang_clearqueue();
    p = zovtest::patcherFromJson(R"({"patcher": {"boxes": [)" + boxes(items) + "]}}");
    loadbang_dequeue();
    EXPECT_EQ(g_log, expected) << "by the queue";
    object_free(p);
}

TEST_F(Traversal, ClosebangReachesOnlyThisPatchersObjectsThatAnswerIt)
{
    t_jpatcher *p = tree({box("tprobe A"), box("tquiet Q"), sub("inner", box("tprobe I")), box("tprobe B")});
    jpatcher_closebang(p);
    EXPECT_EQ(g_log, (std::vector<std::string>{"B closebang bang", "A closebang bang"}));
    object_free(p);
}

TEST_F(Traversal, FreebangServesSubpatchersFirstAndOnlyOnce)
{
    t_jpatcher *p = tree({box("tprobe A"), sub("mid", boxes({box("tprobe M"), sub("inner", box("tprobe I"))})),
                          box("tprobe B")});
    jpatcher_freebang(p);
    const std::vector<std::string> expected{"I freebang", "M freebang", "B freebang", "A freebang"};
    EXPECT_EQ(g_log, expected);
    object_free(p);
    EXPECT_EQ(g_log, expected) << "teardown does not send it again";

    g_log.clear();
    p = tree({sub("inner", box("tprobe I")), box("tprobe B")});
    // No explicit freebang this time; freeing the patcher sends it while the probes still exist to
    // hear it.
    object_free(p);
    EXPECT_EQ(g_log, (std::vector<std::string>{"I freebang", "B freebang"})) << "teardown sends it first";
}

/* The tree of the traversal tests: top holding (head first) c, b (with its own file) and a
   (holding a1 and a2). */
struct Visit {
    // One traversal case: the flags to pass, the titles in the order the step must see them, and
    // the answer the walk must hand back through its result argument.
    long flags;
    const char *stopAt; // the patcher that answers 1, or null
    std::vector<std::string> visited;
    long result;
};

std::vector<std::string> g_visits;
// Set per case and read by visitStep, which gets no argument of its own. Null lets the walk run to
// its end.
const char *g_stopAt = nullptr;

long visitStep(t_jpatcher *x, void *)
{
    g_visits.push_back(x->title->s_name);
    return g_stopAt && x->title == s(g_stopAt) ? 1 : 0;
}

TEST_F(Traversal, TraversalFlagsDecideOrderSkippingAndStopping)
{
    t_jpatcher *p = tree({sub("a", boxes({sub("a1", ""), sub("a2", "")})), sub("b", ""), sub("c", "")});
    // Makes b count as a patcher with its own file, so the JPATCHER_TRAVERSE_NOFILES case passes
    // over it.
    subpatcher(p, "b")->vol = -3;
    // An answer of 1 ends a plain walk and becomes its result: stopping at "a" gives top, c, b, a
    // and 1. With the prune flag it only skips what lies below, so "a" drops a2 and a1 and the
    // result stays 0, while "b" has nothing below and the walk is complete. In post-order the top
    // comes last, and its answer of 1 isn't reported: the result is 0.
    const Visit cases[] = {
        {0, nullptr, {"top", "c", "b", "a", "a2", "a1"}, 0},
        {JPATCHER_TRAVERSE_POSTORDER, nullptr, {"c", "b", "a2", "a1", "a", "top"}, 0},
        {JPATCHER_TRAVERSE_NOFILES, nullptr, {"top", "c", "a", "a2", "a1"}, 0},
        {0, "top", {"top"}, 1},
        {0, "a", {"top", "c", "b", "a"}, 1},
        {JPATCHER_TRAVERSE_PRUNE, "a", {"top", "c", "b", "a"}, 0},
        {JPATCHER_TRAVERSE_PRUNE, "b", {"top", "c", "b", "a", "a2", "a1"}, 0},
        {0, "a2", {"top", "c", "b", "a", "a2"}, 1},
        {JPATCHER_TRAVERSE_POSTORDER, "a2", {"c", "b", "a2"}, 1},
        {JPATCHER_TRAVERSE_POSTORDER, "top", {"c", "b", "a2", "a1", "a", "top"}, 0},
    };
    for (const Visit &c : cases) {
        g_visits.clear();
        g_stopAt = c.stopAt;
        // A start value no walk answers with, so a result that was never written is noticed.
        long result = -1;
        // The return value is 0 even for a walk that was stopped; the step's answer comes back
        // through result alone.
        EXPECT_EQ(jpatcher_traverse_flags(p, zov::asMethod(&visitStep), nullptr, &result, c.flags), 0);
        EXPECT_EQ(g_visits, c.visited) << "flags " << c.flags << " stop at " << (c.stopAt ? c.stopAt : "none");
        EXPECT_EQ(result, c.result) << "flags " << c.flags << " stop at " << (c.stopAt ? c.stopAt : "none");
    }
    // Other tests use visitStep too and would stop at the last case's title.
    g_stopAt = nullptr;
    object_free(p);
}

TEST_F(Traversal, UniqueTraversalVisitsEachPatcherOncePerTable)
{
    t_jpatcher *p = tree({sub("a", sub("a1", "")), sub("b", "")});
    // Remembers the visited patchers across calls. The second walk from the top and the one
    // starting at "a" both find theirs already entered, so the count stays at 4.
    t_hashtab *seen = hashtab_new(0);
    long result = -1;
    g_visits.clear();
    jpatcher_traverseunique(p, zov::asMethod(&visitStep), nullptr, seen, &result);
    EXPECT_EQ(g_visits, (std::vector<std::string>{"top", "b", "a", "a1"}));
    EXPECT_EQ(result, 0);
    jpatcher_traverseunique(p, zov::asMethod(&visitStep), nullptr, seen, &result);
    jpatcher_traverseunique(subpatcher(p, "a"), zov::asMethod(&visitStep), nullptr, seen, &result);
    EXPECT_EQ(g_visits.size(), 4u) << "nothing a second time";
    // Frees the table but not the patchers it refers to, which go with p on the next line.
    hashtab_chuck(seen);
    object_free(p);
}

std::vector<std::string> g_iterated;
long iterateStep(void *, t_object *x)
{
    // Patchers are logged with their title, so that one can be told from another; anything else by
    // its class name, which for a box shows that the box was passed and not its object.
    if (jpatcher_is_patcher(x))
        g_iterated.push_back(std::string("patcher ") + reinterpret_cast<t_jpatcher *>(x)->title->s_name);
    else
        g_iterated.push_back(object_classname(x)->s_name);
    // Only a quiet object answers non-zero, so a tree without one is iterated to its end.
    return object_classname(x) == s("tquiet") ? 1 : 0;
}

TEST_F(Traversal, IterationFlagsChooseWhatIsCalledAndWhereItDescends)
{
    t_jpatcher *p = tree({box("tprobe A"), sub("inner", box("tprobe I")), plainBox()});
    struct Case {
        long flags;
        std::vector<std::string> called;
    } cases[] = {
        {0, {"juibogus", "patcher inner", "tprobe"}},
        {JPATCHER_ITERATE_SKIPPLAIN, {"patcher inner", "tprobe"}},
        {JPATCHER_ITERATE_BOXES, {"juibogus", "newobj", "newobj"}},
        {JPATCHER_ITERATE_DESCEND, {"juibogus", "patcher inner", "tprobe", "tprobe"}},
        {JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXES, {"juibogus", "newobj", "newobj", "newobj"}},
        {JPATCHER_ITERATE_SELF, {"patcher top", "juibogus", "patcher inner", "tprobe"}},
    };
    for (const Case &c : cases) {
        g_iterated.clear();
        // Starts as an impossible pointer, to show that a walk nobody stopped writes null here.
        t_object *stopped = reinterpret_cast<t_object *>(-1);
        EXPECT_EQ(jpatcher_iterate(p, zov::asMethod(&iterateStep), nullptr, c.flags, &stopped), nullptr);
        EXPECT_EQ(stopped, nullptr) << c.flags;
        EXPECT_EQ(g_iterated, c.called) << "flags " << c.flags;
    }
    // Only patchers of the "box" name space are entered with flag 8.
    jpatcher_setclassnamespace(subpatcher(p, "inner"), s("other"));
    g_iterated.clear();
    jpatcher_iterate(p, zov::asMethod(&iterateStep), nullptr,
                     JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXSPACE, nullptr);
    EXPECT_EQ(g_iterated, (std::vector<std::string>{"juibogus", "patcher inner", "tprobe"}));
    object_free(p);
}

TEST_F(Traversal, IterationStopsAtTheBoxWhoseCallAnswersNonZero)
{
    t_jpatcher *p = tree({box("tprobe A"), sub("inner", box("tquiet Q")), box("tprobe B")});
    g_iterated.clear();
    t_object *stopped = nullptr;
    jpatcher_iterate(p, zov::asMethod(&iterateStep), nullptr, JPATCHER_ITERATE_DESCEND, &stopped);
    // B, then the subpatcher, then Q inside it, which answers 1. A stands after the subpatcher in
    // the list and is never reached.
    EXPECT_EQ(g_iterated, (std::vector<std::string>{"tprobe", "patcher inner", "tquiet"}));
    ASSERT_NE(stopped, nullptr);
    // The stop is reported as the box in the starting patcher that leads to Q, not as Q's own box
    // a level further down.
    EXPECT_EQ(jbox_get_object(stopped), &subpatcher(p, "inner")->ob) << "the box that holds the stop";
    object_free(p);
}

TEST_F(Traversal, TreeWideFlagsReachEverySubpatcher)
{
    // Two levels deep, so a flag that reached only direct children would miss a1.
    t_jpatcher *p = tree({sub("a", sub("a1", ""))});
    t_jpatcher *a1 = subpatcher(subpatcher(p, "a"), "a1");
    object_method(p, s("noedit"));
    EXPECT_EQ(jpatcher_get_noedit(a1), 1);
    object_method(p, s("allowedit"), s("please"));
    EXPECT_EQ(jpatcher_get_noedit(a1), 0);

    EXPECT_EQ(jpatcher_getdirty(p), 0);
    // Adds the step to the innermost patcher's controller, while the dirty flag is read from the
    // top.
    zov::patcher::controllerAddStep(a1->controller);
    EXPECT_EQ(jpatcher_getdirty(p), 1) << "a changed subpatcher makes its tree dirty";

    // Both ends of the tree are marked by hand, and one clearing walk from the top must reset
    // them.
    a1->visited = 1;
    p->visited = 1;
    jpatcher_traverseclear(p);
    EXPECT_EQ(a1->visited, 0);
    EXPECT_EQ(p->visited, 0);
    object_free(p);
}

TEST_F(Traversal, UpwardAccessorsAndContainment)
{
    t_jpatcher *p = tree({sub("a", sub("a1", ""))});
    t_jpatcher *a = subpatcher(p, "a");
    t_jpatcher *a1 = subpatcher(a, "a1");
    // Each subpatcher's containing box, as the box's "imbed" makes it.
    a->box = a->holder;
    a1->box = a1->holder;
    // A value that isn't null, so the check below proves the message writes its answer.
    t_object *out = reinterpret_cast<t_object *>(-1);
    EXPECT_EQ(object_method(a1, s("getparent"), &out), nullptr);
    EXPECT_EQ(out, nullptr) << "the message never answers a parent";
    EXPECT_EQ(object_method(a1, s("getvnewobj"), &out), jpatcher_get_box(a1));
    EXPECT_EQ(jpatcher_getvnewobjparent(a1, &out), &a->ob);
    // The top patcher lies in no box.
    EXPECT_EQ(jpatcher_getvnewobj(p, &out), nullptr);
    // The object passed is itself a patcher, so the enumeration yields it once. The next call
    // answers null and ends it, and after both calls the index is 2.
    long index = 0;
    EXPECT_EQ(object_subpatcher(&a1->ob, &index, nullptr), a1);
    EXPECT_EQ(object_subpatcher(&a1->ob, &index, nullptr), nullptr);
    EXPECT_EQ(index, 2);

    EXPECT_EQ(jpatcher_containedwithin(a1, s("newobj"), 0), 1);
    EXPECT_EQ(jpatcher_containedwithin(a1, s("newobj"), 1), 1);
    EXPECT_EQ(jpatcher_containedwithin(a1, s("bpatcher"), 0), 0);
    EXPECT_EQ(jpatcher_containedwithin(p, s("newobj"), 0), 0);

    Listener *chain = newListener();
    jpatcher_setdspchain(a, &chain->ob);
    // The chain is set on a only: a1 finds it by looking upwards, while the top patcher, above a,
    // has none.
    EXPECT_EQ(jpatcher_getdspchain(a1, &out), &chain->ob) << "the nearest enclosing chain";
    EXPECT_EQ(jpatcher_getdspchain(p, &out), nullptr);
    // Taken off before the chain is freed, so that no patcher keeps a pointer to it.
    jpatcher_setdspchain(a, nullptr);
    object_free(chain);
    // Undoes the box pointers the test set by hand before the tree is freed.
    a->box = a1->box = nullptr;
    object_free(p);
}

TEST_F(Traversal, AtomArraysGrowOnlyWhenAsked)
{
    t_atom source[2];
    atom_setlong(source, 7);
    atom_setsym(source + 1, s("x"));
    t_atom *copy = nullptr;
    EXPECT_EQ(atom_copyargv(2, source, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(atom_getlong(copy), 7);
    EXPECT_EQ(atom_getsym(copy + 1), s("x"));
    // Two atoms without a source is an error, and copy keeps the array made before; the resizing
    // below still works on it. A count of zero succeeds even with null pointers.
    EXPECT_EQ(atom_copyargv(2, nullptr, &copy), -1);
    EXPECT_EQ(atom_copyargv(0, nullptr, nullptr), 0);

    // Holds the present size and is updated by each resize, so it has to match the array passed
    // with it.
    long count = 2;
    EXPECT_EQ(jpatcher_atomrealloc(5, &count, &copy), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(atom_getlong(copy), 7) << "a resize keeps the atoms";
    t_atom *kept = copy;
    EXPECT_EQ(jpatcher_atomrealloc(5, &count, &copy), 0);
    EXPECT_EQ(copy, kept) << "same count, same array";
    EXPECT_EQ(jpatcher_atomrealloc(0, &count, &copy), 0);
    EXPECT_EQ(count, 0);
    // The count is now 0 but the array is still allocated, so the caller has to free it, as the
    // last line does.
    EXPECT_EQ(copy, kept) << "zero neither frees nor changes";
    // Without a count the old size is unknown, so the call fails; copy remains valid for the free
    // below.
    EXPECT_EQ(jpatcher_atomrealloc(3, nullptr, &copy), -1);
    sysmem_freeptr(copy);
}

TEST_F(Traversal, WalksSurviveWhatTheirMessagesFree)
{
    struct Case {
        const char *name;
        std::vector<std::string> items;
        std::vector<std::string> heard;
        // Whether the top patcher outlives the walk. When it doesn't, p is already freed and must
        // not be used again.
        bool topSurvives;
    } cases[] = {
        {"a box frees itself", {box("tprobe A"), box("tprobe B freebox"), box("tprobe C")},
         {"C loadbang", "B loadbang", "A loadbang"}, true},
        {"a box frees the next one", {box("tprobe A"), box("tprobe B"), box("tprobe C freenext")},
         {"C loadbang", "A loadbang"}, true},
        {"a subpatcher frees itself", {box("tprobe A"), sub("s", boxes({box("tprobe S1"), box("tprobe S2 freepatcher")})),
                                       box("tprobe B")},
         {"S2 loadbang", "B loadbang", "A loadbang"}, true},
        {"a box frees the whole tree", {box("tprobe A"), sub("s", boxes({box("tprobe S1"), box("tprobe S2 freetop")}))},
         {"S2 loadbang"}, false},
        {"a box frees its own top patcher", {box("tprobe A"), box("tprobe B freepatcher"), box("tprobe C")},
         {"C loadbang", "B loadbang"}, false},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = tree(c.items);
        // Kept before the walk, because p may be gone after it. The lookup by id then tells
        // whether the patcher still exists without touching p.
        t_symbol *const id = p->patcherid;
        loadbang_patcher(&p->ob);
        std::vector<std::string> loadbangs;
        for (const std::string &line : g_log) {
            // Freeing a box or patcher also writes freebang lines to the log; only the loadbangs
            // are compared here.
            if (line.ends_with(" loadbang"))
                loadbangs.push_back(line);
        }
        EXPECT_EQ(loadbangs, c.heard) << c.name;
        EXPECT_EQ(zov::patcher::patcherForId(id) != nullptr, c.topSurvives) << c.name;
        if (c.topSurvives)
            object_free(p);
    }
}

TEST_F(Traversal, AQueuedPatcherFreedByItsOwnLoadbangLeavesTheDrainGoingOn)
{
    // Queued by their construction: first the doomed one, then a survivor.
    loadbang_clearqueue();
    // Made without tree(), which would drop the queued loadbangs. The probe's patcher has no
    // parent, so "freepatcher" frees the top patcher itself while the queue is being served.
    t_jpatcher *doomed = zovtest::patcherFromJson(R"({"patcher": {"boxes": [)" + box("tprobe D freepatcher") + "]}}");
    t_jpatcher *survivor = zovtest::patcherFromJson(R"({"patcher": {"boxes": [)" + box("tprobe S") + "]}}");
    ASSERT_NE(doomed, nullptr);
    g_log.clear();
    loadbang_dequeue();
    // The freebang of D comes from the teardown inside its own loadbang, so it is logged before S
    // is served.
    EXPECT_EQ(g_log, (std::vector<std::string>{"D loadbang", "D freebang", "S loadbang"}));
    // Only the survivor is left to free; the doomed patcher went during the drain.
    object_free(survivor);
}

} // namespace
