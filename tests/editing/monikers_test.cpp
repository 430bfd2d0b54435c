/* Monikers, the new-object log, the paste offset, the cord queries and moving and sorting
   boxes: the patcher services the editing layer names things through. */
#include "editing/editingtest.h"

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patchermonikers.h"
#include "patcher/patchermoveboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "testconsole.h"

using namespace zovtest;

namespace {

class Monikers : public EditingTest {
protected:
    // Connects two boxes and returns the new cord. The cord is read back from the patcher's
    // lastline, which is cleared first so that a connection that makes no cord gives null rather
    // than the cord of an earlier call.
    t_object *line(t_jbox *a, long outlet, t_jbox *b, long inlet)
    {
        patcher->lastline = nullptr;
        jpatcher_connectobj(patcher, &a->b_ob, outlet, &b->b_ob, inlet, 0, 0, 0);
        return patcher->lastline;
    }
    /* Three boxes top to bottom, each connected to the next. */
    struct Chain {
        t_jbox *a, *b, *c;
        t_object *ab, *bc;
    };
    // The boxes are made in the order a, b, c and the cords in the order ab, bc. Tests that check
    // the order of results or the front-to-back order rely on this.
    Chain chain()
    {
        Chain k;
        k.a = makeAt(kPlainBox, 0, 0);
        k.b = makeAt(kPlainBox, 0, 50);
        k.c = makeAt(kPlainBox, 0, 100);
        k.ab = line(k.a, 0, k.b, 0);
        k.bc = line(k.b, 0, k.c, 0);
        return k;
    }
};

TEST_F(Monikers, ABoxMonikerResolvesToTheBoxMadeAgainWithTheSameId)
{
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    t_object *m = jpatcher_monikerforobject(patcher, &a->b_ob);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, m), &a->b_ob);
    t_dictionary *d = dictionary_new();
    t_dictionary *inner = dictionary_new();
    // The box is written out while it still exists, since its id has to outlive it: the box made
    // from this dictionary later gets the same id, and that is what the moniker finds.
    object_method(a, gensym("appendtodictionary"), inner);
    dictionary_appenddictionary(d, gensym("box"), reinterpret_cast<t_object *>(inner));
    t_atom one = box(a);
    jpatcher_remove(patcher, gensym("remove"), 1, &one);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, m), nullptr) << "nothing of that id now";
    t_atom arg = zov::objectAtom(d), result;
    jpatcher_newobject(patcher, gensym("newobject"), 1, &arg, &result);
    ASSERT_NE(atom_getobj(&result), nullptr);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, m), atom_getobj(&result));
    // The moniker is an object itself, so it can travel in an atom wherever a box is expected.
    t_atom named = zov::objectAtom(m);
    EXPECT_EQ(jpatcher_boxfromatom(patcher, &named), atom_getobj(&result)) << "box atoms take monikers";
    object_free(d);
    object_free(m);
}

TEST_F(Monikers, ObjectsThatAreNoDictionaryPassThroughAndOthersCannotBeNamed)
{
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, &a->b_ob), &a->b_ob);
    t_dictionary *stranger = dictionary_new();
    EXPECT_EQ(jpatcher_monikerforobject(patcher, reinterpret_cast<t_object *>(stranger)), nullptr)
        << "an object that no box holds";
    // The dictionary is tried as a moniker with a type entry that names no known kind, so it
    // resolves to nothing instead of passing through as the box above did.
    dictionary_appendsym(stranger, gensym("type"), gensym("something"));
    EXPECT_EQ(jpatcher_objectformoniker(patcher, reinterpret_cast<t_object *>(stranger)), nullptr);
    object_free(stranger);
    EXPECT_EQ(jpatcher_monikerforobject(nullptr, &a->b_ob), nullptr);
    EXPECT_EQ(jpatcher_monikerforobject(patcher, nullptr), nullptr);
}

TEST_F(Monikers, CordMonikersNameTheFourEnds)
{
    t_jbox *a = makeAt(kPlainBox, 10, 10, 40, 20, 1, 2);
    t_jbox *b = makeAt(kPlainBox, 10, 60, 40, 20, 2, 1);
    // Outlet 1 and inlet 1 are used because a moniker that lost its numbers and fell back to 0
    // would then name another cord.
    t_object *l = line(a, 1, b, 1);
    ASSERT_NE(l, nullptr);
    t_object *m = jpatcher_monikerforobject(patcher, l);
    auto *d = reinterpret_cast<t_dictionary *>(m);
    t_symbol *type = nullptr;
    dictionary_getsym(d, gensym("type"), &type);
    EXPECT_EQ(type, gensym("jpatchline"));
    EXPECT_EQ(jpatcher_objectformoniker(patcher, m), l);
    // The clone is made writable before its outlet entry is swapped. It then names the same two
    // boxes from outlet 0, where no cord starts, so matching on the boxes alone would wrongly find
    // the cord.
    t_dictionary *other = dictionary_clone(d);
    dictionary_readonly(other, 0);
    dictionary_deleteentry(other, gensym("outletnum"));
    dictionary_appendlong(other, gensym("outletnum"), 0);
    EXPECT_EQ(jpatcher_objectformoniker(patcher, reinterpret_cast<t_object *>(other)), nullptr)
        << "same boxes, another outlet";
    object_free(other);
    object_free(m);
}

TEST_F(Monikers, TheNewObjectLogKeepsCreationOrderAndForgetsFreedBoxes)
{
    // The count starts at a wrong value to show that the call sets it to 0 even when it fails.
    long count = 5;
    t_atom *atoms = nullptr;
    EXPECT_EQ(jpatcher_getnewobjects(patcher, &count, &atoms), -1) << "closed";
    EXPECT_EQ(count, 0);
    jpatcher_beginlognewobjects(patcher);
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    t_jbox *b = makeAt(kPlainBox, 0, 0);
    t_jbox *c = makeAt(kPlainBox, 0, 0);
    EXPECT_EQ(jpatcher_getnewobjectssize(patcher), 3);
    // The middle box goes, so the check below covers both the gap and the order of the boxes
    // around it. The queues run before the log is read again.
    t_atom gone = box(b);
    jpatcher_remove(patcher, gensym("remove"), 1, &gone);
    runQueues();
    ASSERT_EQ(jpatcher_getnewobjects(patcher, &count, &atoms), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(atom_getobj(atoms), a);
    EXPECT_EQ(atom_getobj(atoms + 1), c);
    // The array was allocated for the caller, who frees it; the boxes in it stay with the patcher.
    sysmem_freeptr(atoms);
    jpatcher_endlognewobjects(patcher);
    EXPECT_EQ(jpatcher_getnewobjectssize(patcher), 0);
}

TEST_F(Monikers, ThePasteOffsetMovesNewBoxes)
{
    jpatcher_setoffset(patcher, 15, 25);
    t_pt p = {0, 0};
    jpatcher_getoffset(patcher, &p);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 25);
    // The offset is added to the position asked for: 10 + 15 = 25 across and 10 + 25 = 35 down.
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    EXPECT_EQ(rect(a).x, 25);
    EXPECT_EQ(rect(a).y, 35);
    jpatcher_setoffset(patcher, 0, 0);
}

TEST_F(Monikers, CordQueriesAndCordDictionaries)
{
    const auto [a, b, c, ab, bc] = chain();
    // With a and b in the set, cord ab has both ends inside it and bc just its source. So ab alone
    // is fully connected and alone ends at an inlet of the set, while both cords leave an outlet
    // of it. The expected lists put bc before ab, so the order of the results is checked too.
    t_atom set[2] = {box(a), box(b)};
    struct Case {
        long (*query)(t_jpatcher *, long, t_atom *, long *, t_atom **);
        std::vector<t_object *> expected;
    } cases[] = {
        {&jpatcher_getfullyconnectedlines, {ab}},
        {&jpatcher_getsemiconnectedlines, {bc, ab}},
        {&jpatcher_getinletlines, {ab}},
        {&jpatcher_getoutletlines, {bc, ab}},
    };
    for (const Case &k : cases) {
        long count = 0;
        t_atom *found = nullptr;
        EXPECT_EQ(k.query(patcher, 2, set, &count, &found), 0);
        std::vector<t_object *> got;
        for (long i = 0; i < count; ++i)
            got.push_back(static_cast<t_object *>(atom_getobj(found + i)));
        EXPECT_EQ(got, k.expected);
        sysmem_freeptr(found);
    }
    // Without places for the count and the array the query is refused.
    EXPECT_EQ(jpatcher_getsemiconnectedlines(patcher, 2, set, nullptr, nullptr), -1);
    // The second atom is a box on purpose: the results keep one slot per input, so a wrong object
    // leaves a null slot and does not shift the others.
    t_atom lines[2] = {zov::objectAtom(ab), zov::objectAtom(a)};
    t_atom *dicts = nullptr;
    ASSERT_EQ(jpatcher_linestodictionaries(patcher, 2, lines, &dicts), 0);
    auto *d = static_cast<t_dictionary *>(atom_getobj(dicts));
    EXPECT_TRUE(dictionary_entryisdictionary(d, gensym("patchline")));
    EXPECT_EQ(atom_getobj(dicts + 1), nullptr) << "a box is no cord";
    // The caller frees both the dictionaries and the array that holds them.
    object_free(d);
    sysmem_freeptr(dicts);
    EXPECT_EQ(jpatcher_linestodictionaries(patcher, 0, lines, &dicts), -1);
}

TEST_F(Monikers, MoveBoxesMovesTheCordsBetweenThemAndSortsOrderByPosition)
{
    t_jbox *a = makeAt(kPlainBox, 30, 0);
    t_jbox *b = makeAt(kPlainBox, 10, 50);
    t_jbox *c = makeAt(kPlainBox, 20, 100);
    // The arguments are the rectangle's name, the horizontal and vertical distance, then the
    // boxes. So a goes from x 30 to 35 and b from y 50 to 57, while c is not listed and stays.
    t_atom v[5] = {zov::symbolAtom(gensym("patching_rect")), zov::floatAtom(5), zov::floatAtom(7), box(a), box(b)};
    EXPECT_EQ(jpatcher_moveboxes(patcher, gensym("moveboxes"), 5, v), ZOV_ERR_NONE);
    EXPECT_EQ(rect(a).x, 35);
    EXPECT_EQ(rect(b).y, 57);
    EXPECT_EQ(rect(c).x, 20);
    // Three atoms end before the first box, which leaves nothing to move and is an error.
    EXPECT_EQ(jpatcher_moveboxes(patcher, gensym("moveboxes"), 3, v), ZOV_ERR_GENERIC);
    t_atom s[3] = {box(a), box(b), box(c)};
    // After the move the x positions are a 35, b 15 and c 20, so ascending order is b, c, a. The
    // array is sorted in place.
    jpatcher_sortboxes_byxpos_sym(patcher, gensym("patching_rect"), 1, 3, s);
    EXPECT_EQ(atom_getobj(s), b);
    EXPECT_EQ(atom_getobj(s + 2), a);
    // A flag of 0 sorts downwards: y is 7, 57 and 100, so c comes first.
    jpatcher_sortboxes_byypos_sym(patcher, gensym("patching_rect"), 0, 3, s);
    EXPECT_EQ(atom_getobj(s), c);
    jpatcher_sortboxes_byzorder(patcher, 1, 3, s);
    EXPECT_EQ(atom_getobj(s), a) << "front-most first: the newest box is the back-most";
    EXPECT_EQ(atom_getobj(s + 2), c);
}

/* The key and id of each written entry, in order. */
std::vector<std::string> entries(const t_jpatcher_entryarray &context)
{
    std::vector<std::string> got;
    for (long i = 0; i < context.count; ++i) {
        auto *entry = static_cast<t_dictionary *>(atom_getobj(context.atoms + i));
        t_dictionary *inner = nullptr;
        // Each entry wraps its content under the context's key, as in a patcher file, so the inner
        // dictionary is fetched before the id.
        dictionary_getdictionary(entry, context.key, reinterpret_cast<t_object **>(&inner));
        t_symbol *id = nullptr;
        long n = 0;
        // A box is named by its own id. A cord is named by the id of its source box, the first
        // atom of its source entry. An entry that gives neither shows as "?".
        t_atom *source = nullptr;
        if (inner && context.key == gensym("box"))
            dictionary_getsym(inner, gensym("id"), &id);
        else if (inner && dictionary_getatoms(inner, gensym("source"), &n, &source) == ZOV_ERR_NONE && n > 0)
            id = atom_getsym(source);
        got.push_back(std::string(context.key->s_name) + ":" + (id ? id->s_name : "?"));
    }
    return got;
}

// Frees the dictionaries but not the array, which is a local of the test. The count is reset so
// that no freed entry is read through the context again.
void freeEntries(t_jpatcher_entryarray &context)
{
    for (long i = 0; i < context.count; ++i)
        object_free(atom_getobj(context.atoms + i));
    context.count = 0;
}

TEST_F(Monikers, EntriesAreWrittenUpToTheCapacityAndTheRestPostedAsOverflow)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    t_jbox *b = makeAt(kPlainBox, 0, 50);
    t_jbox *c = makeAt(kPlainBox, 0, 100);
    t_atom atoms[2];
    t_jpatcher_entryarray context = {patcher, gensym("box"), 0, atoms, 2};
    // Reads and drops what was posted earlier, so that the later read holds this test's messages
    // alone.
    zovtest::consoleTexts();
    for (t_jbox *each : {a, b, c})
        jpatcher_appendobjtoatomarray(&each->b_ob, &context);
    const std::string first = std::string("box:") + a->b_id->s_name;
    EXPECT_EQ(entries(context), (std::vector<std::string>{first, std::string("box:") + b->b_id->s_name}));
    // Box c was the first to find the array full and this call is the second, which makes two
    // messages. Both written entries stay as they were.
    jpatcher_appendobjtoatomarray(&a->b_ob, &context);
    const std::vector<std::string> posted = zovtest::consoleTexts();
    EXPECT_EQ(posted, (std::vector<std::string>(2, "jpatcher_appendobjtoatomarray: overflow")))
        << "once per entry past the capacity";
    freeEntries(context);
}

TEST_F(Monikers, TheFilteredEntryWritersTakeOnlyMarkedBoxesOrCords)
{
    const auto [a, b, c, ab, bc] = chain();
    ASSERT_TRUE(ab && bc);
    t_atom atoms[4];
    t_jpatcher_entryarray boxes = {patcher, gensym("box"), 0, atoms, 4};
    jpatcher_box_pushtemp(patcher);
    // The outer level's mark is kept in a variable because markbit changes with the next push. Box
    // b carries this mark and c just the inner one, so after the pop the writer takes b alone.
    const uint64_t outer = patcher->markbit;
    b->b_temp |= outer;
    jpatcher_box_pushtemp(patcher);
    c->b_temp |= patcher->markbit; // an inner level: not the mark the writer is asked about
    jpatcher_box_poptemp(patcher);
    for (t_jbox *each : {a, b, c})
        jpatcher_appendmarkedboxtoatomarray(&each->b_ob, &boxes);
    // A cord handed to the box writer is skipped, as boxes are by the cord writer below.
    jpatcher_appendmarkedboxtoatomarray(ab, &boxes);
    EXPECT_EQ(entries(boxes), std::vector<std::string>{std::string("box:") + b->b_id->s_name});
    freeEntries(boxes);
    jpatcher_box_poptemp(patcher);

    t_jpatcher_entryarray lines = {patcher, gensym("patchline"), 0, atoms, 4};
    // Cords are marked by their own temp field, not by the patcher's mark bit, so no level has to
    // be pushed. The mark is taken off again at the end.
    reinterpret_cast<t_jpatchline *>(bc)->temp = 1;
    for (t_object *each : {ab, bc, &b->b_ob})
        jpatcher_appendmarkedlinetoatomarray(each, &lines);
    EXPECT_EQ(entries(lines), std::vector<std::string>{std::string("patchline:") + b->b_id->s_name})
        << "only the marked cord b -> c";
    freeEntries(lines);
    reinterpret_cast<t_jpatchline *>(bc)->temp = 0;
}

} // namespace
