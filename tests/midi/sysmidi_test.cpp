/*
 * Exercises the MIDI port registry from both its sides: messages sent to the object bound to
 * "#SM", and direct sysmidi_ calls. A test makes its ports with makePorts, sends text through
 * sendRegistry, then reads the result from the port fields, the fake driver's call log or the
 * console lines. The log and the console gather output between steps, so tests empty them just
 * before the step they measure. Tests that add a driver of their own take it out of the registry
 * again before freeing it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "midi/sysmidiinternal.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"

namespace {

using zovtest::MidiTest;

class Registry : public MidiTest {};

// The first word becomes the selector and the rest its arguments, so "abbrev innum 0 4" sends
// abbrev with three atoms. The text must begin with a symbol, because atoms[0] is read without a
// check. The result is dropped: callers judge a message by its effects.
void sendRegistry(const std::string &text)
{
    std::vector<t_atom> atoms = zovtest::atomsFromText(text);
    object_method_typed(gensym("#SM")->s_thing, atoms[0].a_w.w_sym, static_cast<long>(atoms.size()) - 1,
                        atoms.data() + 1, nullptr);
}

TEST_F(Registry, ParsesPortArgumentsByNameAndLetter)
{
    makePorts({"Bus 1", "Keys", "Pads"}, {"Out"});
    // Keys is second in the list, so autosetup gives it abbreviation 2, which is the letter b in
    // the rows below.
    sendRegistry("autosetup");
    t_midiport *keys = sysmidi_nametoport(gensym("Keys"), 1);
    t_midiport *first = sysmidi_indextoport(0, 1);
    ASSERT_NE(keys, nullptr);
    const struct {
        // The text to look up, then the expected return value and the two expected outputs. Rows
        // that match nothing still expect the id of the first input, with found at 0.
        const char *symbol;
        int64_t id;
        long abbrev, found;
    } cases[] = {
        {"Keys", keys->p_id, 2, 1},
        {"b", keys->p_id, 2, 1},
        {"B", first->p_id, 0, 0},    /* upper case never matches a letter */
        {"z", first->p_id, 0, 0},
        {"Nothing", first->p_id, 0, 0},
    };
    for (const auto &c : cases) {
        // Starting from -5, a value no row expects, shows that both outputs are written even when
        // the lookup fails and they should be 0.
        long abbrev = -5, found = -5;
        EXPECT_EQ(sysmidi_parseport(gensym(c.symbol), 1, &abbrev, &found), c.id) << c.symbol;
        EXPECT_EQ(abbrev, c.abbrev) << c.symbol;
        EXPECT_EQ(found, c.found) << c.symbol;
    }
    // With no inputs there is no first port to fall back on, so the answer is -1 instead of an id.
    makePorts({}, {});
    long abbrev = 0, found = 0;
    EXPECT_EQ(sysmidi_parseport(gensym("a"), 1, &abbrev, &found), -1);
}

// Inputs and outputs are numbered separately, each from abbreviation 1 and offset 0 in steps of 16
// channels, so the third input gets 3 and 32 while the second output gets 2 and 16.
TEST_F(Registry, AutosetupGivesLettersAndOffsetsInListOrder)
{
    makePorts({"i1", "i2", "i3"}, {"o1", "o2"});
    sendRegistry("autosetup");
    std::vector<std::pair<long, long>> in, out;
    for (long i = 0; i < 3; ++i)
        in.emplace_back(sysmidi_indextoport(i, 1)->p_abbrev, sysmidi_indextoport(i, 1)->p_offset);
    for (long i = 0; i < 2; ++i)
        out.emplace_back(sysmidi_indextoport(i, 0)->p_abbrev, sysmidi_indextoport(i, 0)->p_offset);
    EXPECT_EQ(in, (std::vector<std::pair<long, long>>{{1, 0}, {2, 16}, {3, 32}}));
    EXPECT_EQ(out, (std::vector<std::pair<long, long>>{{1, 0}, {2, 16}}));
    // Three inputs of 16 channels make 48, and two outputs make 32.
    EXPECT_EQ(sysmidi_inchans(), 48);
    EXPECT_EQ(sysmidi_outchans(), 32);
    EXPECT_EQ(sysmidi_abbrevtoport(3, 1), sysmidi_indextoport(2, 1));
    EXPECT_EQ(sysmidi_offsettoport(16, 0), sysmidi_indextoport(1, 0));
    EXPECT_EQ(sysmidi_idtooffset(sysmidi_indextoport(2, 1)->p_id, 1), 32);
    // A null port gives the number of inputs, 3, one past the last index. An output port looked up
    // among the inputs gives -1, so the two results must not be confused.
    EXPECT_EQ(sysmidi_porttoindex(nullptr, 1), 3);
    EXPECT_EQ(sysmidi_porttoindex(sysmidi_indextoport(0, 0), 1), -1);
    EXPECT_EQ(sysmidi_indextoname(1, 0), gensym("o2"));
    EXPECT_EQ(sysmidi_indextoport(5, 1), nullptr);
}

// Ports are addressed either by index (abbrev, offset) or by name (portabbrev, portoffset), with
// innum or outnum choosing the direction.
TEST_F(Registry, SettingMessagesFindPortsAndIgnoreBadArguments)
{
    makePorts({"In A"}, {"Out A"});
    t_midiport *in = sysmidi_nametoport(gensym("In A"), 1);
    t_midiport *out = sysmidi_nametoport(gensym("Out A"), 0);
    /* Each row: the message, then the input port's and output port's (abbrev, offset). */
    sendRegistry("abbrev innum 0 4");
    sendRegistry("offset outnum 0 32");
    sendRegistry("portabbrev outnum \"Out A\" 2");
    EXPECT_EQ(in->p_abbrev, 4);
    EXPECT_EQ(out->p_offset, 32);
    EXPECT_EQ(out->p_abbrev, 0); /* the name was not one atom */
    // Built by hand so that "Out A", with its space, arrives as one symbol.
    t_atom args[3];
    atom_setsym(args, gensym("outnum"));
    atom_setsym(args + 1, gensym("Out A"));
    atom_setlong(args + 2, 5);
    object_method_typed(gensym("#SM")->s_thing, gensym("portabbrev"), 3, args, nullptr);
    EXPECT_EQ(out->p_abbrev, 5);
    // Each message lacks an argument, names no existing port or has a symbol where a number
    // belongs. A symbol must not be read as 0: "abbrev innum foo 3" would then change input 0 from
    // 4 to 3, and "abbrev innum 0 foo" would clear it.
    for (const char *bad : {"abbrev", "abbrev innum", "abbrev innum 0", "abbrev innum foo 3", "offset innum 9 3",
                            "abbrev innum -1 3", "portoffset innum Nothing 3", "abbrev innum 0 foo"})
        sendRegistry(bad);
    EXPECT_EQ(in->p_abbrev, 4);
    EXPECT_EQ(in->p_offset, 0);
    /* Huge numbers saturate the 16-bit fields. */
    atom_setsym(args, gensym("innum"));
    atom_setsym(args + 1, gensym("In A"));
    atom_setlong(args + 2, INT64_MAX);
    object_method_typed(gensym("#SM")->s_thing, gensym("portoffset"), 3, args, nullptr);
    // INT64_MAX is clamped to 32767; plain truncation to 16 bits would have left -1.
    EXPECT_EQ(in->p_offset, INT16_MAX);
    atom_setfloat(args + 2, std::nan(""));
    object_method_typed(gensym("#SM")->s_thing, gensym("portabbrev"), 3, args, nullptr);
    // NaN is stored as 0, replacing the 4 set earlier, so it counts as a number and is not ignored
    // like the bad arguments above.
    EXPECT_EQ(in->p_abbrev, 0);
}

TEST_F(Registry, PortEnableTellsTheDriverThePreviousFlag)
{
    makePorts({"In"}, {"Out"});
    // Drops the calls logged while the ports were being made.
    takeLog();
    sendRegistry("portenable In 0");
    sendRegistry("portenable Out 0 1");
    sendRegistry("enable 0 1");
    sendRegistry("outenable 5 1");
    // Ports start enabled through the default flags of makePorts, hence 1->0 first. "enable 0 1"
    // then finds input 0 disabled and logs 0->1. There is no output 5, so the last message reaches
    // no driver.
    EXPECT_EQ(takeLog().calls, (std::vector<std::string>{"portenable In 1->0", "portenable Out 1->0", "portenable In 0->1"}));
}

// Each failing message must print exactly one console line and leave the ports as they were; a
// create and a delete that succeed follow.
TEST_F(Registry, CreateAndDeleteReportTheirErrors)
{
    makePorts({"Taken"}, {});
    zovtest::consoleTexts();
    const struct {
        const char *message;
        const char *line;
    } cases[] = {
        {"createinport", "sysmidi: createinport: missing arguments"},
        {"createinport 5", "sysmidi: createinport: bad arguments"},
        {"createinport Taken", "sysmidi: createinport: port Taken already exists"},
        {"createinport New nodriver", "sysmidi: createinport: no driver nodriver"},
        {"deleteoutport", "sysmidi: deleteoutport: missing arguments"},
        {"deleteinport 3", "sysmidi: deleteinport: bad arguments"},
        {"deleteinport Gone", "sysmidi: deleteinport: no port Gone"},
        {"deleteinport Taken", "sysmidi: deleteinport: port Taken cannot be deleted"},
        {"inportinfo Gone receiver", "sysmidi: inportinfo: no port Gone"},
        {"driver 5", "sysmidi_driver: bad message"},
    };
    for (const auto &c : cases) {
        // Emptied for each row, so that the line count below belongs to this message alone.
        zovtest::consoleTexts();
        sendRegistry(c.message);
        std::vector<std::string> lines = zovtest::consoleTexts();
        ASSERT_EQ(lines.size(), 1u) << c.message;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    // After all the failures Taken is still there and neither New nor a port from a malformed
    // message was added.
    EXPECT_EQ(sysmidi_numinports(), 1);
    // The driver is registered as "fakemidi"; the upper-case name finds it because the lookup
    // ignores case.
    sendRegistry("createinport Made FAKEMIDI");
    ASSERT_NE(sysmidi_nametoport(gensym("Made"), 1), nullptr);
    EXPECT_TRUE(sysmidi_nametoport(gensym("Made"), 1)->p_created);
    sendRegistry("deleteinport Made");
    EXPECT_EQ(sysmidi_nametoport(gensym("Made"), 1), nullptr);
}

TEST_F(Registry, ListingAndContextItems)
{
    makePorts({"Keys", "Pads"}, {"Synth"});
    sendRegistry("autosetup");
    zovtest::consoleTexts();
    sysmidi_listinfo();
    const std::vector<std::string> lines = zovtest::consoleTexts();
    // Two headings, two inputs and one output.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("input ports"), std::string::npos);
    t_midiport *pads = sysmidi_indextoport(1, 1);
    // lines[2] is the second input, after the heading and Keys. Letter b and offset 16 come from
    // autosetup; the id is known only at run time, so it is joined in.
    EXPECT_NE(lines[2].find(" 2 -- Pads (fakemidi) b 0 " + std::to_string(pads->p_id) + " 16"), std::string::npos)
        << lines[2];
    EXPECT_NE(lines[3].find("output ports"), std::string::npos);

    long count = 0;
    t_symbol **items = nullptr;
    // A first argument of 0 puts "All Devices by Channel" and a separator ahead of the ports, and
    // the port passed in is marked with "!". With 1, as in the second call, those two items are
    // left out, and a null port marks nothing.
    sysmidi_listportitems(0, pads, 1, &count, &items);
    std::vector<std::string> texts;
    for (long i = 0; i < count; ++i)
        texts.push_back(items[i]->s_name);
    // The array belongs to the caller and must be freed after each call; the symbols in it are not
    // freed.
    sysmem_freeptr(items);
    EXPECT_EQ(texts, (std::vector<std::string>{"-", "All Devices by Channel", "-", "Keys", "!Pads"}));
    sysmidi_listportitems(1, nullptr, 1, &count, &items);
    texts.clear();
    for (long i = 0; i < count; ++i)
        texts.push_back(items[i]->s_name);
    sysmem_freeptr(items);
    EXPECT_EQ(texts, (std::vector<std::string>{"-", "Keys", "Pads"}));
}

// The menu last shown and the answer to give. They live outside the test because the shower lambda
// captures nothing; g_choice must be set before each dialog call, and -1 stands for no choice.
zov::midi::PortMenu g_menu;
long g_choice = -1;

// The dialog returns 1 and writes through the port pointer when an item is chosen, and returns 0
// leaving it alone when none is.
TEST_F(Registry, PortPopupPlacesTheCheckedItemUnderTheMouse)
{
    makePorts({"Keys", "Pads", "Drums"}, {});
    zov::midi::setPortMenuShower([](const zov::midi::PortMenu &m) {
        g_menu = m;
        return g_choice;
    });
    t_midiport *pads = sysmidi_indextoport(1, 1);
    t_midiport *port = pads;
    g_choice = -1;
    EXPECT_EQ(sysmidi_inputdialog(gensym("notein"), 0, &port), 0);
    EXPECT_EQ(port, pads);
    // "All Devices by Channel", a separator and three ports. Pads is therefore item 3, counted
    // from 0.
    EXPECT_EQ(g_menu.items.size(), 5u);
    EXPECT_EQ(g_menu.checked, 3);
    EXPECT_EQ(g_menu.dx, -50);
    EXPECT_EQ(g_menu.dy, -24);
    g_choice = 0; /* All Devices by Channel */
    EXPECT_EQ(sysmidi_inputdialog(gensym("notein"), 0, &port), 1);
    // Choosing the first item stands for no single port, which is a null pointer. The next call
    // passes that null in and finds item 0 checked, with no vertical shift.
    EXPECT_EQ(port, nullptr);
    g_choice = -1;
    EXPECT_EQ(sysmidi_inputdialog(gensym("notein"), 0, &port), 0);
    EXPECT_EQ(g_menu.checked, 0);
    EXPECT_EQ(g_menu.dy, 0);
    g_choice = 2; /* without the first two items: the third port */
    EXPECT_EQ(sysmidi_inputdialog(gensym("midiin"), 1, &port), 1);
    EXPECT_EQ(port, sysmidi_indextoport(2, 1));
    EXPECT_EQ(g_menu.dy, 12);
    // The shower outlives the test unless it is taken away. Without one, the dialog answers 0, as
    // if nothing had been chosen.
    zov::midi::setPortMenuShower(nullptr);
    EXPECT_EQ(sysmidi_inputdialog(gensym("midiin"), 1, &port), 0);
}

/* A driver that only answers "mididriverinfo" is added without a word on the console. */
void bareDriverInfo(t_mididriver *d)
{
    d->d_name = gensym("baremidi");
    d->d_accept = 1;
}

/* A new class of that name each time, so that a test's driver is its own. */
t_object *newBareDriver(const char *className)
{
    // Instances have the size of a t_mididriver, so the object itself is the driver record that
    // bareDriverInfo fills in.
    t_class *k = class_new(className, nullptr, nullptr, sizeof(t_mididriver), nullptr, 0);
    class_addmethod(k, zov::asMethod(&bareDriverInfo), "mididriverinfo", 0);
    auto *bare = static_cast<t_object *>(object_alloc(k));
    // Fills in the name and the accept field before a test hands the object to sysmidi_adddriver.
    object_method(bare, gensym("mididriverinfo"));
    return bare;
}

TEST_F(Registry, ADriverWithoutSetupIsAddedQuietly)
{
    t_object *bare = newBareDriver("zovtest_baremidi");
    t_sysmidi *registry = sysmidi_getinstance();
    zovtest::consoleTexts();
    sysmidi_adddriver(registry, gensym("baremidi"), bare);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{});
    EXPECT_GE(linklist_objptr2index(registry->s_drivers, bare), 0);
    // The list holds a plain pointer. Removing it before the free keeps later tests from meeting a
    // dead driver in the registry.
    linklist_chuckobject(registry->s_drivers, bare);
    object_free(bare);
}

} // namespace

namespace {

class RegistryMessages : public MidiTest {};

TEST_F(RegistryMessages, ReachTheDriversAndAnswerPortInfo)
{
    makePorts({"In"}, {"Out"});
    sendRegistry("autosetup");
    t_object *receiver = probe("rcv");
    // Port info is sent to whatever object is bound to the symbol named in the message.
    // zovtest_nobody has none, so that request goes unanswered and prints nothing.
    gensym("zovtest_receiver")->s_thing = receiver;
    heard();
    sysmidi_openports(); /* once a run: whichever test comes first opens them */
    // Taken after the ports are opened, so that calls made by the opening don't show up in the
    // comparison.
    takeLog();
    zovtest::consoleTexts();
    sendRegistry("inportinfo In zovtest_receiver");
    sendRegistry("outportinfo Out zovtest_receiver");
    sendRegistry("outportinfo Out zovtest_nobody");
    sendRegistry("systemsetup");
    sendRegistry("revert");
    sendRegistry("driver fakesetting 9");
    sendRegistry("driver nosuchselector 1");
    // The driver message is deferred, so the queue must run before the log is read.
    pumpToIdle();
    // Symbols outlast the test, so the binding is cleared to leave no pointer to the probe behind.
    gensym("zovtest_receiver")->s_thing = nullptr;
    const t_midiport *in = sysmidi_indextoport(0, 1), *out = sysmidi_indextoport(0, 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{
                           "rcv infolist In fakemidi " + std::to_string(in->p_id) + " 1 0 1 0",
                           "rcv infolist Out fakemidi " + std::to_string(out->p_id) + " 1 0 1 0",
                       }));
    // systemsetup reaches the driver as "setupdialog". The unknown selector leaves no call in the
    // log and no line on the console.
    EXPECT_EQ(takeLog().calls, (std::vector<std::string>{"setupdialog", "fakesetting 9"}))
        << "the driver message runs later, on the main thread";
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"sysmidi: revert"});
}

/* A driver that answers nothing but "mididriverinfo" neither makes nor deletes ports. */
TEST_F(RegistryMessages, ADriverWithoutPortMethodsSaysSo)
{
    t_object *bare = newBareDriver("zovtest_plainmidi");
    t_sysmidi *registry = sysmidi_getinstance();
    sysmidi_adddriver(registry, gensym("baremidi"), bare);
    // Made directly, because this driver cannot create a port in answer to a message.
    sysmidi_createport(sysmidi_uniqueid(), 0, gensym("Fixed"), bare, 1, SYSMIDI_ENABLED);
    zovtest::consoleTexts();
    sendRegistry("createinport New baremidi");
    sendRegistry("deleteinport Fixed");
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{
                                           "sysmidi: createinport: baremidi does not support dynamic port creation",
                                           "sysmidi: deleteinport: driver doesn't delete ports",
                                       }));
    EXPECT_EQ(sysmidi_nametoport(gensym("New"), 1), nullptr);
    EXPECT_NE(sysmidi_nametoport(gensym("Fixed"), 1), nullptr);
    // Writes the mark of every input, true only for Fixed, so no stale mark can take another port
    // along. The port was created with bare as its driver and must go before bare is freed.
    sysmidi_iterate([](t_midiport *p, void *) { p->p_marked = p->p_name == gensym("Fixed"); }, nullptr, 1);
    sysmidi_deletemarked(1);
    linklist_chuckobject(registry->s_drivers, bare);
    object_free(bare);
}

} // namespace
