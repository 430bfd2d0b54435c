/*
 * Checks how boxes are built from dictionaries: what a constructor can see while it runs, and what
 * is put back once it has returned or failed. Two probe classes write their view of the
 * construction into g_seen. A test calls make(), which parses JSON, sends it through
 * jpatcher_newobject and keeps the dictionary, and then compares g_seen, the "#P" binding and that
 * dictionary with what it expects. make() overwrites the kept dictionary, so TearDownDictionary()
 * has to come between two calls. The last tests go through the paste call and the rename table
 * instead.
 */
#include <string>
#include <vector>

#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

/* Box classes that write down what construction saw: "#P", the default path, the version of
   the dictionary being pasted, and their arguments. */
struct Seen {
    // What the symbol "#P" was bound to while the constructor ran.
    void *poundP = nullptr;
    // The object stored under "#P" in the box's own dictionary, a separate route to the patcher.
    // It stays null if there was none.
    void *patcherInDictionary = nullptr;
    // Written by the dictionary class only; secondIsDictionary is written by the plain class only.
    long version = 0;
    long argc = 0;
    bool secondIsDictionary = false;
    // An instruction, not a record: a test sets it before make() and the dictionary class then
    // returns null.
    bool fail = false;
};
Seen g_seen;

struct Made {
    t_object ob;
};

t_class *g_dictionaryBox = nullptr;
t_class *g_plainBox = nullptr;

/* Boxes link themselves into the patcher that makes them, which frees them. */
void *linked(void *box)
{
    // Relies on "#P" being bound to the patcher under construction, so this works only inside a
    // constructor.
    jpatcher_linkbox(static_cast<t_jpatcher *>(gensym("#P")->s_thing), static_cast<t_object *>(box));
    return box;
}

void *dictionaryBoxNew(t_symbol *, long argc, t_atom *argv)
{
    g_seen.poundP = gensym("#P")->s_thing;
    g_seen.version = jpatcher_dictionary_version();
    g_seen.argc = argc;
    // A class with the dictionary flag gets the box dictionary as its first argument.
    auto *d = argc > 0 ? static_cast<t_dictionary *>(atom_getobj(argv)) : nullptr;
    t_object *patcher = nullptr;
    if (d)
        dictionary_getobject(d, gensym("#P"), &patcher);
    g_seen.patcherInDictionary = patcher;
    if (d) {
        // What box construction does with "#N" arguments: the expanded value in place, the
        // original kept under "replaced_args".
        t_dictionary *replaced = dictionary_new();
        long n = 0;
        t_atom *original = nullptr;
        if (dictionary_getatoms(d, gensym("text"), &n, &original) == ZOV_ERR_NONE) {
            // Copied before the entry is deleted, because original was obtained from that entry.
            dictionary_appendatoms(replaced, gensym("text"), n, original);
            dictionary_deleteentry(d, gensym("text"));
            dictionary_appendsym(d, gensym("text"), gensym("expanded"));
        }
        // Added even when there was no "text", so the caller has an entry to remove in every case.
        dictionary_appenddictionary(d, gensym("replaced_args"), reinterpret_cast<t_object *>(replaced));
    }
    // Fails only after the dictionary has been changed, so the failure test also shows that those
    // changes are undone.
    if (g_seen.fail)
        return nullptr;
    return linked(object_alloc(g_dictionaryBox));
}

void *plainBoxNew(t_symbol *, long argc, t_atom *argv)
{
    g_seen.poundP = gensym("#P")->s_thing;
    g_seen.argc = argc;
    // The count is tested first, so the second atom is not read when there is none.
    g_seen.secondIsDictionary = argc > 1 && atom_gettype(argv + 1) == ATOM_OBJECT &&
                                object_classname(atom_getobj(argv + 1)) == gensym("dictionary");
    return linked(object_alloc(g_plainBox));
}

void registerBoxes()
{
    // Classes last longer than a single test. The pointer doubles as the mark that both are
    // already registered.
    if (g_dictionaryBox)
        return;
    g_dictionaryBox = class_new("recordingbox", zov::asMethod(&dictionaryBoxNew), nullptr, sizeof(Made), nullptr,
                                ATOM_VARLIST, 0);
    // This flag makes the difference between the two classes: the constructor gets one argument
    // here and two for "plainbox".
    g_dictionaryBox->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    class_register(gensym("box"), g_dictionaryBox);
    g_plainBox = class_new("plainbox", zov::asMethod(&plainBoxNew), nullptr, sizeof(Made), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("box"), g_plainBox);
}

class NewObject : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerBoxes();
        g_seen = Seen{};
        patcher = zovtest::newPatcher();
        // Taken after the patcher is made, so tests can tell whether "#P" was restored to its
        // earlier binding and not merely cleared.
        before = gensym("#P")->s_thing;
    }
    void TearDown() override { object_free(patcher); }

    t_zov_err make(const char *json, t_object **box)
    {
        t_dictionary *d = dictionary_fromjson(json);
        t_atom a = zov::objectAtom(d), result{};
        // Starts as a null object, so a refusal that leaves the result alone reads back as a null
        // box.
        atom_setobj(&result, nullptr);
        const t_zov_err code = jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
        *box = static_cast<t_object *>(atom_getobj(&result));
        kept = d;
        return code;
    }
    // Separate from TearDown because a test may call make() several times. Clearing the pointer
    // makes a second call harmless.
    void TearDownDictionary()
    {
        if (kept)
            object_free(kept);
        kept = nullptr;
    }

    t_jpatcher *patcher = nullptr;
    void *before = nullptr;
    t_dictionary *kept = nullptr;
};

TEST_F(NewObject, DictionaryClassSeesItsPatcherAndTheCallerKeepsItsValues)
{
    t_object *box = nullptr;
    // The class is written "RecordingBox" here but registered as "recordingbox": case does not
    // matter in the lookup.
    ASSERT_EQ(make("{\"box\": {\"zovclass\": \"RecordingBox\", \"text\": [\"#1\", \"gain\"]}}", &box), ZOV_ERR_NONE);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(g_seen.poundP, patcher);
    EXPECT_EQ(g_seen.patcherInDictionary, patcher);
    EXPECT_EQ(g_seen.argc, 1);
    EXPECT_EQ(gensym("#P")->s_thing, before);
    EXPECT_EQ(patcher->lastbox, box);
    t_object *inner = nullptr;
    dictionary_getdictionary(kept, gensym("box"), &inner);
    auto *boxdict = reinterpret_cast<t_dictionary *>(inner);
    // The constructor had put "expanded" in place of "text" and added "replaced_args". The caller
    // must get back its two atoms, "#1" and "gain", with no trace of either lent entry.
    EXPECT_FALSE(dictionary_hasentry(boxdict, gensym("#P")));
    EXPECT_FALSE(dictionary_hasentry(boxdict, gensym("replaced_args")));
    long n = 0;
    t_atom *text = nullptr;
    ASSERT_EQ(dictionary_getatoms(boxdict, gensym("text"), &n, &text), ZOV_ERR_NONE);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getsym(text), gensym("#1"));
    TearDownDictionary();
}

TEST_F(NewObject, FailedConstructionRestoresBindingsAndArguments)
{
    g_seen.fail = true;
    t_object *box = nullptr;
    // Success here means that a box came out, not that the wanted class was built; the placeholder
    // records that class under "realclass".
    EXPECT_EQ(make("{\"zovclass\": \"recordingbox\", \"text\": \"#2\", \"patching_position\": [10, 20]}", &box),
              ZOV_ERR_NONE)
        << "a placeholder was attempted";
    ASSERT_NE(box, nullptr) << "a placeholder stands in";
    EXPECT_EQ(object_classname(box), gensym("juibogus"));
    EXPECT_EQ(object_attr_getsym(box, gensym("realclass")), gensym("recordingbox"));
    EXPECT_EQ(gensym("#P")->s_thing, before);
    EXPECT_FALSE(dictionary_hasentry(kept, gensym("replaced_args")));
    long n = 0;
    t_atom *rect = nullptr;
    // The position [10, 20] gives only a corner, so the rectangle is filled out to four values
    // with a width of 100 and a height of 20.
    ASSERT_EQ(dictionary_getatoms(kept, gensym("patching_rect"), &n, &rect), ZOV_ERR_NONE);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(atom_getfloat(rect + 2), 100.0);
    EXPECT_EQ(atom_getfloat(rect + 3), 20.0);
    TearDownDictionary();
}

/* The box always sees its patcher under "#P", and the dictionary comes back without it and in
   its own order, whether or not it held a "#P" of its own, and wherever that stood. */
TEST_F(NewObject, PatcherEntryIsLentAndTakenBackWhateverTheDictionaryHeld)
{
    struct Case {
        const char *json;
        std::vector<std::string> keysAfter;
    };
    const Case cases[] = {
        {R"({"zovclass": "recordingbox", "id": "obj-1"})", {"zovclass", "id"}},
        {R"({"#P": "stale", "zovclass": "recordingbox", "id": "obj-1"})", {"zovclass", "id"}},
        {R"({"zovclass": "recordingbox", "#P": 5, "id": "obj-1"})", {"zovclass", "id"}},
        {R"({"zovclass": "recordingbox", "id": "obj-1", "#P": [1, 2]})", {"zovclass", "id"}},
    };
    for (const Case &c : cases) {
        // Cleared for each case, or a patcher recorded by the case before could satisfy the check.
        g_seen = Seen{};
        t_object *box = nullptr;
        ASSERT_EQ(make(c.json, &box), ZOV_ERR_NONE) << c.json;
        ASSERT_NE(box, nullptr) << c.json;
        EXPECT_EQ(g_seen.patcherInDictionary, patcher) << c.json;
        EXPECT_EQ(gensym("#P")->s_thing, before) << c.json;
        long count = 0;
        t_symbol **keys = nullptr;
        // Key order is part of the check: an entry taken out and put back at the end would show up
        // here.
        ASSERT_EQ(dictionary_getkeys_ordered(kept, &count, &keys), ZOV_ERR_NONE);
        std::vector<std::string> after;
        for (long i = 0; i < count; ++i)
            after.push_back(keys[i]->s_name);
        dictionary_freekeys(kept, count, keys);
        EXPECT_EQ(after, c.keysAfter) << c.json;
        TearDownDictionary();
    }
}

TEST_F(NewObject, OtherClassesGetThePatcherAndTheBoxDictionary)
{
    t_object *box = nullptr;
    ASSERT_EQ(make("{\"box\": {\"zovclass\": \"plainbox\"}}", &box), ZOV_ERR_NONE);
    EXPECT_EQ(g_seen.argc, 2);
    EXPECT_TRUE(g_seen.secondIsDictionary);
    EXPECT_EQ(g_seen.poundP, patcher);
    TearDownDictionary();
}

TEST_F(NewObject, RefusesWhatNamesNoClass)
{
    t_object *box = nullptr;
    // Without a "zovclass" there is nothing to build, not even a placeholder, and the refusal is
    // silent.
    EXPECT_NE(make("{\"box\": {\"text\": \"no class\"}}", &box), ZOV_ERR_NONE);
    EXPECT_EQ(box, nullptr);
    EXPECT_TRUE(consoleTexts().empty()) << "nothing is posted";
    TearDownDictionary();

    // "dirty" stands where an old box word would. Only such words are let through, so the atoms
    // must not reach the patcher as a message.
    t_atom words[3] = {zov::symbolAtom(gensym("dirty")), zov::longAtom(1), zov::longAtom(2)};
    t_atom result{};
    EXPECT_EQ(jpatcher_newobject(patcher, gensym("newobject"), 3, words, &result), -1)
        << "a patcher message that is no old box word is never called";
    t_atom number = zov::longAtom(4);
    EXPECT_EQ(jpatcher_newobject(patcher, gensym("newobject"), 1, &number, &result), -1);
    EXPECT_EQ(gensym("#P")->s_thing, before);
}

TEST_F(NewObject, PasteMakesEveryBoxEntryAndSeesTheFallbackVersion)
{
    // Three elements, the middle one a bare number. The text carries no version, so constructors
    // see the fallback, 5.
    t_dictionary *outer = dictionary_fromjson(
        "{\"patcher\": {\"boxes\": [{\"box\": {\"zovclass\": \"recordingbox\"}}, 7, {\"box\": {\"zovclass\": "
        "\"plainbox\"}}]}}");
    ASSERT_EQ(jpatcher_pastefromdictionary(patcher, outer), ZOV_ERR_NONE);
    EXPECT_EQ(jpatcher_get_count(patcher), 2) << "the element that is no dictionary is skipped";
    EXPECT_EQ(g_seen.version, 5);
    EXPECT_EQ(gensym("#PD")->s_thing, nullptr);
    EXPECT_EQ(patcher->renames, nullptr) << "the rename table lives only while the paste runs";
    object_free(outer);
}

TEST_F(NewObject, RenamesMapIdsOnlyDuringAPaste)
{
    // With no table the call still reports success but keeps nothing, so the id maps to itself on
    // the next line.
    EXPECT_EQ(jpatcher_appendnamechange(patcher, gensym("obj-1"), gensym("obj-9")), ZOV_ERR_NONE);
    EXPECT_EQ(jpatcher_getnamechange(patcher, gensym("obj-1")), gensym("obj-1"));
    // Put in by hand to stand for a running paste. The test must free it and clear the field, as
    // no paste is there to do so.
    patcher->renames = dictionary_new();
    jpatcher_appendnamechange(patcher, gensym("obj-1"), gensym("obj-9"));
    EXPECT_EQ(jpatcher_getnamechange(patcher, gensym("obj-1")), gensym("obj-9"));
    // An id that was never renamed comes back unchanged, so callers can pass every id through.
    EXPECT_EQ(jpatcher_getnamechange(patcher, gensym("obj-2")), gensym("obj-2"));
    object_free(patcher->renames);
    patcher->renames = nullptr;
}

} // namespace
