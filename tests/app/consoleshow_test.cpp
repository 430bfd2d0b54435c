/*
 * Checks how an object is brought into view through the patcher it belongs to, using fakes that
 * record what they are asked. An object finds its patcher under "#P"; the patcher gives its
 * associated object, and that one opens the view which receives "tinge". Without such a view,
 * showing the object falls back to "vis" on the patcher. One Fake type plays all of these roles,
 * depending on which fields a test fills in.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "app/consoleshow.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

namespace {

/* A patcher stand-in that counts "vis" and hands out an associated object; the associated
   object opens a view that records what it is asked to highlight. */
struct Fake {
    // Must stay the first member: the code casts between t_object and Fake pointers, which works
    // only while both have the same address.
    t_object ob;
    t_object *assoc;  /* the patcher's associated object */
    t_object *opened; /* the view the associated object answers */
    long vis;
    std::vector<long> tinged; /* counts passed to "tinge" */
};

void *getAssoc(Fake *x) { return x->assoc; }
void *openAssoc(Fake *x, t_object *) { return x->opened; }
void vis(Fake *x) { ++x->vis; }
void tinge(Fake *x, long count, t_atom *, t_atom *, long, long, long) { x->tinged.push_back(count); }

Fake *newFake()
{
    // The static initialiser runs once, so the class is registered by the first call and shared by
    // all later fakes.
    static t_class *const c = [] {
        t_class *k = class_new("consoletest_fake", nullptr, nullptr, sizeof(Fake), nullptr, 0);
        class_addmethod(k, zov::asMethod(&getAssoc), "getassoc", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&openAssoc), "openassoc", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&vis), "vis", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&tinge), "tinge", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Fake *>(object_alloc(c));
    x->assoc = nullptr;
    x->opened = nullptr;
    x->vis = 0;
    // object_alloc runs no C++ constructors, so the vector is built in place here. freeFake
    // destroys it by hand before the memory goes, which is why a Fake must not be passed to
    // object_free directly.
    new (&x->tinged) std::vector<long>();
    return x;
}

void freeFake(Fake *x)
{
    x->tinged.~vector();
    object_free(x);
}

class ObjectShow : public ::testing::Test {
protected:
    void SetUp() override { zov::app::installObjectReveal(); }
    void TearDown() override { zov::app::setObjectRevealer(nullptr); }
};

TEST_F(ObjectShow, AnObjectInAPatcherWithoutAViewOpensNothingUnlessAsked)
{
    Fake *patcher = newFake();
    Fake *x = newFake();
    object_obex_store(x, gensym("#P"), &patcher->ob);
    t_object *objects[] = {&x->ob};

    // With 0 as the second argument, and with object_show_ifvisible, a patcher without a view
    // stays untouched. Only object_show sends "vis", once.
    EXPECT_EQ(object_reveal(&x->ob, 0), nullptr);
    object_show_ifvisible(1, objects, nullptr);
    EXPECT_EQ(patcher->vis, 0);

    object_show(1, objects, nullptr);
    EXPECT_EQ(patcher->vis, 1);
    freeFake(x);
    freeFake(patcher);
}

TEST_F(ObjectShow, TheAssociatedObjectsViewHighlightsAtMost256Objects)
{
    Fake *patcher = newFake();
    Fake *assoc = newFake();
    Fake *view = newFake();
    patcher->assoc = &assoc->ob;
    assoc->opened = &view->ob;
    Fake *x = newFake();
    object_obex_store(x, gensym("#P"), &patcher->ob);
    // The same object 300 times is enough, as only the count is checked: 2 passes unchanged, 300
    // is cut to 256.
    std::vector<t_object *> objects(300, &x->ob);

    object_show(2, objects.data(), nullptr);
    object_show(300, objects.data(), nullptr);
    EXPECT_EQ(view->tinged, (std::vector<long>{2, 256}));
    // A view was found, so the patcher itself is never asked to show.
    EXPECT_EQ(patcher->vis, 0);
    freeFake(x);
    freeFake(view);
    freeFake(assoc);
    freeFake(patcher);
}

TEST_F(ObjectShow, AnObjectOutsideAPatcherIsNotRevealed)
{
    Fake *x = newFake();
    // Nothing is stored under "#P", so even the asking form has no patcher to open. A null object
    // gives the same result.
    EXPECT_EQ(object_reveal(&x->ob, 1), nullptr);
    EXPECT_EQ(object_reveal(nullptr, 1), nullptr);
    freeFake(x);
}

} // namespace
