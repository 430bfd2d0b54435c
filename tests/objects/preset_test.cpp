/* The preset box: store, recall and clear, which objects a store asks, the exported
   functions, saving and loading slot data, preset files, the storage link and creation. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/presettest.h"
#include "patcher/patcher.h"
#include "testconsole.h"

namespace {

using zovtest::cord;
using zovtest::dialBox;
using zovtest::dialValue;
using zovtest::objectBox;
using zovtest::presetBox;

using Lines = std::vector<std::string>;

// Drives the preset box by messages and attributes and compares what the dials and outlets log,
// what the slots hold and what is saved as JSON. threeDials() builds the usual patcher and keeps
// it in p_, which setDial() and the lookups by id rely on, so it must run first in the tests that
// use them. A store fills a slot with one record per object asked, and a recall replays the
// records, which is what log() then shows. slotText() and stored() look into the slot list itself,
// for rules that the outlets do not reveal.
class Preset : public zovtest::PresetTest {
protected:
    /* A preset with three dials (d1..d3, values 1..3) and no cords; outlets 2 and 4 heard as
       "out2" and "out4". */
    t_jpreset *threeDials()
    {
        p_ = patcherOf(presetBox() + "," + dialBox("d1", 1) + "," + dialBox("d2", 2) + "," + dialBox("d3", 3));
        t_jpreset *x = presetOf(p_);
        listen(x, 1, "out2");
        listen(x, 3, "out4");
        return x;
    }
    void setDial(const char *id, long v) { object_attr_setlong(objectOf(p_, id), gensym("value"), v); }
    /* The slot's atoms as log text. */
    static std::string slotText(t_jpreset *x, long n)
    {
        auto *slot = static_cast<t_preobj *>(linklist_getindex(x->p_slots, n - 1));
        if (!slot)
            return "<none>";
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(slot->atoms, &ac, &av);
        std::string text;
        for (long i = 0; i < ac; ++i) {
            if (!text.empty())
                text += " ";
            // Object pointers differ from run to run, so only their being set or null goes into
            // the text.
            text += av[i].a_type == ATOM_OBJECT ? (av[i].a_w.w_obj ? "<obj>" : "<null>") : zovtest::atomLogText(av[i]);
        }
        return text;
    }
    // False both for a slot the list does not reach and for one that exists but was cleared or
    // never stored.
    static bool stored(t_jpreset *x, long n)
    {
        auto *slot = static_cast<t_preobj *>(linklist_getindex(x->p_slots, n - 1));
        return slot && slot->stored;
    }

    t_jpatcher *p_ = nullptr;
};

TEST_F(Preset, StoreRecallAndClearFollowTheSlotRules)
{
    // A recall by number is heard as the dials' values followed by the number from outlet 2. A
    // bang or a list replays the current slot without the number.
    struct Step {
        const char *message;
        Lines heard;
        long current;
    };
    /* Dials are d3 d2 d1 in box-list order (newest first); values 1, 2, 3 until set below. */
    const std::vector<Step> steps = {
        {"store 0", {}, 1},                      /* no current slot: slot 1 */
        {"store 5", {}, 1},                      /* current unchanged */
        {"int 5", {"d3 int 3", "d2 int 2", "d1 int 1", "out2 int 5"}, 5},
        {"int 7", {}, 5},                        /* empty: nothing, not even the number */
        {"bang", {"d3 int 3", "d2 int 2", "d1 int 1"}, 5},
        {"list 1 2", {"d3 int 3", "d2 int 2", "d1 int 1"}, 5},
        {"float 1.9", {"d3 int 3", "d2 int 2", "d1 int 1", "out2 int 1"}, 1},
        {"clear 0", {}, 0},                      /* clears the current slot 1 */
        {"bang", {}, 0},
        {"int 1", {}, 0},
        {"clear 0", {}, 0},                      /* no current: slot 1 again, none after */
        {"store 2049", {}, 0},
        {"clear 2049", {}, 0},
        {"store -1", {}, 0},
        {"int 2049", {}, 0},
        {"int 0", {}, 0},
        {"int -3", {}, 0},
    };
    t_jpreset *x = threeDials();
    // One box runs all the steps, so their order matters: "float 1.9" is cut to 1 and makes slot 1
    // current, "clear 0" therefore clears slot 1, and the later "int 1" finds it empty. The empty
    // lists after the stores also show that a store message sends nothing from outlet 4, which is
    // listened to.
    for (const Step &s : steps) {
        send(x, s.message);
        EXPECT_EQ(log(), s.heard) << s.message;
        EXPECT_EQ(x->p_current, s.current) << s.message;
    }
    // "store 5" made the list this long, filling 2 to 4 with slots that are not stored. The
    // refused numbers -1 and 2049 added nothing.
    EXPECT_EQ(linklist_getsize(x->p_slots), 5);
    // 2048 is the highest number accepted; 2049 was refused above.
    send(x, "store 2048");
    EXPECT_EQ(linklist_getsize(x->p_slots), 2048);
    EXPECT_TRUE(stored(x, 2048));
    send(x, "clearall");
    EXPECT_FALSE(stored(x, 2048));
    EXPECT_FALSE(stored(x, 5));
    EXPECT_EQ(linklist_getsize(x->p_slots), 2048); /* the list only grows */
}

TEST_F(Preset, StoringReplacesAndRecallRestoresTheValues)
{
    t_jpreset *x = threeDials();
    send(x, "store 1");
    setDial("d1", 10);
    setDial("d2", 20);
    send(x, "store 2");
    // A record is its own length, the target, the class name, the message and the value, so 5
    // counts itself. Slot 1 still holds the old values although the dials have changed since.
    EXPECT_EQ(slotText(x, 1), "5 <obj> presettest_dial int 3 5 <obj> presettest_dial int 2 5 <obj> presettest_dial int 1");
    send(x, "int 1");
    EXPECT_EQ(dialValue(objectOf(p_, "d1")), 1);
    EXPECT_EQ(dialValue(objectOf(p_, "d2")), 2);
    send(x, "int 2");
    EXPECT_EQ(dialValue(objectOf(p_, "d1")), 10);
    EXPECT_EQ(dialValue(objectOf(p_, "d2")), 20);
    setDial("d1", 99);
    send(x, "store 2"); /* replaces, does not append */
    // d2 is 20 here because the recall of slot 2 had set it back to that; only d1 was changed
    // afterwards. Three records, not six, show that the old ones are gone.
    EXPECT_EQ(slotText(x, 2), "5 <obj> presettest_dial int 3 5 <obj> presettest_dial int 20 5 <obj> presettest_dial int 99");
}

TEST_F(Preset, OutletOneAsksOnlyItsObjectsElseTheBoxWalkSkipsExclusions)
{
    // Cords count outlets from 0, so 0 is outlet 1 and 2 is outlet 3. In the last case d1 hangs on
    // both and is still asked, and d2 and d3 are left out because outlet 1 has cords at all. Its
    // cords are listed num first, yet d1 is heard first.
    struct Case {
        const char *name;
        std::vector<std::string> cords;
        const char *expected;
    };
    /* Box list order, newest first: sub, num, d3, d2, d1, preset. */
    const std::vector<Case> cases = {
        {"box walk: dials only (object boxes and subpatchers skipped)", {}, "d3 int 3|d2 int 2|d1 int 1"},
        {"outlet 3 excludes d2", {cord("preset", 2, "d2", 0)}, "d3 int 3|d1 int 1"},
        {"outlet 1 asks only its objects, whatever outlet 3 holds",
         {cord("preset", 0, "num", 0), cord("preset", 0, "d1", 0), cord("preset", 2, "d1", 0)},
         "d1 int 1|num int 7"},
    };
    for (const Case &c : cases) {
        std::string lines;
        for (const std::string &l : c.cords)
            lines += (lines.empty() ? "" : ",") + l;
        t_jpatcher *p = patcherOf(presetBox() + "," + dialBox("d1", 1) + "," + dialBox("d2", 2) + "," + dialBox("d3", 3) +
                                      "," + objectBox("num", "presettest_num 7") + "," + objectBox("sub", "p inner"),
                                  lines);
        // No outlet is listened to in this test, so the log holds the targets' lines alone,
        // without the preset's number.
        t_jpreset *x = presetOf(p);
        send(x, "store 1");
        send(x, "int 1");
        std::string heard;
        for (const std::string &line : log())
            heard += (heard.empty() ? "" : "|") + line;
        EXPECT_EQ(heard, c.expected) << c.name;
        // Each case has its own patcher, freed before the next, so no cord or box carries over.
        freePatcher(p);
    }
}

TEST_F(Preset, ExportedFunctionsFillOnlyWhileCollecting)
{
    // This object belongs to no preset. The three calls that follow come while no store is running
    // and must simply return.
    t_object *target = make("presettest_num 4");
    /* Nothing bound: no effect, no crash. */
    preset_int(target, 1);
    preset_set(target, 2);
    preset_store("osslf", target, gensym("a"), gensym("b"), 1, 2.5);
    t_jpatcher *p = patcherOf(presetBox() + "," + objectBox("num", "presettest_num 7"), cord("preset", 0, "num", 0));
    t_jpreset *x = presetOf(p);
    send(x, "store 1");
    EXPECT_EQ(slotText(x, 1), "5 <obj> presettest_num int 7");
    // The collecting slot is bound to this symbol only for the length of a store. A binding left
    // behind would let later calls write into a slot that is finished.
    EXPECT_EQ(zov::symbol_bound_object(gensym("_preset")), nullptr);
}

TEST_F(Preset, RecallSkipsOtherClassesUnlessRealclassMatchesAndFreedTargets)
{
    t_jpreset *x = threeDials();
    send(x, "store 1");
    /* d1 now claims to be of another class through "realclass": still recalled. Records
       naming another class are skipped, the rest replayed. */
    auto *slot = static_cast<t_preobj *>(linklist_getindex(x->p_slots, 0));
    long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(slot->atoms, &ac, &av);
    // Records are 5 atoms long with the class name at offset 2, so the first record's is atom 2
    // and the third's is 2 * 5 + 2 = 12.
    atom_setsym(av + 2, gensym("slider"));   /* d3's record: another class */
    atom_setsym(av + 12, gensym("slider"));  /* d1's record: another class */
    object_attr_setsym(objectOf(p_, "d1"), gensym("realclass"), gensym("slider"));
    // d3 is skipped because its record now says "slider" and the dial does not. d1's record says
    // the same, but its realclass agrees, so it is replayed. d2 is untouched.
    send(x, "int 1");
    EXPECT_EQ(log(), (Lines{"d2 int 2", "d1 int 1", "out2 int 1"}));
    /* A freed target is skipped and saved as "<invalid>". */
    object_method(p_, gensym("deleteobj"), boxOf(p_, "d2"));
    settle();
    send(x, "int 1");
    EXPECT_EQ(log(), (Lines{"d1 int 1", "out2 int 1"}));
    // The record of the deleted d2 stays in the slot; when saved, the text stands where its id
    // would be.
    EXPECT_NE(savedJson(x).find("\"<invalid>\""), std::string::npos);
}

TEST_F(Preset, SavedSlotsReloadWithTheirNumbersAndTargets)
{
    t_jpreset *x = threeDials();
    send(x, "store 2");
    setDial("d2", 22);
    send(x, "store 4");
    send(x, "store 6");
    send(x, "clear 6"); /* stored then cleared: not written */
    // Slots 2 and 4 are stored with different d2 values, so a reload that mixed up the numbers
    // would show in the recall below.
    const std::string json = savedJson(x);
    EXPECT_NE(json.find(R"("preset_data")"), std::string::npos);
    EXPECT_NE(json.find(R"("number" : 2)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("number" : 4)"), std::string::npos);
    EXPECT_EQ(json.find(R"("number" : 6)"), std::string::npos);
    // In the saved form the target's id takes the place of the object pointer, which would mean
    // nothing in another session.
    EXPECT_NE(json.find(R"("d2", "presettest_dial", "int", 22)"), std::string::npos) << json;

    /* Reloaded into a patcher with the same ids; the ids resolve at loadbang. */
    t_dictionary *d = dictionary_fromjson(json.c_str());
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, gensym("preset_data"), &ac, &av);
    // The new dials start at 0, so the values heard later can only come from the loaded data. The
    // preset's own id differs on purpose.
    t_jpatcher *q = patcherOf(presetBox("copy") + "," + dialBox("d1", 0) + "," + dialBox("d2", 0) + "," + dialBox("d3", 0));
    t_jpreset *y = presetOf(q, "copy");
    object_attr_setvalueof(y, gensym("preset_data"), ac, av);
    // The atoms belong to the dictionary, so it may be freed only after the attribute has been set
    // from them.
    object_free(d);
    // Until loadbang the records hold ids instead of objects, since the boxes they name may not
    // exist yet while a patcher is loading.
    EXPECT_TRUE(y->p_idspending);
    object_method(y, gensym("loadbang"));
    EXPECT_FALSE(y->p_idspending);
    // The highest number written was 4. Slots 1 and 3 exist only to keep the numbering and are not
    // stored.
    EXPECT_EQ(linklist_getsize(y->p_slots), 4);
    EXPECT_FALSE(stored(y, 1));
    // The number travels as the pointer-sized argument that the int method expects. No "out2" line
    // follows, as this box's outlets are not listened to.
    object_method(y, gensym("int"), reinterpret_cast<void *>(4));
    EXPECT_EQ(log(), (Lines{"d3 int 3", "d2 int 22", "d1 int 1"}));
    std::string again = savedJson(y);
    // The two boxes differ in their id alone. With that replaced, the second save must equal the
    // first character by character.
    again.replace(again.find("\"copy\""), 6, "\"preset\"");
    EXPECT_EQ(again, json);
}

TEST_F(Preset, SlotDataEntriesThatNameNoSlotAreIgnored)
{
    // The bad entries are numbers below 1, missing or empty data, a number given as text or as a
    // fraction, and items that are no dictionary. The valid entry for slot 2 comes after them, so
    // it also shows that a bad entry does not end the reading.
    const char *entries = R"({"preset_data": [
        {"number": 0, "data": [5, "d1", "presettest_dial", "int", 9]},
        {"number": -2, "data": [5, "d1", "presettest_dial", "int", 9]},
        {"number": 3},
        {"number": 4, "data": []},
        {"number": "5", "data": [5, "d1", "presettest_dial", "int", 9]},
        {"number": 2.5, "data": [5, "d1", "presettest_dial", "int", 9]},
        7, "text",
        {"number": 2, "data": [5, "d1", "presettest_dial", "int", 9]},
        {"number": 70000, "data": [5, "d1", "presettest_dial", "int", 9]}]})";
    t_dictionary *d = dictionary_fromjson(entries);
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, gensym("preset_data"), &ac, &av);
    t_jpreset *x = threeDials();
    zovtest::consoleTexts();
    object_attr_setvalueof(x, gensym("preset_data"), ac, av);
    object_free(d);
    // Entries 3 and 4 have acceptable numbers but no data, and must not lengthen the list either;
    // 2 is reached through the valid entry alone.
    EXPECT_EQ(linklist_getsize(x->p_slots), 2);
    EXPECT_FALSE(stored(x, 1));
    EXPECT_TRUE(stored(x, 2));
    bool refused = false;
    // 70000 is the one entry whose refusal is looked for on the console, by its number in the
    // message.
    for (const std::string &line : zovtest::consoleTexts())
        refused |= line.find("preset: slot 70000 out of range") != std::string::npos;
    EXPECT_TRUE(refused);
    // No loadbang is sent in this test, yet the id "d1" in the loaded record reaches the dial.
    send(x, "int 2");
    EXPECT_EQ(log(), (Lines{"d1 int 9", "out2 int 2"}));
}

TEST_F(Preset, StdargsMakesTheOldLineIntoAttributes)
{
    t_dictionary *d = dictionary_new();
    t_atom args[4] = {zov::longAtom(10), zov::longAtom(20), zov::longAtom(60), zov::longAtom(30)};
    // The method is taken from the class because it works on a dictionary before any box exists.
    method stdargs = class_method(class_findbyname(gensym("box"), gensym("preset")), gensym("stdargs"));
    ASSERT_NE(stdargs, nullptr);
    // A method pointer has a generic type, so it must be cast to the function's real signature
    // before the call.
    reinterpret_cast<void (*)(t_dictionary *, t_symbol *, long, t_atom *)>(reinterpret_cast<void (*)()>(stdargs))(
        d, gensym("preset"), 4, args);
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, gensym("patching_rect"), &ac, &av);
    // Stops here on a wrong count, since the next check reads the third atom.
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getlong(av + 2), 60);
    // v is reused for all three keys. Their expected values 8, 4 and 2 differ, so a missing key
    // cannot pass on what the former one left. None of the three was among the four numbers given.
    t_atom_long v = 0;
    dictionary_getlong(d, gensym("bubblesize"), &v);
    EXPECT_EQ(v, 8);
    dictionary_getlong(d, gensym("margin"), &v);
    EXPECT_EQ(v, 4);
    dictionary_getlong(d, gensym("spacing"), &v);
    EXPECT_EQ(v, 2);
    object_free(d);
}

TEST_F(Preset, CreationNeedsADictionaryAndTakesAttributesOldAndNew)
{
    // Without a dictionary there is nothing to build the box from, and null is returned instead of
    // a half-made object.
    EXPECT_EQ(jpreset_new(gensym("preset"), 0, nullptr), nullptr);
    t_jpreset *plain = presetOf(patcherOf(presetBox("plain")), "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->p_embed, 1);
    EXPECT_EQ(plain->p_bubblesize, 8);
    EXPECT_EQ(plain->p_current, 0);
    // Symbols are unique, so comparing the pointers is enough to show that no storage name is set.
    EXPECT_EQ(plain->p_storagename, gensym(""));
    t_jpatcher *p = patcherOf(presetBox("preset", R"(, "bubblesize": 1, "margin": 9, "spacing": 9, "showtrack": 1,)"
                                                  R"( "stored1": [0.1, 0.2, 0.3, 1.0], "embed": 0)"));
    t_jpreset *x = presetOf(p);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->p_margin, 4); /* obsolete: dropped */
    EXPECT_EQ(x->p_spacing, 4);
    // The given size of 1 is raised to a usable minimum. The margin and spacing of 9 above are not
    // limited but ignored, leaving 4.
    EXPECT_GE(x->p_bubblesize, 2);
    EXPECT_EQ(x->p_embed, 0);
    EXPECT_DOUBLE_EQ(x->p_stored1.green, 0.2);
    EXPECT_EQ(outlet_count(&x->p_box.b_ob), 4);
    struct Assist {
        long m, a;
        const char *text;
    };
    // m is 1 for the inlet and 2 for the outlets, and a counts from 0, so {2, 3} is outlet 4.
    for (const Assist &c : std::vector<Assist>{{1, 0, "Store or Recall Presets"},
                                               {2, 0, "Connect to Objects to Include in a Preset"},
                                               {2, 1, "Preset Number When Recalled"},
                                               {2, 2, "Connect to Objects to Exclude From a Preset"},
                                               {2, 3, "Preset Number When Stored"}})
        EXPECT_EQ(assist(&x->p_box.b_ob, c.m, c.a), c.text);
}

} // namespace
