/* Drops on a box: the actions it offers for colours, attributes and messages (unlocked) and
   nothing of its own when locked; its highlight between entering and leaving; a colour action
   carried out through the drop edits. */
#include "boxtest.h"

#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "patcher/dragobject.h"
#include "toolkit/dragitems.h"
#include "toolkit/dragobject.h"
#include "zov/appservices.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/classes.h"
#include "zov/objects.h"
#include "zov/patcher.h"

using namespace zovtest;

namespace {

/* A dragged attribute or message: its role and name. */
struct Named {
    // The header has to be the first member: object_alloc's result is cast to Named, and the same
    // address is passed on as a t_object.
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
};
// Answers the "getname" message. The role can be read as an attribute, but the name is reached
// through this method.
t_symbol *namedName(Named *x) { return x->name; }
t_class *g_named = nullptr;

// Edits seen by the setBoxAttr hook, one string per call. The hook captures nothing, so it writes
// to this global. The vector outlives a test, so the colour test clears it first.
std::vector<std::string> g_edits;

class BoxDrops : public BoxTest {
protected:
    // The class is registered once per process; the check on g_named keeps a repeated suite setup
    // from registering it twice.
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        if (!g_named) {
            t_class *c = class_new("boxdropnamed", nullptr, nullptr, sizeof(Named), nullptr, 0, 0);
            // The attribute is bound to the struct's field by offset, so namedDrag can set the
            // role by assigning to x->dragrole.
            class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(Named, dragrole)));
            class_addmethod(c, zov::asMethod(&namedName), "getname", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            g_named = c;
        }
    }
    // Owned objects are freed before the base fixture is torn down. The drop edits are
    // process-wide, so they are emptied here; otherwise the colour test's hook would stay
    // installed for later tests.
    void TearDown() override
    {
        for (t_object *o : owned)
            object_free(o);
        zov::patcher::setDropEdits({});
        BoxTest::TearDown();
    }
    // Makes a drag with one source per name, all with the same role. The fixture frees the
    // sources, so the drag must not be used after TearDown.
    t_jdrag *namedDrag(const char *role, std::vector<const char *> names)
    {
        t_jdrag *d = jdrag_new();
        for (const char *n : names) {
            auto *x = static_cast<Named *>(object_alloc(g_named));
            x->dragrole = gensym(role);
            x->name = gensym(n);
            owned.push_back(&x->ob);
            jdrag_addsource(&d->ob, x, nullptr);
        }
        return d;
    }
    // Asks the box what it accepts and returns its offers as "message: description". Old actions
    // are cleared first, so one drag can be put to several views in turn. The box's answer must
    // agree with the list: 1 with offers, 0 without.
    std::vector<std::string> offered(t_jbox *b, t_jdrag *d, t_object *view)
    {
        jdrag_clearactions(&d->ob);
        const long answer = reinterpret_cast<t_ptr_int>(object_method(b, gensym("acceptsdrag"), d, view));
        std::vector<std::string> out;
        for (long i = 0; i < jdrag_actioncount(&d->ob); ++i) {
            t_dropaction *a = zov::toolkit::dragAction(&d->ob, i);
            out.push_back(std::string(a->message->s_name) + ": " + a->description);
        }
        EXPECT_EQ(answer, out.empty() ? 0 : 1);
        return out;
    }
    /* A view freed with the fixture. */
    t_object *keptView(long locked, long presentation)
    {
        t_object *v = view(locked, presentation);
        owned.push_back(v);
        return v;
    }
    // Freed in TearDown, so a test must not free what it puts here. Boxes are not added.
    std::vector<t_object *> owned;
};

TEST_F(BoxDrops, AColourOffersTheBoxsColoursWithTheNamedOneFirst)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *unlocked = keptView(0, 0);
    struct Row {
        const char *label;
        char forcemenu;
    } rows[] = {{"color", 0}, {"bgcolor", 1}, {"", 1}};
    for (const Row &r : rows) {
        t_jdrag *d = jdrag_fromstring(jdrag_color_tostring(gensym(r.label), 0, 0, 1, 1));
        // Reset so that the value compared below comes from the box's answer: it stays 0 for
        // "color" and becomes 1 for "bgcolor".
        d->forcemenu = 0;
        const std::vector<std::string> got = offered(b, d, unlocked);
        ASSERT_FALSE(got.empty()) << r.label;
        EXPECT_EQ(got[0], "drag_applycolor: Set Color") << r.label;
        EXPECT_EQ(d->forcemenu, r.forcemenu) << r.label;
    }
    t_jdrag *d = jdrag_fromstring(jdrag_color_tostring(gensym("color"), 0, 0, 1, 1));
    EXPECT_TRUE(offered(b, d, keptView(1, 0)).empty()) << "a locked box takes what its object takes: nothing here";

    g_edits.clear();
    zov::patcher::DropEdits e;
    // Writes the attribute name and then its values. std::to_string prints six decimals, so a 1 is
    // recorded as "1.000000".
    e.setBoxAttr = [](t_object *, t_symbol *attr, long argc, t_atom *argv) {
        std::string s = attr->s_name;
        for (long i = 0; i < argc; ++i)
            s += " " + std::to_string(atom_getfloat(argv + i));
        g_edits.push_back(s);
    };
    zov::patcher::setDropEdits(e);
    // The locked query left this drag without actions, so the box is asked again through the
    // unlocked view before the drop is processed.
    offered(b, d, unlocked);
    jdrag_process_drop(&d->ob, &b->b_ob, unlocked, nullptr, nullptr, 0, 0);
    EXPECT_EQ(g_edits, (std::vector<std::string>{"color 0.000000 0.000000 1.000000 1.000000"}));
}

TEST_F(BoxDrops, AttributesAndMessagesConnectAMessageBoxWhenTheBoxHasThem)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_object *v = keptView(0, 0);
    // The drag's names are judged together: "color" and "varname" earn the action, while "color"
    // with "nosuchthing" earns none, so one unknown name withdraws the offer for the whole drag.
    struct Row {
        const char *role;
        std::vector<const char *> names;
        std::string action;
    } rows[] = {
        {"attribute", {"color", "varname"}, "drag_attr_connectmessage: Connect a message box to this object"},
        {"message", {"int"}, "drag_connectmessage: Connect a message box to this object"},
        {"attribute", {"color", "nosuchthing"}, ""},
    };
    for (const Row &r : rows) {
        const std::vector<std::string> got = offered(b, namedDrag(r.role, r.names), v);
        EXPECT_EQ(got, r.action.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.action})
            << r.names.back();
    }
}

TEST_F(BoxDrops, TheBoxIsHighlightedWhileADragIsOverIt)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    t_jdrag *d = jdrag_new();
    object_method(b, gensym("dragenter"), d, nullptr);
    EXPECT_EQ(b->b_draghighlight, 1);
    object_method(b, gensym("dragexit"), d, nullptr);
    EXPECT_EQ(b->b_draghighlight, 0);
    // Entering again raises the highlight. Without it the flag would still be 0 from dragexit, and
    // the check after the drop would prove nothing.
    object_method(b, gensym("dragenter"), d, nullptr);
    object_method(b, gensym("dragdrop"), d, keptView(0, 0), nullptr, nullptr, nullptr);
    EXPECT_EQ(b->b_draghighlight, 0) << "a drop ends it too";
    EXPECT_EQ(b->b_dragview, nullptr);
}

} // namespace

namespace {

// Stands in for the object's own answer to an unlocked drag. The action it adds sends "drag_go" to
// the box itself, which goAway handles.
long offerToGo(t_object *target, t_object *drag, t_object *)
{
    jdrag_add(drag, target, gensym("drag_go"), "Go", nullptr);
    return 1;
}

// Deletes the box through its patcher while the box's "dragdrop" call is still running, so that
// call returns into code whose box is gone.
void goAway(t_object *box, t_object *, long, t_object *, t_symbol *)
{
    jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(jbox_get_patcher(box)), box);
}

TEST_F(BoxDrops, ABoxFreedByItsOwnDropActionIsNotTouchedAfter)
{
    t_jbox *b = makeAt(kPlainBox, 10, 10);
    // Both handlers are added to this one object, not its class, so boxes in other tests keep
    // their usual behaviour.
    ASSERT_EQ(object_addmethod(&b->b_ob, zov::asMethod(&offerToGo), "acceptsdrag_unlocked", ATOM_NOTCALLABLE, 0), 0);
    ASSERT_EQ(object_addmethod(&b->b_ob, zov::asMethod(&goAway), "drag_go", ATOM_NOTCALLABLE, 0), 0);
    t_jdrag *d = namedDrag("file", {"x"});
    t_object *v = keptView(0, 0);
    ASSERT_EQ(offered(b, d, v), std::vector<std::string>{"drag_go: Go"});
    object_method(b, gensym("dragenter"), d, v);
    object_method(b, gensym("dragdrop"), d, v, nullptr, nullptr, nullptr);
    // b dangles once the drop has run, so the check asks the patcher instead; its first object is
    // null because b was the one box made in it.
    EXPECT_EQ(jpatcher_get_firstobject(patcher), nullptr) << "the action ran and freed the box";
}

} // namespace
