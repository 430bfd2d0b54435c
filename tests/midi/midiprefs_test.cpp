/*
 * Checks that a driver's port settings survive being written to a preferences file and read back.
 * Saving produces lines of messages and restoring runs them, so the tests look at the exact text,
 * at the port fields after a restore, and at names or damage that could turn into other messages.
 * Settings are changed or ports rebuilt between save and restore, since otherwise the old values
 * would pass for restored ones.
 */
#include <gtest/gtest.h>

#include <random>

#include "kernel/symbols.h"
#include "files/textpreferences.h"
#include "midi/miditest.h"
#include "object/objects.h"
#include "testconsole.h"

namespace {

using zovtest::MidiTest;

class MidiPrefs : public MidiTest {
protected:
    void TearDown() override
    {
        // The files lie outside the fixture's objects, so without this the next test's restore
        // would read them.
        removePrefsFile("midi@fakemidi.txt");
        removePrefsFile("zovmidiprefs.txt");
        MidiTest::TearDown();
    }
    static void save() { sysmidi_savedriverprefs(driver(), sysmidi_getinstance()); }
};

// The fourth argument of portenable is 1 for an output and 0 for an input, the reverse of the
// direction passed to sysmidi_indextoport. The last line of the file is the driver's own,
// addressed to #MD.
TEST_F(MidiPrefs, WritesOneGroupOfLinesPerSavedPort)
{
    makePorts({"Bus 1"}, {});
    sysmidi_indextoport(0, 1)->p_abbrev = 1;
    // Lacks the SAVED flag, so no line of the file may mention it.
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym("Hidden"), driver(), 1, SYSMIDI_ENABLED);
    // A created port gets an extra createport line ahead of its settings, so that it exists when
    // they are read. Without the ENABLED flag its portenable line says 0.
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym("Made"), driver(), 0, SYSMIDI_CREATED | SYSMIDI_SAVED);
    sysmidi_indextoport(0, 0)->p_offset = -16;
    save();
    EXPECT_EQ(prefsFileText("midi@fakemidi.txt"),
              "zov midi driverselect \"\";\n"
              "#SM portabbrev innum \"Bus 1\" 1;\n"
              "#SM portoffset innum \"Bus 1\" 0;\n"
              "#SM portenable \"Bus 1\" 1 0;\n"
              "#SM createport outnum Made;\n"
              "#SM portabbrev outnum Made 0;\n"
              "#SM portoffset outnum Made -16;\n"
              "#SM portenable Made 0 1;\n"
              "#MD fakesetting 7;\n");
}

TEST_F(MidiPrefs, ReadingRestoresSettingsAndRecreatesPorts)
{
    makePorts({"Bus 1", "Other"}, {"Out"});
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym("Made"), driver(), 1, SYSMIDI_CREATED | SYSMIDI_SAVED | SYSMIDI_ENABLED);
    t_midiport *bus = sysmidi_nametoport(gensym("Bus 1"), 1);
    bus->p_abbrev = 3;
    bus->p_offset = 48;
    sysmidi_nametoport(gensym("Out"), 0)->p_enabled = 0;
    save();
    // Builds the ports anew with default settings and without the created one, so what is found
    // below comes from the file.
    makePorts({"Bus 1", "Other"}, {"Out"});
    takeLog();
    sysmidi_restoreprefs(driver());
    bus = sysmidi_nametoport(gensym("Bus 1"), 1);
    EXPECT_EQ(bus->p_abbrev, 3);
    EXPECT_EQ(bus->p_offset, 48);
    EXPECT_EQ(sysmidi_nametoport(gensym("Out"), 0)->p_enabled, 0);
    ASSERT_NE(sysmidi_nametoport(gensym("Made"), 1), nullptr) << "the driver made the created port again";
    const std::vector<std::string> calls = takeLog().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "createinport Made"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "fakesetting 7"), calls.end());
    // The symbol is bound to the driver just while the file is read and must be free again
    // afterwards.
    EXPECT_EQ(gensym("#MD")->s_thing, nullptr);
}

TEST_F(MidiPrefs, AwkwardNamesReadBackAsThemselvesAndRunNothingElse)
{
    // The names hold the characters that end, split, quote or substitute in message text, and one
    // is 1000 characters long.
    const std::vector<std::string> names = {
        "a; #SM autosetup", "b, c", "$1 d", "e \"quoted\"", "f\\g", "h;", std::string(1000, 'x'), "{ curly }", "'apostrophe'",
    };
    makePorts(names, {"Watch"});
    long k = 0;
    // Gives each name its own number, 5 for the first up to 13 for the ninth, so a mix-up between
    // two names would show.
    for (const std::string &n : names)
        sysmidi_nametoport(gensym(n.c_str()), 1)->p_abbrev = static_cast<int16_t>(++k + 4);
    save();
    for (const std::string &n : names)
        sysmidi_nametoport(gensym(n.c_str()), 1)->p_abbrev = 0;
    sysmidi_restoreprefs(driver());
    k = 0;
    for (const std::string &n : names)
        EXPECT_EQ(sysmidi_nametoport(gensym(n.c_str()), 1)->p_abbrev, ++k + 4) << n.substr(0, 40);
    // The first name contains a whole autosetup message; had it run, this port would have been
    // given a letter.
    EXPECT_EQ(sysmidi_nametoport(gensym("Watch"), 0)->p_abbrev, 0) << "no autosetup ran";
}

/* Line 1 of every file goes to the application object, whose "midi" passes the rest on to
   the registry. */
TEST_F(MidiPrefs, TheApplicationObjectsMidiLinesReachTheRegistry)
{
    makePorts({"Bus 1"}, {});
    writePrefsFile("midi@fakemidi.txt", "zov midi driverselect \"\";\n"
                                        "zov midi portabbrev innum \"Bus 1\" 5;\n");
    zovtest::consoleTexts();
    sysmidi_restoreprefs(driver());
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{}) << "driverselect does nothing, quietly";
    EXPECT_EQ(sysmidi_nametoport(gensym("Bus 1"), 1)->p_abbrev, 5);
}

TEST_F(MidiPrefs, TheOlderFileServesOnlyTheCoremidiDriver)
{
    makePorts({"Legacy"}, {});
    t_binbuf *older = textpreferences_open(); /* through the file layer, which then knows the file */
    textpreferences_add(older, "sss", gensym("midi"), gensym("driverselect"), gensym(""));
    textpreferences_addraw(older, "ssssl", gensym("#SM"), gensym("portoffset"), gensym("innum"), gensym("Legacy"), 64);
    ASSERT_EQ(textpreferences_close(older, "zovmidiprefs.txt", prefsFolder()), 0);
    // The other driver goes first, while the offset is still 0; after the coremidi restore sets 64
    // this check could not tell anything.
    t_object *other = zovtest::newFakeDriver("othermidi");
    sysmidi_restoreprefs(other);
    EXPECT_EQ(sysmidi_indextoport(0, 1)->p_offset, 0);
    t_object *core = zovtest::newFakeDriver("coremidi");
    sysmidi_restoreprefs(core);
    EXPECT_EQ(sysmidi_indextoport(0, 1)->p_offset, 64);
    object_free(other);
    object_free(core);
}

TEST_F(MidiPrefs, DamagedFilesDoNoHarm)
{
    makePorts({"Bus 1"}, {"Out"});
    save();
    const std::string good = prefsFileText("midi@fakemidi.txt");
    // A fixed seed makes a failing round repeatable. Each round damages a new copy of the good
    // text with one to eight edits.
    std::mt19937 random(61);
    for (int round = 0; round < 200; ++round) {
        std::string text = good;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            // The loop condition keeps the size above zero here, since a remainder by zero is
            // undefined.
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.erase(at, 1 + random() % 12);
                break;
            default:
                // The literal holds nine characters, so the index 0-8 does not reach its ending
                // null.
                text.insert(at, 1, "\";,$\\{}#0"[random() % 9]);
                break;
            }
        }
        writePrefsFile("midi@fakemidi.txt", text);
        sysmidi_restoreprefs(driver());
    }
    EXPECT_NE(sysmidi_nametoport(gensym("Out"), 0), nullptr) << "no line deleted a port";
    EXPECT_EQ(gensym("#MD")->s_thing, nullptr);
    // Runs work that the damaged lines may have deferred, while the ports are still there.
    pumpToIdle();
}

} // namespace
