/* The Parameters window object without a display: built once per hub from text with the
   hub's parameters as rows, its title kept whole whatever the patcher's name, closed and freed
   with its patcher or its hub, and its commands and embedding state following the owner. */
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "paramwindowtest.h"
#include "parameters/parameters.h"
#include "patcher/patcher.h"
#include "toolkit/dataview/dataview.h"
#include "zov/commands.h"

namespace zovtest {
namespace {

class HubWindow : public ParamWindowTest {
protected:
    // The vector starts filled with -1, so an element the attribute does not write stays -1 and
    // makes the comparison with the expected numbers fail instead of passing by chance.
    static std::vector<double> doubles(t_object *o, const char *attr, long n)
    {
        std::vector<double> v(static_cast<size_t>(n), -1);
        object_attr_getdouble_array(o, gensym(attr), n, v.data());
        return v;
    }
};

TEST_F(HubWindow, ShowingBuildsOneWindowWithTheHubsParameters)
{
    // The orders run against the load order: gain is loaded first but has order 2, mode second
    // with order 1. The expected rows, mode then gain, therefore cannot come from the order of the
    // boxes.
    t_jpatcher *p = load({{"gain", "\"parameter_order\": 2"}, {"mode", "\"parameter_order\": 1"}});
    ASSERT_NE(p, nullptr);
    t_param_hub_window *w = show(p);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->patcher, nullptr);
    ASSERT_NE(w->viewer, nullptr);
    EXPECT_EQ(w->owner, reinterpret_cast<t_object *>(p));
    EXPECT_EQ(doubles(w->patcher, "defrect", 4), (std::vector<double>{50, 100, 1050, 300}));
    EXPECT_EQ(object_attr_getlong(w->patcher, gensym("locked")), 1);
    EXPECT_EQ(rows(w->viewer->dv), (std::vector<t_param_object *>{paramOf(p, "mode"), paramOf(p, "gain")}))
        << "rows in the hub's list order";
    t_object *mapping = jdataview_getnamedcolumn(w->viewer->dv, gensym("parameter_mapping_index"));
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(jcolumn_getvisible(mapping), 0) << "no host device: no automapping column";
    EXPECT_EQ(jdataview_getnumcolumns(w->viewer->dv), 22);
    // The hub hands back the same window pointer, and the row count below stays at 2, so a second
    // "show_window" neither builds another window nor fills the table twice.
    EXPECT_EQ(show(p), w) << "shown again, the same window";
    EXPECT_EQ(rows(w->viewer->dv).size(), 2u);
}

TEST_F(HubWindow, ThePatchersNameStaysInTheTitle)
{
    std::vector<double> plainColour;
    // Each name after the first would change the window if it were pasted into the window's text
    // as it stands: the second adds an attribute, the third first closes a quotation mark of its
    // own, and the fourth brings a backslash and tries to turn "noedit" off. "plain" has to stay
    // first, because its window gives the colour the others are compared with.
    for (const char *name : {"plain", "a @bgcolor 0 0 0 1", "x\" @bgcolor 0 0 0 1 \"y", "back\\slash @noedit 0"}) {
        t_jpatcher *p = load({{"gain", ""}});
        t_atom a = zov::symbolAtom(gensym(name));
        jpatcher_setname_fromtext(p, nullptr, 1, &a);
        ASSERT_STREQ(jpatcher_get_name(p)->s_name, name);
        t_param_hub_window *w = show(p);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->patcher, nullptr);
        EXPECT_EQ(std::string(object_attr_getsym(w->patcher, gensym("title"))->s_name),
                  std::string("Parameter Objects in ") + name);
        // Only the first pass finds the vector empty and fills it; the later passes compare their
        // window with that colour, so the test does not depend on what the default colour is.
        if (plainColour.empty())
            plainColour = doubles(w->patcher, "bgcolor", 4);
        EXPECT_EQ(doubles(w->patcher, "bgcolor", 4), plainColour) << name;
        EXPECT_EQ(object_attr_getlong(w->patcher, gensym("noedit")), 1) << name;
    }
    // 400 characters of name alone exceed the bound, so this title can only pass by being
    // shortened to 256 or fewer.
    const std::string title = zov::paramwindows::windowTitle(gensym(std::string(400, 'n').c_str()));
    EXPECT_LE(title.size(), 256u);
}

TEST_F(HubWindow, ClosingTheWindowOrFreeingTheHubLeavesNothingBehind)
{
    t_jpatcher *p = load({{"gain", ""}});
    t_param_hub_window *w = show(p);
    ASSERT_NE(w, nullptr);
    // The pointer is copied out now because w itself is gone after the next call. Afterwards both
    // are only looked up by address among the live objects, never read through.
    t_param_hub_windata *viewer = w->viewer;
    object_free(w->patcher); /* the window closes */
    EXPECT_FALSE(zov::live_object_contains(w));
    EXPECT_FALSE(zov::live_object_contains(viewer));
    EXPECT_EQ(zov::parameters::hubWindow(hubOf(p)), nullptr);
    /* The table is gone; the hub's notifications reach nobody. */
    t_atom order = zov::longAtom(7);
    object_attr_setvalueof(paramOf(p, "gain"), gensym("parameter_order"), 1, &order);
    t_param_hub_window *again = show(p);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rows(again->viewer->dv).size(), 1u);
    t_object *patcher = again->patcher;
    // The list is emptied before the patcher is freed by hand; otherwise TearDown would free it a
    // second time.
    loaded_.clear();
    object_free(p); /* the hub goes, with its window and the window's patcher */
    EXPECT_FALSE(zov::live_object_contains(again));
    EXPECT_FALSE(zov::live_object_contains(patcher));
    runQueues();
}

// The object header comes first because the memory from object_alloc is used both as a t_object
// and as a Heard.
struct Heard {
    t_object ob;
    long updates;
};
t_class *g_heardClass = nullptr;

// Notifications with another message are let through uncounted, so the count below speaks for the
// embedding state alone.
t_zov_err heardNotify(Heard *x, t_symbol *, t_symbol *msg, void *, void *)
{
    if (msg == gensym("updateembedsnapshotstate"))
        ++x->updates;
    return ZOV_ERR_NONE;
}

TEST_F(HubWindow, CommandsAndEmbeddingFollowTheOwner)
{
    // The class outlives the test in a global, so a repeated run in the same process must not
    // register it again.
    if (!g_heardClass) {
        g_heardClass = class_new("paramwindowheard", nullptr, nullptr, sizeof(Heard), nullptr, 0);
        class_addmethod(g_heardClass, zov::asMethod(&heardNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_heardClass);
    }
    t_jpatcher *p = load({{"gain", ""}});
    t_param_hub_window *w = show(p);
    ASSERT_NE(w, nullptr);
    for (const char *command : {"snapshotpatcher", "backtodefault", "embedsnapshotenabler"})
        EXPECT_EQ(object_commandenabled(&w->ob, gensym(command)), 1) << command;
    long handled = 0;
    // Two results come back from one call: the return value, which travels as a pointer and is
    // cast to long, and the flag written through the last argument.
    EXPECT_EQ(reinterpret_cast<long>(object_method(w, gensym("updatecommand"), gensym("snapshotpatcher"), &handled)), 1);
    EXPECT_EQ(handled, 1);

    auto *heard = static_cast<Heard *>(object_alloc(g_heardClass));
    heard->updates = 0;
    // Attaching makes heard a client of the window, which is what brings the window's
    // notifications to heardNotify.
    object_attach_byptr_register(heard, w, gensym("nobox"));
    object_method(w, gensym("setembedsnapshotstate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(object_attr_getlong(p, gensym("embedsnapshot")), 1);
    EXPECT_EQ(reinterpret_cast<long>(object_method(w, gensym("getembedsnapshotstate"))), 1);
    // This time the change is made on the patcher and not through the window, yet the window must
    // report 0 and tell its clients. With the setting to 1 above, that makes the two updates
    // expected.
    object_attr_setlong(p, gensym("embedsnapshot"), 0);
    EXPECT_EQ(reinterpret_cast<long>(object_method(w, gensym("getembedsnapshotstate"))), 0);
    EXPECT_GE(heard->updates, 2) << "each change of the owner's embedding tells the toolbar";
    // Detached before it is freed, so the window does not keep a client that no longer exists.
    object_detach_byptr(heard, w);
    object_free(heard);

    /* A window whose owner does not hold its own hub acts on nothing. */
    t_object *owner = w->owner;
    // Clearing the owner by hand makes the mismatch. The snapshot commands turn off while
    // "embedsnapshotenabler" stays enabled, so enabled does not mean that the command has an
    // effect: the call below leaves the patcher's attribute at the 0 set earlier.
    w->owner = nullptr;
    EXPECT_EQ(object_commandenabled(&w->ob, gensym("snapshotpatcher")), 0);
    EXPECT_EQ(object_commandenabled(&w->ob, gensym("restorepatchersnapshot")), 0);
    EXPECT_EQ(object_commandenabled(&w->ob, gensym("embedsnapshotenabler")), 1);
    object_method(w, gensym("setembedsnapshotstate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(object_attr_getlong(owner, gensym("embedsnapshot")), 0);
    // The owner is put back before TearDown frees the patcher, so the window is taken down in the
    // state it was built in.
    w->owner = owner;
}

} // namespace
} // namespace zovtest
