/* Patcher domains: graphs per patcher and domain, cords mirrored into the graph without
   cycles, cord order, the inlet and outlet arrays, and a domain's namespace. */
#include <random>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/domains.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

t_symbol *sig() { return gensym("bsig"); }

/* A domain object: "bdomain <inlets> <outlets>"; "bdomain0" makes a node without inputs. */
struct DomainObject {
    // Must come first, since the record is passed around as a t_object.
    t_object ob;
    // Its offset is given to the class at registration; object_obex_store needs it to keep "#P".
    t_object *obex;
    t_multinode *node;
    t_multigraph *graph;
    // Holds the inlets beyond the first and then a null: four inlets fill entries 0 to 2 and leave
    // null at 3. A single inlet needs no array, and the pointer is null.
    void **inlets;
    // Holds one entry for each outlet, counted from 0, and then a null; it is null when there are
    // no outlets.
    void **outlets;
    long slot;
    long nin, nout;
};

void *domainNew(t_symbol *cls, long argc, t_atom *argv)
{
    auto *x = static_cast<DomainObject *>(object_alloc(class_findbyname(gensym("box"), cls)));
    if (!x)
        return nullptr;
    x->nin = argc > 0 ? static_cast<long>(atom_getlong(argv)) : 1;
    x->nout = argc > 1 ? static_cast<long>(atom_getlong(argv + 1)) : 1;
    // The patcher being filled is read from "#P" and stored on the object before the node is made,
    // because the graph is chosen by patcher as well as by domain.
    object_obex_store(x, gensym("#P"), static_cast<t_object *>(gensym("#P")->s_thing));
    patcherdomain_makeinlets(&x->ob, x->nin, &x->inlets, &x->slot);
    patcherdomain_makeoutlets(&x->ob, x->nout, &x->outlets, nullptr);
    // This class still gets its inlets, but its node has no inputs. A cord can therefore reach an
    // inlet that has no counterpart in the graph.
    const bool noInputs = cls == gensym("bdomain0");
    x->node = patcherdomain_node_new(&x->ob, sig(), noInputs ? 0 : x->nin, x->nout, &x->graph);
    return x;
}

void domainFree(DomainObject *x)
{
    // Taking the node out also ends the graph when it was the last one, so the object must not use
    // its graph pointer after this.
    patcherdomain_node_free(&x->ob, sig(), x->node);
    patcherdomain_freeinlets(&x->ob, x->inlets);
    patcherdomain_freeoutlets(&x->ob, x->outlets);
}

t_symbol *getDomain(DomainObject *, long, long) { return sig(); }
// One node serves the whole object, so the inlet or outlet asked about does not matter. Another
// domain gets null, here and from the graph getter.
t_multinode *getNode(DomainObject *x, t_symbol *domain, long, long) { return domain == sig() ? x->node : nullptr; }
t_multigraph *getGraph(DomainObject *x, t_symbol *domain) { return domain == sig() ? x->graph : nullptr; }

void registerDomainClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *name : {"bdomain", "bdomain0"}) {
        t_class *c = class_new(name, zov::asMethod(&domainNew), zov::asMethod(&domainFree), sizeof(DomainObject),
                               nullptr, ATOM_VARLIST, 0);
        class_obexoffset_set(c, offsetof(DomainObject, obex));
        class_addmethod(c, zov::asMethod(&getDomain), "patcherdomain_getdomain", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&getNode), "patcherdomain_getmultinode", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&getGraph), "patcherdomain_getmultigraph", ATOM_NOTCALLABLE, 0);
        // The stock handlers are installed as they are, so cords made through the patcher run the
        // same two functions that the tests also call directly.
        class_addmethod(c, zov::asMethod(&patcherdomain_simple_connectionaccept), "connectionaccept", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&patcherdomain_simple_patchlineupdate), "patchlineupdate", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
    }
}

// The position is part of the test data, because cords are sorted by where their destinations lie.
// Id and text are put in unescaped.
std::string at(const std::string &id, const std::string &text, int x, int y)
{
    return R"({"box": {"zovclass": "newobj", "id": ")" + id + R"(", "patching_rect": [)" + std::to_string(x) + ", " +
           std::to_string(y) + R"(, 60, 22], "text": ")" + text + "\"}}";
}

class Domains : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerDomainClasses();
        registerServiceProbes();
    }
    static DomainObject *obj(t_jpatcher *p, const char *id) { return reinterpret_cast<DomainObject *>(objectWithId(p, id)); }
    static t_zov_err connect(t_jpatcher *p, const char *a, long outlet, const char *b, long inlet)
    {
        return jpatcher_connectobj(p, jpatcher_getboxfromid(p, gensym(a)), outlet, jpatcher_getboxfromid(p, gensym(b)),
                                   inlet, 0, 0, 0);
    }
    // Gives -1 for an object without a node, so that it cannot pass for a node without edges.
    static long edges(DomainObject *x) { return x->node ? x->node->numoutgoing : -1; }
};

TEST_F(Domains, EachPatcherHasOneGraphPerDomainFreedWithItsLastNode)
{
    t_jpatcher *p1 = patcherFromJson(patcherJson(at("a", "bdomain 1 1", 0, 0) + "," + at("b", "bdomain 1 1", 0, 50)));
    t_jpatcher *p2 = patcherFromJson(patcherJson(at("a", "bdomain 1 1", 0, 0)));
    ASSERT_TRUE(p1 && p2);
    t_multigraph *g1 = patcherdomain_graph(&obj(p1, "a")->ob, sig());
    ASSERT_NE(g1, nullptr);
    EXPECT_EQ(patcherdomain_graph(&obj(p1, "b")->ob, sig()), g1);
    EXPECT_EQ(obj(p1, "a")->graph, g1);
    EXPECT_NE(patcherdomain_graph(&obj(p2, "a")->ob, sig()), g1);
    EXPECT_EQ(patcherdomain_graph(&obj(p1, "a")->ob, gensym("otherdomain")), nullptr);
    EXPECT_EQ(linklist_getsize(g1->nodes), 2);

    object_free(jpatcher_getboxfromid(p1, gensym("a")));
    EXPECT_EQ(patcherdomain_graph(&obj(p1, "b")->ob, sig()), g1);
    t_object *b = &obj(p1, "b")->ob;
    object_free(jpatcher_getboxfromid(p1, gensym("b")));
    (void)b;
    // Both domain objects are gone by now, so a plain box object tied to the same patcher asks in
    // their place. Null shows that the graph went with its last node.
    t_object *probe = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("bquiet"), 0, nullptr));
    object_obex_store(probe, gensym("#P"), &p1->ob);
    EXPECT_EQ(patcherdomain_graph(probe, sig()), nullptr);
    object_free(probe);
    object_free(p1);
    object_free(p2);
}

TEST_F(Domains, CordsAreMirroredAndCyclesRefused)
{
    t_jpatcher *p = patcherFromJson(patcherJson(at("a", "bdomain 1 1", 0, 0) + "," + at("b", "bdomain 1 1", 0, 50) +
                                                "," + at("z", "bdomain0 1 1", 0, 100)));
    ASSERT_NE(p, nullptr);
    DomainObject *a = obj(p, "a"), *b = obj(p, "b");
    // This only asks whether the cord would be accepted; the graph gains its edge from the
    // connection made next.
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&a->ob, &b->ob, 0, 0), 1);
    EXPECT_EQ(connect(p, "a", 0, "b", 0), ZOV_ERR_NONE);
    EXPECT_EQ(edges(a), 1);
    // b -> a would close a cycle: the acceptance handler refuses the cord.
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&b->ob, &a->ob, 0, 0), 0);
    // Made by code anyway, the update handler reports it and the graph keeps no edge.
    EXPECT_EQ(connect(p, "b", 0, "a", 0), ZOV_ERR_NONE);
    EXPECT_EQ(edges(b), 0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"infinite loop connecting outlet 0 to (bdomain) inlet 0"});
    // Emptied so that the next console check sees only the message it is about.
    zov::ConsoleSink::instance().clear();
    EXPECT_NE(patcherdomain_simple_patchlineupdate(&b->ob, nullptr, 1, &b->ob, 0, &a->ob, 0), 0);
    // The destination's call does nothing.
    EXPECT_EQ(patcherdomain_simple_patchlineupdate(&a->ob, nullptr, 1, &b->ob, 0, &a->ob, 0), 0);
    zov::ConsoleSink::instance().clear();
    DomainObject *z = obj(p, "z");
    // The node of z has no inputs, so the handler answers -1 and posts that the inlet is ignored,
    // unlike the loop above, which is reported as an error of its own.
    EXPECT_EQ(patcherdomain_simple_patchlineupdate(&a->ob, nullptr, 1, &a->ob, 0, &z->ob, 0), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"bdomain0 inlet 0 ignored"});
    // Removing the cord disconnects the edge.
    t_atom atoms[4] = {zov::objectAtom(jpatcher_getboxfromid(p, gensym("a"))), zov::longAtom(0),
                       zov::objectAtom(jpatcher_getboxfromid(p, gensym("b"))), zov::longAtom(0)};
    jpatcher_disconnect(p, gensym("disconnect"), 4, atoms);
    EXPECT_EQ(edges(a), 0);
    object_free(p);
}

TEST_F(Domains, CordsOfAnOutletRunRightToLeftThenBottomToTop)
{
    t_jpatcher *p = patcherFromJson(patcherJson(at("s", "bdomain 1 1", 100, 0) + "," + at("l", "bdomain 1 1", 0, 100) +
                                                "," + at("r", "bdomain 1 1", 300, 100) + "," +
                                                at("m", "bdomain 1 1", 150, 200)));
    ASSERT_NE(p, nullptr);
    // The cords are made in the order l, m, r, yet the expected order follows the positions: r at
    // x 300, m at 150, l at 0, which reads "rml".
    for (const char *to : {"l", "m", "r"})
        ASSERT_EQ(connect(p, "s", 0, to, 0), ZOV_ERR_NONE);
    auto order = [&] {
        // Reads the order from the graph's edges, not from the patcher's cords. The data of each
        // destination node is the domain object, which leads to its box and so to the id.
        std::string ids;
        t_linklist *list = zov::tasks::outputList(obj(p, "s")->node, 0);
        for (t_atom_long i = 0; i < linklist_getsize(list); ++i) {
            auto *e = static_cast<t_multiedge *>(linklist_getindex(list, i));
            ids += jbox_get_id(jpatcher_getjboxfromobj(p, static_cast<t_object *>(e->dst->data)))->s_name;
        }
        return ids;
    };
    EXPECT_EQ(order(), "rml");
    // Moving a destination refreshes its cords, which tells the source's domain to re-sort;
    // an order change sent again keeps the order.
    t_object *l = jpatcher_getboxfromid(p, gensym("l"));
    // Moves l from x 0 to 500, past r at 300, so it goes from last place to first.
    t_rect moved{500, 100, 60, 22};
    jbox_set_patching_rect(l, &moved);
    EXPECT_EQ(order(), "lrm");
    t_object *line = nullptr;
    // Each destination has a single cord here, so the one that ends at l is the one wanted.
    for (t_atom_long i = 0; i < linklist_getsize(p->lines); ++i) {
        auto *cand = static_cast<t_object *>(linklist_getindex(p->lines, i));
        if (jpatchline_get_box2(cand) == l)
            line = cand;
    }
    ASSERT_NE(line, nullptr);
    DomainObject *s = obj(p, "s");
    patcherdomain_simple_patchlineupdate(&s->ob, line, 2, &s->ob, 0, &obj(p, "l")->ob, 0);
    EXPECT_EQ(order(), "lrm");
    object_free(p);
}

TEST_F(Domains, InletAndOutletArraysGrowAndShrink)
{
    t_jpatcher *p = patcherFromJson(patcherJson(at("a", "bdomain 4 3", 0, 0) + "," + at("b", "bdomain 1 1", 0, 100)));
    ASSERT_NE(p, nullptr);
    DomainObject *a = obj(p, "a");
    ASSERT_NE(a->inlets, nullptr);
    void *first = a->inlets[0];
    EXPECT_EQ(a->inlets[3], nullptr);
    // The last argument is the old count. Going from four inlets to two leaves one entry and the
    // closing null, and the entry kept is the same inlet as before.
    patcherdomain_inlets_resize(&a->ob, 2, &a->inlets, 4);
    EXPECT_EQ(a->inlets[0], first);
    EXPECT_EQ(a->inlets[1], nullptr);
    DomainObject *b = obj(p, "b");
    EXPECT_EQ(b->inlets, nullptr);
    // With one inlet there was no array, so growing to three creates it with two entries and a
    // null. Going back to one drops it again.
    patcherdomain_inlets_resize(&b->ob, 3, &b->inlets, 1);
    ASSERT_NE(b->inlets, nullptr);
    EXPECT_NE(b->inlets[0], nullptr);
    EXPECT_NE(b->inlets[1], nullptr);
    EXPECT_EQ(b->inlets[2], nullptr);
    patcherdomain_inlets_resize(&b->ob, 1, &b->inlets, 3);
    EXPECT_EQ(b->inlets, nullptr);

    // Uses the third outlet, so a cord is attached to an outlet that the next resize takes away.
    ASSERT_EQ(connect(p, "a", 2, "b", 0), ZOV_ERR_NONE);
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    patcherdomain_outlets_resize(&a->ob, 0, &a->outlets, 3, nullptr);
    EXPECT_EQ(a->outlets, nullptr);
    EXPECT_EQ(outlet_nth(&a->ob, 0), nullptr);
    patcherdomain_outlets_resize(&a->ob, 2, &a->outlets, 0, "signal");
    ASSERT_NE(a->outlets, nullptr);
    EXPECT_EQ(a->outlets[0], outlet_nth(&a->ob, 0));
    EXPECT_EQ(a->outlets[2], nullptr);
    EXPECT_EQ(patcherdomain_freeinlets(&a->ob, nullptr), 0);
    EXPECT_EQ(patcherdomain_freeoutlets(&a->ob, nullptr), 0);
    object_free(p);
}

TEST_F(Domains, TooManyInletsMakeNoNode)
{
    t_jpatcher *p = newPatcher();
    t_object *x = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("bquiet"), 0, nullptr));
    object_obex_store(x, gensym("#P"), &p->ob);
    // A value that is not null shows that the refused call itself clears the graph pointer.
    t_multigraph *g = reinterpret_cast<t_multigraph *>(1);
    EXPECT_EQ(patcherdomain_node_new(x, sig(), PATCHERDOMAIN_MAX_IO + 1, 1, &g), nullptr);
    EXPECT_EQ(g, nullptr);
    // Negative counts are accepted and treated as zero, unlike a count above the maximum. This
    // object's class knows nothing of domains, so the test has to free the node itself before the
    // object.
    t_multinode *n = patcherdomain_node_new(x, sig(), -3, -1, &g);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->numinputs, 0);
    EXPECT_EQ(patcherdomain_node_free(x, sig(), n), 0);
    object_free(x);
    object_free(p);
}

TEST_F(Domains, NamespaceIsPreparedOnce)
{
    t_symbol *ns = gensym("bdomainspace");
    t_class *first = patcherdomain_namespace_init(ns, nullptr);
    ASSERT_NE(first, nullptr);
    // Compares two lookups instead of expecting the class, so the check holds whether or not
    // "comment" is registered under "box" in this program.
    EXPECT_EQ(class_findbyname(ns, gensym("comment")) != nullptr,
              class_findbyname(gensym("box"), gensym("comment")) != nullptr);
    EXPECT_EQ(patcherdomain_namespace_init(ns, nullptr), first);
    auto creator = [](t_symbol *, t_symbol *, long, t_atom *) -> void * { return nullptr; };
    // A creator given on a later call still takes effect, although the namespace was prepared
    // without one.
    patcherdomain_namespace_init(ns, creator);
    EXPECT_NE(object_findregistered(gensym("jpatcher_classfactory"), ns), nullptr);
}

TEST_F(Domains, RandomEditsLeaveNothingBehind)
{
    // A fixed seed draws the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(66);
    for (int round = 0; round < 20; ++round) {
        std::string boxes;
        // Spreads the boxes over six columns and three rows: n4 lands at (280, 60).
        for (int i = 0; i < 6; ++i)
            boxes += std::string(i ? "," : "") + at("n" + std::to_string(i), "bdomain 2 2", i * 70, (i % 3) * 60);
        t_jpatcher *p = patcherFromJson(patcherJson(boxes));
        ASSERT_NE(p, nullptr);
        for (int step = 0; step < 60; ++step) {
            // Both names may be the same, so connecting a box to itself is tried too. The boxes
            // are looked up anew in each step, because an earlier one may have freed them.
            const std::string a = "n" + std::to_string(random() % 6), b = "n" + std::to_string(random() % 6);
            t_object *boxA = jpatcher_getboxfromid(p, gensym(a.c_str()));
            t_object *boxB = jpatcher_getboxfromid(p, gensym(b.c_str()));
            // Two draws in five connect, and one each disconnects, resizes or may delete. A
            // deletion needs a further one in four, so it comes up about once in twenty steps, or
            // three times in a round of sixty, less the draws that name a box already gone.
            switch (random() % 5) {
            case 0:
            case 1:
                if (boxA && boxB)
                    connect(p, a.c_str(), random() % 2, b.c_str(), random() % 2);
                break;
            case 2:
                if (boxA && boxB) {
                    t_atom atoms[4] = {zov::objectAtom(boxA), zov::longAtom(random() % 2), zov::objectAtom(boxB),
                                       zov::longAtom(random() % 2)};
                    jpatcher_disconnect(p, gensym("disconnect"), 4, atoms);
                }
                break;
            case 3:
                if (DomainObject *o = boxA ? obj(p, a.c_str()) : nullptr) {
                    // As a domain object does: the box hears of the change around it.
                    const long count = 1 + static_cast<long>(random() % 4);
                    auto *box = reinterpret_cast<t_jbox *>(boxA);
                    jbox_dynlet_begin(box);
                    patcherdomain_inlets_resize(&o->ob, count, &o->inlets, o->nin);
                    jbox_dynlet_end(box);
                    // Kept up to date because the next resize passes it as the old count.
                    o->nin = count;
                }
                break;
            default:
                if (boxA && random() % 4 == 0)
                    object_free(boxA);
                break;
            }
        }
        // The graph holds one node per box left (the sanitizer builds check the rest).
        const long left = static_cast<long>(linklist_getsize(p->boxes));
        // The graph can only be reached through an object in it, so the first surviving box is
        // used. When none is left the node count is taken as 0, which matches the number of boxes.
        DomainObject *any = nullptr;
        for (int i = 0; i < 6 && !any; ++i)
            any = obj(p, ("n" + std::to_string(i)).c_str());
        t_multigraph *g = any ? patcherdomain_graph(&any->ob, sig()) : nullptr;
        EXPECT_EQ(g ? static_cast<long>(linklist_getsize(g->nodes)) : 0, left);
        object_free(p);
    }
}

} // namespace
