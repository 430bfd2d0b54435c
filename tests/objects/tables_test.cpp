/*
 * Checks that a table is found by name only when the name is bound to an object of the class
 * "tabledata", that marking such a table dirty notifies its clients, and that a picture comes from
 * the class registered under that name. Fake classes registered in "nobox" take the place of
 * loaded ones. A symbol's s_thing ties a name to its object, so the names are unbound before the
 * objects are freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "objects/objectstest.h"
#include "objects/tables.h"
#include "testconsole.h"

namespace {

/* Stand-ins for the table and picture classes that loaded code provides. */
struct t_fakeTable {
    // Stays first, because object_alloc's result is cast to this type and the address of this
    // member is bound to the name as the object.
    t_object ob;
    t_atom_long *data;
    long size;
};

// Hands out the address of the data member itself, so the caller reads an element as (*handle)[i]
// and the handle lasts only as long as the object.
void tableHandle(t_fakeTable *x, t_atom_long ***handle) { *handle = &x->data; }
void tableSize(t_fakeTable *x, long *size) { *size = x->size; }

t_class *g_pictureClass = nullptr;

// Every class from classNamed gets this constructor, but it allocates only g_pictureClass, so the
// table tests call object_alloc with their class instead.
void *pictureNew() { return object_alloc(g_pictureClass); }

t_class *classNamed(const char *name, bool withTableMethods)
{
    t_class *c = class_new(name, zov::asMethod(&pictureNew), nullptr, sizeof(t_fakeTable), nullptr, 0);
    if (withTableMethods) {
        class_addmethod(c, zov::asMethod(&tableHandle), "gettabhandle", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&tableSize), "getsize", ATOM_NOTCALLABLE, 0);
    }
    class_register(gensym("nobox"), c);
    return c;
}

class Tables : public zovtest::ObjectsTest {};

TEST_F(Tables, TableGetAndDirtyReachOnlyATableBoundToTheName)
{
    static t_class *const tableClass = classNamed("tabledata", true);
    // Has the same two methods as the real table class, so only its name can be the reason it is
    // refused.
    static t_class *const otherClass = classNamed("tabletest_other", true);
    t_atom_long values[] = {4, 5, 6};
    auto *table = static_cast<t_fakeTable *>(object_alloc(tableClass));
    table->data = values;
    table->size = 3;
    auto *other = static_cast<t_fakeTable *>(object_alloc(otherClass));
    other->data = values;
    other->size = 3;
    gensym("tables_table")->s_thing = &table->ob;
    gensym("tables_other")->s_thing = &other->ob;

    struct Case {
        t_symbol *name;
        t_zov_err result;
    } cases[] = {{gensym("tables_table"), 0},
                 {gensym("tables_other"), -1},
                 {gensym("tables_nothing"), -1},
                 {nullptr, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name->s_name : "(null)");
        t_atom_long **handle = nullptr;
        // An unlikely start value, so that a refused lookup can be seen to leave both outputs
        // untouched.
        long size = -7;
        EXPECT_EQ(table_get(c.name, &handle, &size), c.result);
        if (c.result == 0) {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ((*handle)[2], 6);
            EXPECT_EQ(size, 3);
        } else {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(size, -7);
        }
    }

    std::vector<std::string> notified;
    t_object *client = zovtest::noticeClient(&notified);
    ASSERT_EQ(object_attach_byptr_register(client, table, gensym("nobox")), 0);
    // The client listens to both objects, so a notice from the refused one would show up as a
    // second entry in notified.
    ASSERT_EQ(object_attach_byptr_register(client, other, gensym("nobox")), 0);
    EXPECT_EQ(table_dirty(gensym("tables_table")), 0);
    EXPECT_EQ(table_dirty(gensym("tables_other")), -1);
    EXPECT_EQ(table_dirty(gensym("tables_nothing")), -1);
    EXPECT_EQ(notified, std::vector<std::string>{"modified"});

    object_detach_byptr(client, table);
    object_detach_byptr(client, other);
    gensym("tables_table")->s_thing = nullptr;
    gensym("tables_other")->s_thing = nullptr;
    object_free(client);
    object_free(table);
    object_free(other);
}

TEST_F(Tables, TabfromhandleDoesNothing)
{
    t_atom_long values[] = {1, 2};
    t_atom_long *handle = values;
    EXPECT_EQ(tabfromhandle(&handle, 2), 0);
    EXPECT_EQ(tabfromhandle(nullptr, 0), 0);
    EXPECT_EQ(values[1], 2);
}

TEST_F(Tables, PictureIsWhatTheLoadedClassMakes)
{
    zovtest::consoleLines();
    EXPECT_EQ(make("picture"), nullptr) << "no picture class loaded";
    // The failed make has to come before this registration, and pictureNew needs g_pictureClass
    // set before either creation below.
    static t_class *const pictureClass = g_pictureClass = classNamed("picture", false);
    auto *x = static_cast<t_object *>(qpicture_new(gensym("picture"), 0, nullptr));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), pictureClass);
    object_free(x);
    t_object *boxed = make("picture 1 2");
    ASSERT_NE(boxed, nullptr) << "the object maker's \"picture\"";
    EXPECT_EQ(object_class(boxed), pictureClass);
    zovtest::consoleLines();
}

} // namespace
