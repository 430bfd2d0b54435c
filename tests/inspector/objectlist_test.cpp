/* The inspected-object list: which attributes several boxes share, membership and removal,
   edits that become one undoable step of the patcher, pastes, instance attributes, and the
   names shown for a list. */
#include "inspectortest.h"

#include <algorithm>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "panels/inspector/attributeinspection.h"

using namespace zovtest;

namespace {

// Lists come from listOf, which frees them with the test; a list made any other way has to be
// freed by the test itself.
class ObjectList : public InspectorTest {
protected:
    t_object *box(const char *cls, double y = 0) { return &makeAt(cls, 0, y)->b_ob; }
    // Runs the query and passes the array to namesOf, which frees it, so tests deal in plain
    // strings.
    std::vector<std::string> common(t_objectlist *list)
    {
        long count = -1;
        t_symbol **names = nullptr;
        objectlist_getcommonboxattributes(list, &count, &names);
        return namesOf(count, names);
    }
    static bool has(const std::vector<std::string> &names, const char *name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // A missing name gives the size of the vector, which would sort after every present one. Check
    // with has() before comparing positions, or a missing name could pass as "later".
    static long position(const std::vector<std::string> &names, const char *name)
    {
        return static_cast<long>(std::find(names.begin(), names.end(), name) - names.begin());
    }
};

// With a single box the unique filter does not apply, but the invisible one does: "uniq" is listed
// and "secret" is not.
TEST_F(ObjectList, CommonAttributesOfOneBoxIncludeItsUniqueOnes)
{
    const auto names = common(listOf({box(kDial)}));
    EXPECT_TRUE(has(names, "uniq"));
    EXPECT_TRUE(has(names, "size"));
    EXPECT_TRUE(has(names, "hidden")); /* a box attribute every box has */
    EXPECT_FALSE(has(names, "secret"));
}

// The first box supplies the candidates and their order, and the other box can only strike names
// out. With the dial first, "size" falls because the slider hides it; with the slider first, the
// dial shows "size" and it stays.
TEST_F(ObjectList, CommonAttributesOfTwoClassesKeepWhatTheOtherShowsInTheFirstOrder)
{
    t_object *dial = box(kDial), *slider = box(kSlider, 40);
    const auto names = common(listOf({dial, slider}));
    EXPECT_TRUE(has(names, "level"));
    EXPECT_TRUE(has(names, "hidden"));
    EXPECT_FALSE(has(names, "uniq")) << "unique attributes make no sense for two objects";
    EXPECT_FALSE(has(names, "size")) << "invisible in the second box";
    EXPECT_FALSE(has(names, "mode")) << "the second box has none";
    /* The first box's order stands: its own attributes follow the box attributes there. */
    EXPECT_LT(position(names, "hidden"), position(names, "level"));
    /* The first object's own attributes are not tested: an invisible one of the second class
       shows when the slider comes first. */
    const auto reversed = common(listOf({slider, dial}));
    EXPECT_TRUE(has(reversed, "size"));
    EXPECT_TRUE(has(reversed, "level"));
}

// Unlike the box query, this one gives nothing at all for mixed classes, instead of an
// intersection.
TEST_F(ObjectList, CommonObjectAttributesNeedOneClassAndNoPatcher)
{
    t_object *dial = box(kDial), *other = box(kDial, 40), *slider = box(kSlider, 80);
    struct Case {
        const char *name;
        std::vector<t_object *> objects;
        bool any;
    } cases[] = {
        {"one class", {dial, other}, true},
        {"two classes", {dial, slider}, false},
        {"a patcher", {reinterpret_cast<t_object *>(patcher)}, false},
        {"empty", {}, false},
    };
    for (const Case &c : cases) {
        // Starts at a value that is no count; namesOf would read it as an empty list.
        long count = -1;
        t_symbol **names = nullptr;
        objectlist_getcommonobjattributes(listOf(c.objects), &count, &names);
        const auto got = namesOf(count, names);
        EXPECT_EQ(!got.empty(), c.any) << c.name;
        if (c.any) {
            EXPECT_TRUE(has(got, "uniq")) << "no test of unique here";
            EXPECT_FALSE(has(got, "secret"));
        }
    }
}

// Removing a from {a, b, a} leaves {a, b}, not {b, a}: the search finds the last occurrence and
// drops that one entry, so the first object, which other queries treat as the leading one, stays
// in place.
TEST_F(ObjectList, RemovingTakesTheLastOccurrenceAndTheOnlyObjectLeavesNone)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_objectlist *list = listOf({a, b, a});
    objectlist_remove(list, a);
    ASSERT_EQ(objectlist_count(list), 2);
    EXPECT_EQ(list->objects[0], a);
    EXPECT_EQ(list->objects[1], b);
    objectlist_remove(list, reinterpret_cast<t_object *>(patcher)); /* absent: nothing */
    EXPECT_EQ(objectlist_count(list), 2);

    // Emptying a list leaves a usable list with count 0, whose first object is null, rather than
    // freeing it.
    t_objectlist *single = listOf({a});
    objectlist_remove(single, a);
    EXPECT_EQ(objectlist_count(single), 0);
    EXPECT_EQ(objectlist_getfirst(single), nullptr);
    EXPECT_FALSE(objectlist_contains(single, a));
}

// Two kinds of comparison: matchlist asks for the same members in whatever order, while
// sameobjects and same go position by position. For {a, b} against {b, a} the first answers true
// and the others false.
TEST_F(ObjectList, MatchingIgnoresOrderButSameObjectsDoesNot)
{
    t_object *a = box(kDial), *b = box(kSlider, 40);
    t_objectlist *list = listOf({a, b});
    t_object *swapped[] = {b, a};
    t_atom swappedAtoms[2], sameAtoms[2];
    atom_setobj(swappedAtoms, b);
    atom_setobj(swappedAtoms + 1, a);
    atom_setobj(sameAtoms, a);
    atom_setobj(sameAtoms + 1, b);
    EXPECT_TRUE(objectlist_matchlist(list, 2, swapped));
    // A shorter array does not match even though its one object is a member; the counts have to
    // agree.
    EXPECT_FALSE(objectlist_matchlist(list, 1, swapped));
    EXPECT_FALSE(objectlist_atom_sameobjects(list, 2, swappedAtoms));
    EXPECT_TRUE(objectlist_atom_sameobjects(list, 2, sameAtoms));
    EXPECT_TRUE(objectlist_atom_sameobjects(listOf({}), 0, nullptr));
    // A null list matches nothing, not even zero objects, whereas an empty list equals an empty
    // array.
    EXPECT_FALSE(objectlist_matchlist(nullptr, 0, nullptr));
    EXPECT_FALSE(objectlist_contains(nullptr, a));
    EXPECT_TRUE(objectlist_same(listOf({}), listOf({})));
    EXPECT_FALSE(objectlist_same(list, listOf({b, a})));
    EXPECT_FALSE(objectlist_sameclass(list));
    // A mixed list has no class name and answers null, so callers must check before using the
    // symbol.
    EXPECT_EQ(objectlist_classname(list), nullptr);
    EXPECT_EQ(objectlist_classname(listOf({a, box(kDial, 80)})), gensym(kDial));
}

TEST_F(ObjectList, AddressesFromAtomsNameOnlyLiveObjects)
{
    t_object *a = box(kDial);
    t_atom atoms[3];
    // Stored as an integer, not as an object atom: the constructor has to recognise the number as
    // the address of a live object.
    atom_setlong(atoms, static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(a)));
    atom_setlong(atoms + 1, 0x12345678); /* an address from a file names nothing */
    atom_setsym(atoms + 2, gensym("x"));
    // Of the three atoms only the first survives. The unknown number and the symbol are skipped
    // without failing the whole list, so the count may be smaller than the number of atoms passed
    // in.
    t_objectlist *list = objectlist_new_fromatoms(3, atoms, 1);
    EXPECT_EQ(objectlist_count(list), 1);
    EXPECT_EQ(objectlist_getfirst(list), a);
    long count = 0;
    t_atom *out = nullptr;
    // The atom array is allocated for the caller, who frees it. This list did not come from listOf
    // either, so the test frees both.
    objectlist_toatoms(list, &count, &out);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getobj(out), a);
    sysmem_freeptr(out);
    objectlist_free(list);
}

// The starting values 3 and 4 are set directly on the boxes and leave no undo step. The list's
// edit leaves exactly one covering both boxes, so a single undo restores 3 and 4 and nothing
// remains to be undone.
TEST_F(ObjectList, SettingTwoBoxesIsOneUndoableEdit)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    object_attr_setlong(a, gensym("size"), 3);
    object_attr_setlong(b, gensym("size"), 4);
    t_atom seven = zov::longAtom(7);
    objectlist_setattr(listOf({a, b}), gensym("size"), controller(), 1, &seven);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 7);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 7);
    ASSERT_TRUE(jpatchercontroller_canundo(controller()));
    jpatchercontroller_undo(controller());
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 3);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 4);
    EXPECT_FALSE(jpatchercontroller_canundo(controller()));
}

// No controller is passed here, yet the change can be undone on the patcher's own controller, so
// the list call must have found it by itself.
TEST_F(ObjectList, APatcherIsSetThroughItsEditingController)
{
    t_object *p = reinterpret_cast<t_object *>(patcher);
    t_atom on = zov::longAtom(1);
    objectlist_attr_setvalueof(listOf({p}), gensym("gridonopen"), 1, &on);
    EXPECT_EQ(object_attr_getlong(p, gensym("gridonopen")), 1);
    ASSERT_TRUE(jpatchercontroller_canundo(controller()));
    jpatchercontroller_undo(controller());
    EXPECT_EQ(object_attr_getlong(p, gensym("gridonopen")), 0);
}

TEST_F(ObjectList, PastingAnAttributeIsOneStepThatUndoesOnEveryBox)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    // The pasted value sits in the dictionary under the attribute's own name, the key that the
    // list is then asked to apply.
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("size"), 9);
    objectlist_apply(listOf({a, b}), gensym("size"), d);
    // Freed before the checks and the undo, so neither may depend on the dictionary still
    // existing.
    object_free(d);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 9);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 9);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "pasteattr"); /* no interface texts here */
    jpatchercontroller_undo(controller());
    // The boxes were never given a size, so undoing the paste returns both to 0.
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 0);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 0);
}

// The two boxes have different classes, yet both receive the attribute, since it belongs to the
// instances and not to a class. The "instanceattr" mark tells it apart from class attributes.
TEST_F(ObjectList, InstanceAttributesAreAddedWithTheirValueAndDeleted)
{
    t_object *a = box(kDial), *b = box(kSlider, 40);
    t_objectlist *list = listOf({a, b});
    t_atom value = zov::symbolAtom(gensym("hello"));
    t_object *attr = objectlist_addattr(list, gensym("untitled_attr_1"), gensym("atom"), 0, 1, &value);
    ASSERT_NE(attr, nullptr);
    // The return value is the first object's attribute; the one on the second box has to be looked
    // up there.
    EXPECT_EQ(attr, object_attr_get(a, gensym("untitled_attr_1")));
    for (t_object *o : {a, b}) {
        EXPECT_EQ(object_attr_getsym(o, gensym("untitled_attr_1")), gensym("hello"));
        EXPECT_EQ(object_attr_attr_getlong(o, gensym("untitled_attr_1"), gensym("instanceattr")), 1);
    }
    // Present in both boxes, the new attribute passes the common filter like a class attribute
    // would.
    const auto names = common(list);
    EXPECT_TRUE(has(names, "untitled_attr_1"));
    objectlist_deleteattr(list, gensym("untitled_attr_1"));
    EXPECT_EQ(object_attr_get(a, gensym("untitled_attr_1")), nullptr);
    EXPECT_EQ(object_attr_get(b, gensym("untitled_attr_1")), nullptr);
}

// An "all of them" test over no objects would be true by plain logic; here it answers false, so
// callers need no separate check for an empty list.
TEST_F(ObjectList, TestsOverTheListAnswerFalseWhenEmpty)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_objectlist *both = listOf({a, b});
    // "size" carries the basic mark in the dial class and "level" does not. "hidden" comes from
    // the box itself, while "size" belongs to the dial.
    EXPECT_TRUE(objectlist_attr_allbasic(both, gensym("size")));
    EXPECT_FALSE(objectlist_attr_allbasic(both, gensym("level")));
    EXPECT_TRUE(objectlist_attr_alljboxattr(both, gensym("hidden")));
    EXPECT_FALSE(objectlist_attr_alljboxattr(both, gensym("size")));
    t_objectlist *none = listOf({});
    for (const char *name : {"size", "hidden"}) {
        EXPECT_FALSE(objectlist_attr_allbasic(none, gensym(name)));
        EXPECT_FALSE(objectlist_attr_alljboxattr(none, gensym(name)));
        EXPECT_FALSE(objectlist_attr_allsaveable(none, gensym(name)));
        EXPECT_FALSE(objectlist_attr_anyfrozen(none, gensym(name)));
    }
}

TEST_F(ObjectList, FreezingShowsInTheListUntilEveryObjectIsUnfrozen)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_objectlist *list = listOf({a, b});
    object_attr_setlong(b, gensym("size"), 5);
    // Only b is frozen, through a list of its own; the list of both boxes still reports it,
    // because one frozen member is enough.
    objectlist_freeze(listOf({b}), gensym("size"), 1);
    EXPECT_TRUE(objectlist_attr_anyfrozen(list, gensym("size")));
    // Frozen at 5 and still 5, so nothing deviates. Setting b to 6 below moves it away from the
    // frozen value while it remains frozen, which is the state the second query detects.
    EXPECT_FALSE(objectlist_attr_anyfrozen_deviating(list, gensym("size")));
    object_attr_setlong(b, gensym("size"), 6);
    EXPECT_TRUE(objectlist_attr_anyfrozen_deviating(list, gensym("size")));
    // Covers a too, although a was not frozen; the call clears b and leaves the list without
    // frozen members.
    objectlist_freeze(list, gensym("size"), 0);
    EXPECT_FALSE(objectlist_attr_anyfrozen(list, gensym("size")));
}

// The count is the number of flags that the class registered, 2 for a menu of three items, so a
// caller must not index the flags by item without checking it.
TEST_F(ObjectList, TheEnabledFlagsOfAMenuComeFromTheFirstObject)
{
    long count = 0;
    t_atom *atoms = nullptr;
    objectlist_attr_getenumenabled(listOf({box(kDial)}), gensym("mode"), &count, &atoms);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(atom_getlong(atoms), 1);
    EXPECT_EQ(atom_getlong(atoms + 1), 0);
    sysmem_freeptr(atoms);
}

// Two dials share their class name. For a dial and a slider the last argument decides the answer:
// with 0 the list says there are several objects, with 1 it gives a different symbol.
TEST_F(ObjectList, TheNameOfAListIsSharedOrSaysSeveral)
{
    t_object *a = box(kDial), *b = box(kDial, 40), *c = box(kSlider, 80);
    EXPECT_EQ(objectlist_objectname(listOf({a, b}), 1, 0), gensym(kDial));
    EXPECT_EQ(objectlist_objectname(listOf({a, c}), 1, 0), gensym_tr("multiple objects"));
    EXPECT_EQ(objectlist_objectname(listOf({a, c}), 1, 1), gensym(""));
}

/* A client that counts the notifications it hears from attached objects. */
struct Listener {
    // Must stay first, so that the listener and its object header have the same address.
    t_object ob;
    long modified;
    long freed;
};
// Made on first use and kept for the process, because the class stays registered between tests.
t_class *g_listenerClass = nullptr;

// Symbols are unique per name, so comparing pointers is enough to tell messages apart; messages
// other than these two are ignored.
void listenerNotify(Listener *x, t_symbol *, t_symbol *msg, void *, void *)
{
    if (msg == gensym("attr_modified"))
        x->modified++;
    else if (msg == gensym("free"))
        x->freed++;
}

TEST_F(ObjectList, AnAttachedClientHearsEveryObjectUntilDetached)
{
    if (!g_listenerClass) {
        g_listenerClass = class_new("inspectlistener", nullptr, nullptr, sizeof(Listener), nullptr, 0, 0);
        class_addmethod(g_listenerClass, zov::asMethod(&listenerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_listenerClass);
    }
    auto *listener = static_cast<Listener *>(object_alloc(g_listenerClass));
    // The class has no constructor, so the counters are set by hand before anything can notify.
    listener->modified = listener->freed = 0;
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_objectlist *list = listOf({a, b});
    objectlist_attach(list, &listener->ob);
    object_attr_setlong(a, gensym("size"), 1);
    object_attr_setlong(b, gensym("size"), 2);
    // One change on each box gives two notifications, which shows that attaching reached both
    // members and not just the first.
    EXPECT_EQ(listener->modified, 2);
    // Detaching comes before the listener is freed, so the boxes, which live on, hold no tie to
    // it. The count staying at 2 after another change proves it.
    objectlist_detach(list, &listener->ob);
    object_attr_setlong(a, gensym("size"), 3);
    EXPECT_EQ(listener->modified, 2);
    object_free(listener);
}

} // namespace
