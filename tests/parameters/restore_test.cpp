/* Saving and restoring through the hub: the descriptions in the patcher file, the value
   dictionary and its JSON text, and the restore guard. */
#include "paramtest.h"
#include "paramexercise.h"

#include <algorithm>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "data/jsonwriter.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "parameters/paramhub.h"
#include "patcher/boxpaths.h"
#include "patcher/oldtexttest.h"
#include "patcher/patcherboxes.h"

namespace zovtest {
namespace {

// The tests share one path: dial makes a parameter and finishes its load, hubOf finds the hub it
// belongs to, gatherAndSwap brings the hub's lists up to date, and a message to the hub is then
// judged by what the owner received, its value and its setvalueof count.
class ParamRestore : public ParamTest {
protected:
    // Makes an owner in holder and takes its parameter through its load with the given name, type
    // and visibility. The owner comes from the fixture's owner(), which frees it at tear-down, so
    // a test must not free it itself.
    TestOwner *dial(t_object *holder, const char *name, long type, long visibility, t_object *box = nullptr)
    {
        TestOwner *o = box ? owner(holder, box) : owner(holder);
        t_atom a = zov::symbolAtom(gensym(name));
        // The name is set while the class-loading context is open and before param_object_loadfn,
        // so the parameter already carries its long name when its load finishes. The begin and end
        // must stay paired around this one call.
        eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
        object_attr_setvalueof(o->param, gensym("parameter_longname"), 1, &a);
        eventcontext_end();
        param_object_loadfn(o->param);
        object_attr_setlong(o->param, gensym("parameter_type"), type);
        object_attr_setlong(o->param, gensym("parameter_invisible"), visibility);
        // The tests read value and setCount straight after a message to the hub, without running
        // the queues, so the parameter is given no speed limit.
        o->param->speedlim = 0;
        return o;
    }
    // The 0 is enough here because a loaded dial already has a hub. Tests whose patcher may hold
    // no parameters pass 1 instead.
    static t_object *hubOf(t_object *holder) { return parameter_get_hub_for_patcher(holder, 0); }
    // Reads the patcher back from the owner's "#P" entry, for a test that made the patcher inline
    // and kept no pointer to it.
    static t_object *ownerPatcherOf(TestOwner *o)
    {
        t_object *p = nullptr;
        object_obex_lookup(o, gensym("#P"), &p);
        return p;
    }
    // Gather has to come before swap, and both before a save or restore that relies on the hub's
    // list of parameters. The 0 is cast because object_method passes its arguments on as
    // pointer-sized words.
    static void gatherAndSwap(t_object *hub)
    {
        object_method(hub, gensym("gather"), reinterpret_cast<void *>(0));
        object_method(hub, gensym("swap"));
    }
    // Compares whole lines over everything consoleTexts returns, so the expected text must match
    // exactly, punctuation included.
    static bool posted(const std::string &line)
    {
        const auto lines = consoleTexts();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(ParamRestore, DescriptionsAreWrittenByBoxPathAndRegathered)
{
    auto *pat = reinterpret_cast<t_jpatcher *>(patcher());
    // Entries in "parameters" are keyed by box path, so these two owners need real boxes. The
    // object names let the test find the boxes again after the paste.
    pasteText(pat, "#P newex 0 0 60 196617 oldthing; #P objectname one; #P newex 0 0 60 196617 oldthing;"
                   " #P objectname two;",
              false);
    t_object *boxA = jpatcher_getnamedbox(pat, gensym("one"));
    t_object *boxB = jpatcher_getnamedbox(pat, gensym("two"));
    TestOwner *a = dial(&pat->ob, "a", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED, boxA);
    TestOwner *b = dial(&pat->ob, "b", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED, boxB);
    // The orders run against the order of making: a is made first but gets 1, b gets 0. The
    // indices checked below, b at 0 and a at 1, can therefore only come from sorting by order.
    object_attr_setlong(a->param, gensym("parameter_order"), 1);
    object_attr_setlong(b->param, gensym("parameter_order"), 0);
    t_dictionary *d = dictionary_new();
    // No gather was sent before this, so the indices read further down show that writing the
    // dictionary gathers the parameters itself.
    object_method(hubOf(&pat->ob), gensym("appendtodictionary"), d);
    t_object *params = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("parameters"), &params), ZOV_ERR_NONE);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(reinterpret_cast<t_dictionary *>(params), jbox_get_boxpath(boxA), &ac, &av),
              ZOV_ERR_NONE);
    // An entry holds the long name, the short name and the order. For a that is "a" first and 1
    // last.
    ASSERT_EQ(ac, 3);
    // Symbols are unique for their text, so comparing the pointers compares the names.
    EXPECT_EQ(atom_getsym(av), gensym("a"));
    EXPECT_EQ(atom_getlong(av + 2), 1);
    EXPECT_EQ(b->param->index, 0);
    EXPECT_EQ(a->param->index, 1);
    // The "parameters" dictionary and its atoms belong to d, so params and av are not freed
    // separately and must not be used after this.
    object_free(d);

    // A patcher without parameters writes no key.
    t_object *empty = patcher();
    // No dial was made in this patcher, so the hub is asked for with 1 rather than through hubOf.
    t_object *hub = parameter_get_hub_for_patcher(empty, 1);
    t_dictionary *none = dictionary_new();
    object_method(hub, gensym("appendtodictionary"), none);
    EXPECT_FALSE(dictionary_hasentry(none, gensym("parameters")));
    object_free(none);
}

TEST_F(ParamRestore, ValueDictionaryKeepsSinglePrecision)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "level", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    t_object *hub = hubOf(holder);
    gatherAndSwap(hub);
    // Written straight to the field, so the owner hears nothing and the saved number must come
    // from the parameter itself.
    o->param->autoval = 0.3;
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstodictionary"), d)), 0);
    double v = 0;
    ASSERT_EQ(dictionary_getfloat(d, gensym("level"), &v), ZOV_ERR_NONE);
    // 0.3 rounded to a float and widened to a double again is 0.30000001192092896. The comparison
    // is exact on purpose: a value saved in double precision would read 0.3 and fail.
    EXPECT_EQ(v, 0.30000001192092896);
    object_free(d);
    // A null dictionary is refused with -1 instead of being written to.
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstodictionary"), nullptr)), -1);
}

TEST_F(ParamRestore, RestoredNumberIsSteppedAndOutputOnce)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "dial", PARAM_TYPE_INT, PARAM_VIS_AUTOMATED);
    TestOwner *other = dial(holder, "other", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    t_object *hub = hubOf(holder);
    gatherAndSwap(hub);
    param_object_parameter_setlval(other->param, 12);
    // The counts are taken after setlval, so the call that set 12 is not mistaken for an output of
    // the restore.
    const long before = setCount(o), otherBefore = setCount(other);
    t_dictionary *d = dictionary_new();
    dictionary_appendfloat(d, gensym("dial"), 64.4);
    // A name that no parameter of the hub has is passed over, and the restore still answers 0.
    dictionary_appendfloat(d, gensym("stranger"), 3);
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromdictionary"), d)), 0);
    // Exactly one output: 64.4 must be brought to the integer 64 before it reaches the owner, not
    // sent raw and then corrected.
    EXPECT_EQ(setCount(o), before + 1);
    EXPECT_EQ(o->value, 64);
    // The dial missing from the dictionary outputs its current value again.
    EXPECT_EQ(setCount(other), otherBefore + 1);
    EXPECT_EQ(other->value, 12);
    object_free(d);
}

TEST_F(ParamRestore, BlobEntriesRoundForIntegers)
{
    const struct {
        long type;
        // Integers round to the nearest, with halves going away from zero: 3.7 gives 4 and -2.5
        // gives -3, where truncation would give 3 and -2. The float keeps 3.7 as it is.
        double saved, expected;
    } cases[] = {{PARAM_TYPE_INT, 3.7, 4}, {PARAM_TYPE_FLOAT, 3.7, 3.7}, {PARAM_TYPE_INT, -2.5, -3}};
    for (const auto &c : cases) {
        t_object *holder = patcher();
        TestOwner *o = dial(holder, "number", c.type, PARAM_VIS_STORED);
        // The range has to include -3 and 4, so that the result shows the rounding and not a
        // limit. The temporary vector lives until the end of this statement, long enough for the
        // call to read it.
        object_attr_setvalueof(o->param, gensym("parameter_range"), 2,
                               std::vector<t_atom>{zov::longAtom(-10), zov::longAtom(10)}.data());
        t_object *hub = hubOf(holder);
        gatherAndSwap(hub);
        t_dictionary *d = dictionary_new();
        t_dictionary *blob = dictionary_new();
        t_atom a;
        atom_setfloat(&a, c.saved);
        dictionary_appendatoms(blob, gensym("number"), 1, &a);
        // From here d owns blob, so freeing d at the end of the pass frees both.
        dictionary_appenddictionary(d, gensym("blob"), reinterpret_cast<t_object *>(blob));
        object_method(hub, gensym("restoreparamsfromdictionary"), d);
        EXPECT_DOUBLE_EQ(o->value, c.expected) << c.saved;
        object_free(d);
    }
}

TEST_F(ParamRestore, BlobDictionariesAreFreedOnceTheOwnerHasThem)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "table", PARAM_TYPE_BLOB, PARAM_VIS_STORED);
    t_object *hub = hubOf(holder);
    gatherAndSwap(hub);
    // The saved value of "table" is an array whose single item is a dictionary, so the owner
    // receives an object atom and keeps its address in lastObject.
    const char *json = R"({"blob": {"table": [{"rows": [1, 2, 3], "name": "t"}]}})";
    for (const char *message : {"restoreparamsfromjson", "restoreparamsfromjson"}) {
        const long before = setCount(o);
        ASSERT_EQ(reinterpret_cast<long>(object_method(hub, gensym(message), json)), 0);
        ASSERT_EQ(setCount(o), before + 1);
        // The object may be gone by now, so the test handles only its address: it is compared with
        // null and looked up among the live objects, never dereferenced.
        ASSERT_NE(o->lastObject, nullptr);
        // The owner was handed a copy of the blob's dictionary, which must not outlive the restore.
        EXPECT_FALSE(zov::live_object_contains(o->lastObject));
    }
}

TEST_F(ParamRestore, GuardMessages)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "level", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    t_object *hub = hubOf(holder);
    gatherAndSwap(hub);
    param_object_parameter_setlval(o->param, 5);
    // This has to come before the first beginrestore, since the message is about an end with no
    // restore open.
    object_method(hub, gensym("endrestore"));
    EXPECT_TRUE(posted("param hub restore -- end restore called without begin: THIS IS BAD"));
    object_method(hub, gensym("beginrestore"));
    // The second begin arrives while the first restore is still open, which is what the hub
    // reports as recursive.
    object_method(hub, gensym("beginrestore"));
    EXPECT_TRUE(posted("param hub restore -- recursive restore: THIS IS BAD"));
    // The owner's own values are ignored while the restore runs; an invalid end applies nothing.
    const long before = setCount(o);
    object_method(hub, gensym("endrestorepreset_invalid"));
    EXPECT_EQ(setCount(o), before);
    EXPECT_EQ(o->value, 5);
}

TEST_F(ParamRestore, JsonRoundTripAndRefusals)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "level", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    t_object *hub = hubOf(holder);
    gatherAndSwap(hub);
    o->param->autoval = 42;
    // The handle must start out null; the hub fills it, and the test frees it with
    // sysmem_freehandle.
    t_handle text = nullptr;
    ASSERT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstojson"), &text)), 0);
    ASSERT_NE(text, nullptr);
    // Copied out because the handle is freed before the text is restored from.
    const std::string json = *text;
    EXPECT_NE(json.find("\"level\""), std::string::npos);
    // A handle that already holds text is refused.
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstojson"), &text)), -1);
    sysmem_freehandle(text);

    // Cleared so that the 42 checked below can only have come from the JSON text. The owner had
    // not been sent it before either, as autoval was written directly.
    o->param->autoval = 0;
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromjson"), json.c_str())), 0);
    EXPECT_EQ(o->value, 42);
    // The first two are valid JSON but not a dictionary, the third is cut short and the last is
    // empty. Each must answer -1.
    for (const char *bad : {"[1, 2]", "17", "{", ""})
        EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromjson"), bad)), -1) << bad;
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("restoreparamsfromjson"), nullptr)), -1);
}

/* "saveparamstojson" writes its text without making the value dictionary; the text must stay
   the writer's for that dictionary, including a long name the dictionary would merge. */
TEST_F(ParamRestore, JsonTextIsTheWritersTextOfTheValueDictionary)
{
    struct Dial {
        const char *name;
        long type, visibility;
    };
    // The first hub has no parameters and the second mixes visibilities and types. In the last
    // two, a parameter is itself called "blob" or "fileref", the same key under which the stored
    // values or file references are grouped, so the two meet in one dictionary.
    const std::vector<std::vector<Dial>> hubs = {
        {},
        {{"level", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED},
         {"steps", PARAM_TYPE_INT, PARAM_VIS_AUTOMATED},
         {"kept", PARAM_TYPE_FLOAT, PARAM_VIS_STORED},
         {"sample", PARAM_TYPE_FILE, PARAM_VIS_HIDDEN}},
        {{"blob", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED}, {"kept", PARAM_TYPE_FLOAT, PARAM_VIS_STORED}},
        {{"fileref", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED}, {"sample", PARAM_TYPE_FILE, PARAM_VIS_HIDDEN}},
    };
    for (const auto &dials : hubs) {
        t_object *holder = patcher();
        std::string names;
        double v = 0.3;
        for (const Dial &d : dials) {
            TestOwner *o = dial(holder, d.name, d.type, d.visibility);
            o->param->autoval = v;
            // The parameter and its owner hold numbers a factor of ten apart, 0.3 against 3 for
            // the first dial, so text that takes a value from the wrong one of the two does not
            // match.
            o->value = v * 10;
            v += 1.25;
            if (d.type == PARAM_TYPE_FILE)
                o->param->fileref_path = gensym("/sounds/kick.wav");
            names += std::string(d.name) + " ";
        }
        // Asks with 1 because the first case makes no dial.
        t_object *hub = parameter_get_hub_for_patcher(holder, 1);
        gatherAndSwap(hub);
        t_dictionary *d = dictionary_new();
        ASSERT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstodictionary"), d)), 0);
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle written = nullptr;
        jsonwriter_getoutput(w, &written);
        // Copied before the writer is freed, with a null handle counting as empty text.
        const std::string expected = written && *written ? *written : "";
        object_free(w);
        object_free(d);
        t_handle text = nullptr;
        ASSERT_EQ(reinterpret_cast<long>(object_method(hub, gensym("saveparamstojson"), &text)), 0) << names;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(*text), expected) << names;
        sysmem_freehandle(text);
    }
}

TEST_F(ParamRestore, SnapshotAndBackToDefault)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "level", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    TestOwner *plain = dial(holder, "plain", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    t_object *hub = hubOf(holder);
    // Only o gets an initial value and has it enabled; plain is left without one as the control.
    t_atom init = zov::longAtom(7);
    object_attr_setvalueof(o->param, gensym("parameter_initial"), 1, &init);
    object_attr_setlong(o->param, gensym("parameter_initial_enable"), 1);
    // Both are moved to other values first, so that backtodefault has something to undo: o goes
    // from 2 to its initial 7, while plain keeps its 9.
    param_object_parameter_setlval(plain->param, 9);
    param_object_parameter_setlval(o->param, 2);
    object_method(hub, gensym("backtodefault"));
    EXPECT_EQ(o->value, 7);
    EXPECT_EQ(plain->value, 9);

    // A snapshot keeps the values under "parameter_values" and brings them back.
    t_dictionary *snap = dictionary_new();
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("getvaluedictionary"), snap)), 0);
    EXPECT_TRUE(dictionary_hasentry(snap, gensym("parameter_values")));
    t_dictionary *empty = dictionary_new();
    // A dictionary without a "parameter_values" entry is refused with -1.
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("setvaluedictionary"), empty)), -1);
    object_free(empty);
    object_free(snap);
}

} // namespace
} // namespace zovtest

namespace zovtest {
namespace {

// Adds nothing to the fixture it extends; the blob tests get its helpers under a suite name that
// can be filtered separately.
class ParamBlobs : public ParamRestore {};

TEST_F(ParamBlobs, BlobsHandedOutAndTakenBack)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "stored", PARAM_TYPE_FLOAT, PARAM_VIS_STORED);
    t_object *hub = hubOf(holder);
    char *first = nullptr, *second = nullptr;
    long size = 0, size2 = 0;

    // Only automatable parameters: nothing to hand out.
    TestOwner *plain = dial(patcher(), "auto", PARAM_TYPE_FLOAT, PARAM_VIS_AUTOMATED);
    t_object *plainHub = hubOf(ownerPatcherOf(plain));
    gatherAndSwap(plainHub);
    EXPECT_EQ(reinterpret_cast<long>(object_method(plainHub, gensym("getblob"), &first, &size)), -1);

    gatherAndSwap(hub);
    o->value = 3.5;
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("getblob"), &first, &size)), 0);
    ASSERT_NE(first, nullptr);
    // Copied by length while the block is still valid. The block stays the hub's, which frees it
    // on the next "getblob", so the test never frees first or second.
    const std::string text(first, static_cast<size_t>(size));
    EXPECT_NE(text.find("stored"), std::string::npos);
    // The second request frees the first block (the sanitizer runs watch it) and hands out the same text.
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("getblob"), &second, &size2)), 0);
    EXPECT_EQ(std::string(second, static_cast<size_t>(size2)), text);

    // Inside a restore the host gets back exactly what it set.
    const std::string set = "{\"stored\":[7.25]}";
    object_method(hub, gensym("beginrestore"));
    // The size is widened to a long and cast to a pointer so that it travels through object_method
    // as one full argument word.
    object_method(hub, gensym("setblob"), set.data(), reinterpret_cast<void *>(static_cast<long>(set.size())));
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("getblob"), &first, &size)), 0);
    EXPECT_EQ(std::string(first, static_cast<size_t>(size)), set);
    object_method(hub, gensym("endrestore"));
    EXPECT_EQ(o->value, 7.25);

    // Broken blobs change nothing.
    for (const std::string &bad : {std::string("[1]"), std::string("{\"stored\":"), std::string("\xff\xfe")}) {
        // These are sent with no restore open: an array where a dictionary is needed, a dictionary
        // cut short, and bytes that cannot occur in UTF-8. The 7.25 from the step before must
        // survive each one.
        object_method(hub, gensym("setblob"), bad.data(), reinterpret_cast<void *>(static_cast<long>(bad.size())));
        EXPECT_EQ(o->value, 7.25) << bad;
    }
    // A negative size with good text, then a null pointer with a size of 4. Neither may lead to a
    // read of the data.
    object_method(hub, gensym("setblob"), set.data(), reinterpret_cast<void *>(-5L));
    object_method(hub, gensym("setblob"), nullptr, reinterpret_cast<void *>(4L));
    EXPECT_EQ(o->value, 7.25);
}

TEST_F(ParamBlobs, FileReferencesWaitForTheRestore)
{
    t_object *holder = patcher();
    TestOwner *o = dial(holder, "sample", PARAM_TYPE_FILE, PARAM_VIS_HIDDEN);
    t_object *hub = hubOf(holder);
    gatherAndSwap(hub);
    long count = 0;
    object_method(hub, gensym("getfilerefcount"), &count);
    EXPECT_EQ(count, 1);
    const char *name = nullptr;
    object_method(hub, gensym("getfilerefname"), reinterpret_cast<void *>(0), &name);
    EXPECT_STREQ(name, "sample");
    // There is one file reference, at index 0, so index 5 is out of range and yields an empty name
    // rather than leaving the previous one in place.
    object_method(hub, gensym("getfilerefname"), reinterpret_cast<void *>(5), &name);
    EXPECT_STREQ(name, "");

    object_method(hub, gensym("beginrestore"));
    // The arguments are the parameter's long name, the display name, the folder and the full path.
    // The parameter's fields hold the new reference at once, while the restore is still open.
    object_method(hub, gensym("openfileref"), "sample", "kick", "/drums", "/drums/kick.wav");
    EXPECT_EQ(o->param->fileref_displayname, gensym("kick"));
    EXPECT_EQ(o->param->fileref_path, gensym("/drums/kick.wav"));
    object_method(hub, gensym("endrestore"));
    // Unknown names answer 0 and do nothing.
    EXPECT_EQ(reinterpret_cast<long>(object_method(hub, gensym("openfileref"), "nobody", "a", "b", "c")), 0);
    object_method(hub, gensym("clearfileref"), "sample");
    EXPECT_EQ(o->param->fileref_path, gensym(""));
}

TEST_F(ParamRestore, HostileHostBytesLeaveAHubThatSavesAndReadsBack)
{
    // Ten thousand nested arrays, correctly closed, to test how the reader copes with depth rather
    // than with bad syntax.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // Besides broken syntax, the list has 1e308, which fits a double but not the single precision
    // values are saved in, wrong kinds of value under "blob" and "fileref", and a string given its
    // length of 12 so that the null byte and the brace after it are kept.
    for (const std::string &bytes :
         {std::string(), std::string("{"), std::string("[1]"), std::string("{\"p00\": 1e308, \"p10\": -1e308}"),
          std::string("{\"p20\": \"x\", \"blob\": {\"p31\": [1, 2]}, \"fileref\": {\"p40\": 3}}"),
          std::string("\xff\xfe{\"p00\": 1}"), std::string("{\"p00\": 1}\0{", 12), deep,
          std::string("{\"blob\": ") + std::string(100000, '"') + "}"}) {
        // The trace is cut to 40 bytes because the longest input runs to over 100000.
        SCOPED_TRACE(bytes.substr(0, 40));
        parameters::exerciseHubBytes(bytes);
    }
}

} // namespace
} // namespace zovtest
