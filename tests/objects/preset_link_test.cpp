/* The preset box's preset files, its link to a storage object, and old documents' slot data
   (the "#N vpreset" and "#X append" lines played through message evaluation). */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kernel/atomarray.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/presettest.h"
#include "testconsole.h"

namespace {

using zovtest::dialBox;
using zovtest::presetBox;
using Lines = std::vector<std::string>;

// Reading the console texts also empties them, so a second call sees only rows written since the
// first. A test that asks several questions of the same rows has to keep them in a variable.
bool consoleHas(const std::string &text)
{
    for (const std::string &line : zovtest::consoleTexts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Slot numbers start at 1 and list positions at 0, so slot 1 is entry 0. stored() takes a null
// entry as a slot that is not stored.
t_preobj *slotOf(t_jpreset *x, long n) { return static_cast<t_preobj *>(linklist_getindex(x->p_slots, n - 1)); }
bool stored(t_jpreset *x, long n) { return slotOf(x, n) && slotOf(x, n)->stored; }

// Walks the list by position, so the result is in ascending order whatever order the slots were
// stored in.
std::vector<long> storedSlots(t_jpreset *x)
{
    std::vector<long> out;
    for (long n = 1; n <= linklist_getsize(x->p_slots); ++n)
        if (stored(x, n))
            out.push_back(n);
    return out;
}

// Gives each test a temporary folder of its own, so files written by one test cannot be read by
// another.
class PresetFiles : public zovtest::PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "zov-presetfiles-XXXXXX").string();
        // mkdtemp creates the folder and writes its final name over the X's in the buffer, so it
        // needs writable characters, and dir_ is copied from them afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // The base class is torn down first, while the folder still exists; the folder goes last.
        PresetTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::string file(const char *name) const { return (std::filesystem::path(dir_) / name).string(); }
    // A missing file reads as an empty string, in which a search finds nothing. A check that some
    // text is absent therefore needs a check beside it that other text is present.
    static std::string contents(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

TEST_F(PresetFiles, WriteOfOneSlotAndReadReplaceOnlyThatSlot)
{
    t_jpatcher *p = patcherOf(presetBox() + "," + dialBox("d1", 1) + "," + dialBox("d2", 2));
    t_jpreset *x = presetOf(p);
    send(x, "store 1");
    // d1 moves from 1 to 30 between the two stores, so slots 1 and 3 hold different data and slot
    // 2 is left unstored.
    object_attr_setlong(objectOf(p, "d1"), gensym("value"), 30);
    send(x, "store 3");
    const std::string path = file("three.zovpresets");
    send(x, "write 3 " + path);
    // The file steps are queued, so the file is looked at only after settle().
    settle();
    const std::string written = contents(path);
    EXPECT_NE(written.find(R"("number" : 3)"), std::string::npos) << written;
    EXPECT_EQ(written.find(R"("number" : 1)"), std::string::npos);
    EXPECT_NE(written.find(R"("d1", "presettest_dial", "int", 30)"), std::string::npos);
    // The slot number given with "write 3" is kept only for that write; left at 3, it would limit
    // the plain "write" further down to one slot.
    EXPECT_EQ(x->p_writeslot, 0);

    // A second patcher with the same dial ids but another preset name: the records find their
    // targets by id. Its dials start at 0, so the 2 and 30 recalled below can only come from the
    // file.
    t_jpatcher *q = patcherOf(presetBox("other") + "," + dialBox("d1", 0) + "," + dialBox("d2", 0));
    t_jpreset *y = presetOf(q, "other");
    send(y, "store 1");
    send(y, "read " + path);
    settle();
    // Slot 1 was stored here and is not in the file, so it has to outlive the read; slot 3 arrives
    // from the file.
    EXPECT_EQ(storedSlots(y), (std::vector<long>{1, 3}));
    EXPECT_FALSE(y->p_idspending); /* the loadbang step runs after a read */
    log();
    send(y, "int 3");
    EXPECT_EQ(log(), (Lines{"d2 int 2", "d1 int 30"}));

    /* Everything: all stored slots. */
    send(x, "write " + file("all.zovpresets"));
    settle();
    EXPECT_NE(contents(file("all.zovpresets")).find(R"("number" : 1)"), std::string::npos);
}

TEST_F(PresetFiles, ReadRefusesMissingAndForeignFilesAndDialogsCancel)
{
    t_jpatcher *p = patcherOf(presetBox() + "," + dialBox("d1", 1));
    t_jpreset *x = presetOf(p);
    // The one slot that the refused reads and cancelled dialogs below must leave as it was.
    send(x, "store 2");
    zovtest::consoleTexts();
    send(x, "read " + file("missing.zovpresets"));
    settle();
    EXPECT_TRUE(consoleHas("preset: file " + file("missing.zovpresets") + " not found"));
    std::ofstream(file("old.txt")) << "old preset text";
    send(x, "read " + file("old.txt"));
    settle();
    EXPECT_TRUE(consoleHas("importing old preset files not implemented"));
    /* A read type of its own: a JSON file is not of type "TEXT". */
    send(x, "write " + file("mine.zovpresets"));
    settle();
    send(x, "name TEXT");
    send(x, "read " + file("mine.zovpresets"));
    settle();
    // The file is there, but a type mismatch is reported in the same words as a missing file.
    EXPECT_TRUE(consoleHas("preset: file " + file("mine.zovpresets") + " not found"));
    /* No name: the headless dialogs answer cancel. */
    send(x, "read");
    send(x, "write 2");
    settle();
    EXPECT_EQ(storedSlots(x), std::vector<long>{2});
}

TEST_F(PresetFiles, DeferredStepsOfAFreedBoxAreSkipped)
{
    t_jpatcher *p = patcherOf(presetBox() + "," + dialBox("d1", 1));
    t_jpreset *x = presetOf(p);
    send(x, "store 1");
    /* Sent from another thread, the file steps wait for the main thread. */
    std::thread([&] {
        send(x, "write " + file("late.zovpresets"));
        send(x, "read " + file("late.zovpresets"));
    }).join();
    // Setting the storage name queues a linking step as well, so three kinds of step are waiting
    // when the box is freed. settle() then runs the queues with the box gone, and a write that
    // still ran would leave the file behind.
    object_attr_setsym(x, gensym("pattrstorage"), gensym("ps"));
    freePatcher(p);
    settle();
    EXPECT_FALSE(std::filesystem::exists(file("late.zovpresets")));
}

class PresetStorage : public zovtest::PresetTest {
protected:
    /* A preset box naming the storage "ps"; the link is made once the queues run. */
    t_jpreset *linking(const char *name = "ps")
    {
        // The link goes by the storage box's varname "ps", not by its id "store". Passing another
        // name gives a preset box whose storage cannot be found.
        p_ = patcherOf(presetBox("preset", std::string(R"(, "pattrstorage": ")") + name + "\"") + "," +
                       R"({"box": {"zovclass": "newobj", "id": "store", "patching_rect": [0, 0, 60, 22],)"
                       R"( "text": "pattrstorage", "varname": "ps"}})");
        return presetOf(p_);
    }
    t_jpreset *linked(const char *name = "ps")
    {
        t_jpreset *x = linking(name);
        settle();
        return x;
    }
    t_jpatcher *p_ = nullptr;
};

TEST_F(PresetStorage, LinkedBoxHandsEveryStepToTheStorage)
{
    usedSlots() = {2, {2, 5}, true};
    t_jpreset *x = linked();
    ASSERT_EQ(x->p_storagename, gensym("ps"));
    EXPECT_EQ(storedSlots(x), (std::vector<long>{2, 5}));
    listen(x, 1, "out2");
    // The steps run in order on one box and lean on the marks 2 and 5 from the storage. "int 2" is
    // marked, so it reaches the storage and then the second outlet; "int 4" is unmarked and sends
    // nothing. "clear" and "clearall" both become "delete", with and without a slot number.
    struct Step {
        const char *message;
        Lines heard;
    } steps[] = {
        {"store 3", {"storage store 3"}},
        {"int 2", {"storage int 2", "out2 int 2"}},
        {"int 4", {}},
        {"clear 2", {"storage delete 2"}},
        {"clearall", {"storage delete"}},
        {"read foo", {"storage read foo"}},
        {"write 3 bar", {"storage write 3 bar"}},
    };
    for (const Step &s : steps) {
        send(x, s.message);
        EXPECT_EQ(log(), s.heard) << s.message;
    }
    const std::string json = savedJson(x);
    EXPECT_NE(json.find(R"("pattrstorage" : "ps")"), std::string::npos) << json;
    // A linked box saves the storage's name and none of the slot data, since the slots belong to
    // the storage.
    EXPECT_EQ(json.find("preset_data"), std::string::npos);
    // Only slot 3 has a name in the storage, so its label carries one and slot 2 shows its bare
    // number.
    namedSlots() = {3};
    EXPECT_EQ(zov::objects::presetSlotLabel(x, 3), "3: name3");
    EXPECT_EQ(zov::objects::presetSlotLabel(x, 2), "2");
}

TEST_F(PresetStorage, SlotModifiedRebuildsTheMarksAndLeavesNoCurrentSlot)
{
    usedSlots() = {2, {2, 5}, true};
    t_jpreset *x = linked();
    send(x, "int 2");
    EXPECT_EQ(x->p_current, 2);
    // The new list replaces the old marks instead of adding to them: 2 and 5 go, 1 and 7 come, and
    // the 0 marks nothing because slots start at 1.
    usedSlots() = {3, {1, 7, 0}, true};
    storageModified(p_, "store");
    EXPECT_EQ(storedSlots(x), (std::vector<long>{1, 7}));
    EXPECT_EQ(x->p_current, 0);
    EXPECT_EQ(x->p_storagename, gensym("ps"));
}

/* The storage is an outside class: whatever it does (attach, notify, free boxes) may take the
   global region, whose notifications take the box's lock. So the box lets go of its lock
   before every step reaches the storage. */
TEST_F(PresetStorage, TheStorageHearsEveryStepWithTheBoxUnlocked)
{
    usedSlots() = {1, {2}, true};
    // The link is left unmade until the probe below is installed, so the first "usedslotlist" is
    // checked as well.
    t_jpreset *x = linking();
    Lines heard;
    // Appends " locked" to a step's name when the box's lock cannot be had from elsewhere, so one
    // comparison covers both the order of the steps and the state of the lock.
    storageHeard() = [&](const char *what) { heard.push_back(what + std::string(zovtest::lockFreeElsewhere(x) ? "" : " locked")); };
    settle();
    for (const char *m : {"store 3", "int 2", "clear 2"})
        send(x, m);
    storageModified(p_, "store");
    // The first "usedslotlist" comes from making the link, the last from the rebuild after the
    // storage reports a change.
    EXPECT_EQ(heard, (Lines{"usedslotlist", "store", "int", "delete", "usedslotlist"}));
    EXPECT_EQ(x->p_storagename, gensym("ps"));
}

TEST_F(PresetStorage, UsedSlotListsThatFailOrLieMarkNothing)
{
    struct Case {
        zovtest::StorageAnswer answer;
        // A negative count marks nothing, even with a 4 in the list. A bad slot number is dropped
        // on its own: of 70000 and 3, the 3 is still marked.
        std::vector<long> marked;
    } cases[] = {
        {{-1, {4}, true}, {}},
        {{10, {}, false}, {}},
        {{-5, {}, true}, {}},
        {{2, {70000, 3}, true}, {3}},
        {{1, {-4}, true}, {}},
    };
    for (const Case &c : cases) {
        usedSlots() = c.answer;
        t_jpreset *x = linked();
        EXPECT_EQ(storedSlots(x), c.marked) << c.answer.count;
        freePatcher(p_);
    }
}

TEST_F(PresetStorage, UnknownNamesMakeNoLinkAndEmptyNamesDropIt)
{
    t_jpreset *x = linked("nothere");
    // A name that leads nowhere is emptied, and the box goes back to keeping its own slots, as the
    // "store 1" below shows.
    EXPECT_EQ(x->p_storagename, gensym(""));
    EXPECT_EQ(x->p_storage, nullptr);
    send(x, "store 1");
    EXPECT_TRUE(stored(x, 1));
    freePatcher(p_);

    usedSlots() = {1, {4}, true};
    x = linked();
    EXPECT_NE(x->p_storage, nullptr);
    object_attr_setsym(x, gensym("pattrstorage"), gensym(""));
    settle();
    EXPECT_EQ(x->p_storage, nullptr);
    EXPECT_EQ(storedSlots(x), std::vector<long>{}); /* dropping the link clears the slots */
}

TEST_F(PresetStorage, FreedStorageDropsTheLink)
{
    usedSlots() = {1, {4}, true};
    t_jpreset *x = linked();
    // The storage goes through the patcher's own delete message while the preset box lives on, so
    // the box must let go of its pointer to it.
    object_method(p_, gensym("deleteobj"), boxOf(p_, "store"));
    settle();
    EXPECT_EQ(x->p_storage, nullptr);
    send(x, "store 1");
    // Nothing reaches a storage any more; the store lands in the box's own slot list.
    EXPECT_EQ(log(), Lines{});
    EXPECT_TRUE(stored(x, 1));
}

// Old slot data arrives before its box: play() leaves a carrier object bound to the symbol "#X",
// and the next preset box made takes the slots from it. So play() has to come before made().
class PresetLegacy : public zovtest::PresetTest {
protected:
    /* Evaluates message lines given as atoms; a line ends at each ATOM_SEMICOLON atom. */
    static void play(const std::vector<std::vector<t_atom>> &lines)
    {
        t_binbuf *b = binbuf_new();
        // Each line is copied because the insert is given a writable atom pointer and the test's
        // lines are const.
        for (std::vector<t_atom> line : lines)
            binbuf_insert(b, nullptr, static_cast<long>(line.size()), line.data());
        binbuf_eval(b, 0, nullptr, nullptr);
        object_free(b);
    }
    static t_atom s(const char *text) { return zov::symbolAtom(gensym(text)); }
    static t_atom l(t_atom_long n) { return zov::longAtom(n); }
    /* "#X append slot 0 atoms..." */
    static std::vector<t_atom> append(long slot, std::vector<t_atom> atoms)
    {
        std::vector<t_atom> line = {s("#X"), s("append"), l(slot), l(0)};
        line.insert(line.end(), atoms.begin(), atoms.end());
        return line;
    }
    /* Boxes: preset, d1, d2 (list positions 2, 1, 0). */
    t_jpreset *made()
    {
        p_ = patcherOf(presetBox() + "," + dialBox("d1", 1) + "," + dialBox("d2", 2));
        return presetOf(p_);
    }
    t_jpatcher *p_ = nullptr;
};

TEST_F(PresetLegacy, OldSlotsLoadAndRecallByPosition)
{
    // An old record is a list position, three more atoms, a selector with its arguments, and a
    // semicolon. Both append lines add to slot 1. Position 0 is d2 and 1 is d1; 99 has no box.
    play({{s("#N"), s("vpreset"), l(0)},
          append(1, {l(0), l(0), l(0), l(0), s("int"), l(5), s(";")}),
          append(1, {l(1), s("x"), s("y"), s("z"), s("set"), l(6), s(";"), l(99), l(0), l(0), l(0), s("int"), l(7),
                     s(";")})});
    t_jpreset *x = made();
    ASSERT_TRUE(x->p_legacypending);
    EXPECT_EQ(storedSlots(x), std::vector<long>{1});
    // Taking the slots also frees the symbol, so a later preset box does not find the same
    // carrier.
    EXPECT_EQ(zov::symbol_bound_object(gensym("#X")), nullptr);
    send(x, "int 1"); /* the loadbang step runs first */
    EXPECT_FALSE(x->p_legacypending);
    EXPECT_EQ(log(), (Lines{"d2 int 5", "d1 set 6"}));
    const std::string json = savedJson(x);
    // Conversion turns positions into ids and puts a length in front, five atoms for each record
    // here. The record for position 99 is kept with "<invalid>" as target and class, though it
    // sent nothing.
    EXPECT_NE(json.find(R"([ 5, "d2", "presettest_dial", "int", 5, 5, "d1", "presettest_dial", "set", 6, 5, "<invalid>", "<invalid>", "int", 7 ])"),
              std::string::npos)
        << json;
}

TEST_F(PresetLegacy, ShortRecordsDropAndSlotsWithoutSemicolonsStay)
{
    // In slot 1 the first three records are too short to hold a selector and are dropped, and the
    // fourth is good. Slot 2 has no semicolon and slot 3 has nothing else. Slots 0 and 70000 are
    // out of range, and the last two lines carry no slot or no atoms.
    play({{s("#N"), s("vpreset")},
          append(1, {l(0), s(";"), s(";"), l(0), l(0), l(0), l(0), s(";"), l(0), l(0), l(0), l(0), s("int"), l(8), s(";")}),
          append(2, {l(0), l(0), l(0), l(0), s("int"), l(9)}),
          append(3, {s(";")}),
          append(0, {l(1), s(";")}),
          append(70000, {l(1), s(";")}),
          {s("#X"), s("append")},
          {s("#X"), s("append"), l(4)}});
    zovtest::consoleTexts();
    t_jpreset *x = made();
    object_method(x, gensym("loadbang"));
    send(x, "int 1");
    EXPECT_EQ(log(), Lines{"d2 int 8"});
    send(x, "int 2"); /* unconverted: nothing walkable */
    send(x, "int 3");
    EXPECT_EQ(log(), Lines{});
    // The list ends at slot 3: neither 70000 nor the bare "append 4" made it longer.
    EXPECT_EQ(linklist_getsize(x->p_slots), 3);
}

TEST_F(PresetLegacy, AnotherObjectOnPoundXLeavesAnEmptyList)
{
    t_object *other = make("presettest_num 1");
    // Binds an object that is not a carrier, so the new box has to check what it finds on "#X"
    // before taking slots from it.
    gensym("#X")->s_thing = other;
    t_jpreset *x = made();
    // Unbound by hand so that the test's object does not stay on the symbol for whatever looks
    // there next.
    gensym("#X")->s_thing = nullptr;
    EXPECT_FALSE(x->p_legacypending);
    EXPECT_EQ(linklist_getsize(x->p_slots), 0);
}

/* An old file's carrier is the preset box's once it takes the slots: freed by the box alone,
   with no row about objects left out of a box. A carrier no box took is a real loss and says so. */
TEST_F(PresetLegacy, OldFileCarrierIsFreedOnceByThePresetBoxThatTookIt)
{
    struct Case {
        const char *name;
        const char *boxLine;
        bool slotTaken;
        bool lossReported;
    };
    const Case cases[] = {
        {"taken.txt", "#P preset 20 20 60;\n", true, false},
        {"untaken.txt", "#P comment 20 20 60 words;\n", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The two files differ only in the box line. "#X append 2 0" puts an empty slot 2 in the
        // carrier, which is enough to see whether the preset box took it.
        writeFile(c.name, std::string("zov v2;\n#N vpatcher 10 59 610 459;\n#N vpreset 1;\n#X append 2 0;\n") +
                              c.boxLine + "#P pop;\n");
        zovtest::consoleTexts();
        auto *p = reinterpret_cast<t_jpatcher *>(load(c.name));
        ASSERT_NE(p, nullptr);
        // Kept in a variable because reading empties the console, and two questions are asked of
        // the same rows.
        const std::vector<std::string> rows = zovtest::consoleTexts();
        auto said = [&](const char *text) {
            return std::any_of(rows.begin(), rows.end(), [&](const std::string &r) { return r.find(text) != std::string::npos; });
        };
        EXPECT_FALSE(said("bad object"));
        EXPECT_EQ(said("not placed in a box"), c.lossReported);
        t_object *box = jpatcher_get_firstobject(p);
        ASSERT_NE(box, nullptr);
        if (c.slotTaken) {
            ASSERT_EQ(object_classname(box), gensym("preset"));
            EXPECT_EQ(storedSlots(reinterpret_cast<t_jpreset *>(box)), std::vector<long>{2});
        }
        // Holds in both cases: the carrier leaves the symbol whether a box took its slots or it
        // was reported as lost.
        EXPECT_EQ(zov::symbol_bound_object(gensym("#X")), nullptr);
    }
}

TEST_F(PresetLegacy, ACarrierNoBoxTookOverIsFreedWithItsSlots)
{
    play({{s("#N"), s("vpreset")}, append(3, {l(0), l(0), l(0), l(0), s("int"), l(5), s(";")})});
    t_object *carrier = zov::symbol_bound_object(gensym("#X"));
    ASSERT_NE(carrier, nullptr);
    // With no preset box made, the carrier still owns its slots. Freeing it must release them and
    // clear the symbol, which would otherwise point at a freed object.
    object_free(carrier);
    EXPECT_EQ(gensym("#X")->s_thing, nullptr);
}

} // namespace
