/*
 * Drives the application object by message and checks the traces each message leaves: stored key
 * commands, globals, recorded calls, console lines and newly made objects. Messages without a
 * reply go through sendCommand, lookups that answer go through ask, and both end at the one object
 * zovObject() returns. Where a message would need a layer that is not linked here, the test
 * registers a recording class or swaps in a service and reads what was recorded. Key definitions,
 * registered classes and settings outlive a single test, so recorded state is drained before use
 * and most changed settings are put back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/interface.h"
#include "app/zovcommandmessages.h"
#include "app/zovobject.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "files/uistandins.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/texteditorstartup.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/atomaccessors.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zovtest::longAtom;
using zovtest::symbolAtom;


// The vector is taken by value because the dispatcher wants a mutable atom pointer. The count is
// narrowed to short, and for an empty vector it is 0, so a receiver has to go by the count and not
// by the pointer.
void sendCommand(const char *message, std::vector<t_atom> atoms)
{
    typedmess(zov::app::zovObject(), gensym(message), static_cast<short>(atoms.size()), atoms.data());
}

/* The reply atom of a lookup message. */
t_atom ask(const char *message, std::vector<t_atom> atoms)
{
    t_atom rv;
    // The reply starts as the long -1. A lookup that left it alone would then fail the type checks
    // of the callers, which expect an object or a symbol.
    atom_setlong(&rv, -1);
    object_method_typed(zov::app::zovObject(), gensym(message), static_cast<long>(atoms.size()), atoms.data(), &rv);
    return rv;
}

// Follows one key through its life: defined, described, then redefined while the test still holds
// a pointer to the first definition.
TEST(KeyCommands, DefinitionsAreStoredLookedUpAndReplacedByKey)
{
    // A definition names the key first and the namespace second; the lookup messages take them the
    // other way round.
    sendCommand("definecommand", {symbolAtom("k"), symbolAtom("kc_patcher"), symbolAtom("insertobj"), symbolAtom("kc_toggle")});
    t_atom found = ask("lookupcommand", {symbolAtom("kc_patcher"), symbolAtom("k")});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJECT);
    // The object atom carries a plain atom array, not a t_object, so no object function may be
    // used on it. Its layout is the argument count, a 0, the message, then the arguments: here 1,
    // 0, insertobj, kc_toggle.
    auto *definition = static_cast<t_atom *>(atom_getobj(&found));
    EXPECT_EQ(atom_getlong(definition), 1);
    EXPECT_EQ(atom_getlong(definition + 1), 0);
    EXPECT_EQ(atom_getsym(definition + 2), gensym("insertobj"));
    EXPECT_EQ(atom_getsym(definition + 3), gensym("kc_toggle"));
    // The reverse lookup goes from a class name to its key. An unknown class gives a null pointer,
    // unlike the lookup messages, which reply with the empty symbol.
    EXPECT_EQ(interface_lookupinsertobj(gensym("kc_toggle")), gensym("k"));
    EXPECT_EQ(interface_lookupinsertobj(gensym("kc_absent")), nullptr);

    sendCommand("definecommandinstructions", {symbolAtom("kc_patcher"), symbolAtom("k"), symbolAtom("Insert a toggle")});
    t_atom instruction = ask("lookupcommandinstructions", {symbolAtom("kc_patcher"), symbolAtom("k")});
    EXPECT_EQ(atom_getsym(&instruction), gensym("Insert a toggle"));

    // Same key and namespace again, this time with a numeric argument: the new definition takes
    // the place of the old one in lookups.
    sendCommand("definecommand", {symbolAtom("k"), symbolAtom("kc_patcher"), symbolAtom("zoomkey"), longAtom(2)});
    found = ask("lookupcommand", {symbolAtom("kc_patcher"), symbolAtom("k")});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJECT);
    EXPECT_EQ(atom_getsym(static_cast<t_atom *>(atom_getobj(&found)) + 2), gensym("zoomkey"));
    /* the old definition stays allocated: a holder of it can still read it */
    EXPECT_EQ(atom_getsym(definition + 2), gensym("insertobj"));
    // Redefining a key also drops its instruction text, so instructions have to be sent after the
    // definition they describe.
    instruction = ask("lookupcommandinstructions", {symbolAtom("kc_patcher"), symbolAtom("k")});
    EXPECT_EQ(atom_getsym(&instruction), gensym(""));
}

// Malformed input has to leave a definite answer in both directions: nothing stored for a bad
// definition, the empty symbol for a bad lookup.
TEST(KeyCommands, ShortOrWrongAtomsDefineNothingAndLookUpTheEmptySymbol)
{
    // The first three rows lack a message or have a number where the key or the namespace belongs.
    // The fourth has all three symbols and is stored, although its insertobj names no class.
    const std::vector<std::vector<t_atom>> definitions = {
        {symbolAtom("j"), symbolAtom("kc_short")},
        {longAtom(3), symbolAtom("kc_short"), symbolAtom("zoomkey")},
        {symbolAtom("j"), longAtom(1), symbolAtom("zoomkey")},
        {symbolAtom("j"), symbolAtom("kc_short"), symbolAtom("insertobj")},
    };
    for (const auto &atoms : definitions)
        sendCommand("definecommand", atoms);
    // The stored insertobj without a class must not turn up as a match when the reverse lookup is
    // asked for the empty name.
    EXPECT_EQ(interface_lookupinsertobj(gensym("")), nullptr);
    t_atom found = ask("lookupcommand", {symbolAtom("kc_short"), symbolAtom("j")});
    ASSERT_EQ(atom_gettype(&found), ATOM_OBJECT); /* the last one, an insertobj without a class */
    // One atom too few, a namespace with no definitions, and numbers in place of symbols. Each
    // must overwrite the preset -1 with the empty symbol.
    for (const auto &atoms : std::vector<std::vector<t_atom>>{{symbolAtom("kc_short")},
                                                              {symbolAtom("kc_none"), symbolAtom("j")},
                                                              {longAtom(1), longAtom(2)}}) {
        t_atom rv = ask("lookupcommand", atoms);
        ASSERT_EQ(atom_gettype(&rv), ATOM_SYMBOL);
        EXPECT_EQ(atom_getsym(&rv), gensym(""));
    }
}

TEST(KeyCommands, OtherNamespacesAllowMenuAndZoomKeysAndTheClassesTheyKnow)
{
    // Builds the stored layout by hand, so the enabling rule can be asked directly without
    // defining a key. The leading count must agree with the atoms that follow: 1 with an argument,
    // 0 without.
    auto definition = [](const char *message, const char *argument) {
        std::vector<t_atom> d = {longAtom(argument ? 1 : 0), longAtom(0), symbolAtom(message)};
        if (argument)
            d.push_back(symbolAtom(argument));
        return d;
    };
    // The same message can differ by namespace: selectall is enabled in "box" but not in
    // "kc_other", while zoomkey and keycommandmenu are enabled even there. For insertobj the class
    // argument decides: "dictionary" is enabled in "nobox", an unregistered name is not.
    struct Row {
        const char *message;
        const char *argument;
        const char *name_space;
        long enabled;
    } rows[] = {
        {"zoomkey", nullptr, "kc_other", 1},  {"keycommandmenu", nullptr, "kc_other", 1},
        {"selectall", nullptr, "kc_other", 0}, {"selectall", nullptr, "box", 1},
        {"insertobj", "dictionary", "nobox", 1}, {"insertobj", "kc_unknownclass", "nobox", 0},
    };
    for (const Row &row : rows) {
        std::vector<t_atom> d = definition(row.message, row.argument);
        EXPECT_EQ(interface_keycommand_enabled(d.data(), gensym(row.name_space)), row.enabled)
            << row.message << " in " << row.name_space;
    }
}

TEST(ApplicationCommands, SnapToGridChangesOnlyOnANewValueAndNewTableIsRefused)
{
    // Throws away calls recorded by earlier tests, so that the count below covers only the two
    // messages sent here.
    zov::app::takeStandInCalls();
    const t_atom_long before = g_zov_snaptogrid;
    // Both messages carry the same value. Starting from 0, the first sets 1 and records one menu
    // state call; the second finds 1 already there and records nothing.
    sendCommand("snaptogrid", {longAtom(before ? 0 : 1)});
    sendCommand("snaptogrid", {longAtom(before ? 0 : 1)});
    std::vector<zov::app::StandInCall> calls = zov::app::takeStandInCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (zov::app::StandInCall{"jmenu_command_setstate", nullptr, gensym("snaptogrid"), before ? 0 : 1}));
    EXPECT_EQ(g_zov_snaptogrid, before ? 0 : 1);
    // 300 would show up a reduction to 0 or 1, and also a narrowing to one byte, which would leave
    // 44.
    sendCommand("snaptogrid", {longAtom(300)});
    EXPECT_EQ(g_zov_snaptogrid, 300) << "the setting keeps the value as given";
    sendCommand("snaptogrid", {longAtom(before)});

    // Drains the console first, so the comparison sees nothing but the refusal, a line of kind 3.
    zovtest::consoleLines();
    sendCommand("newtable", {});
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{3, "zov_newtable: no longer supported"}}));
    // Cleared beforehand, so the 1 can only come from the message.
    g_zov_optionsdirty = 0;
    sendCommand("optionsdirty", {});
    EXPECT_EQ(g_zov_optionsdirty, 1);
}

/* What the documentation layer's tour guide would hear, from a recording class of that name
   ("tourguide" in "box": the documentation layer is not linked here): "made NAME", "bang",
   "freed". A guide whose tour has no stops answers "bang" with 0. */
std::vector<std::string> g_heard;
// The answer the recording guide gives to "bang". With true the guide stays alive after the
// message; with false the sender of the bang frees it.
bool g_tourStarts = true;
t_class *g_fakeGuide = nullptr;
// Guides allocated and not yet freed. The list owns nothing by itself: fakeGuideFree takes an
// entry out whoever does the freeing.
std::vector<t_object *> g_liveGuides;

// Receives its arguments as a counted atom list. The count is tested before the first atom is
// read, and a missing or non-symbol name is recorded as "?", so a wrong call shows in the
// comparison instead of crashing the test.
void *fakeGuideNew(t_symbol *, long argc, t_atom *argv)
{
    g_heard.push_back(std::string("made ") + (argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv)->s_name : "?"));
    auto *guide = static_cast<t_object *>(object_alloc(g_fakeGuide));
    g_liveGuides.push_back(guide);
    return guide;
}

t_atom_long fakeGuideBang(t_object *)
{
    g_heard.push_back("bang");
    return g_tourStarts ? 1 : 0;
}

void fakeGuideFree(t_object *x)
{
    g_heard.push_back("freed");
    // Without this removal the destructor of HeardStandIns would free the same guide twice and its
    // loop would not end.
    g_liveGuides.erase(std::remove(g_liveGuides.begin(), g_liveGuides.end(), x), g_liveGuides.end());
}

// Scope guard around the recording globals: a test declares one before sending a tour message, and
// leaving the scope frees the remaining guides even when an assertion returns early.
struct HeardStandIns {
    HeardStandIns()
    {
        g_heard.clear();
        // The class stays registered for the rest of the process, so it is made once and later
        // tests reuse it; only the record of what was heard starts afresh.
        if (!g_fakeGuide) {
            g_fakeGuide = class_new("tourguide", zov::asMethod(&fakeGuideNew), zov::asMethod(&fakeGuideFree),
                                    sizeof(t_object), nullptr, ATOM_VARLIST, 0);
            class_addmethod(g_fakeGuide, zov::asMethod(&fakeGuideBang), "bang", 0);
            class_register(gensym("box"), g_fakeGuide);
        }
    }
    /* A started guide lives with its tour window: here nothing else frees it. */
    ~HeardStandIns()
    {
        // Resets the answer for the next test, since one test turns it off. The loop takes back()
        // anew each time because object_free runs fakeGuideFree, which erases from this very
        // vector and would invalidate an iterator.
        g_tourStarts = true;
        while (!g_liveGuides.empty())
            object_free(g_liveGuides.back());
    }
    HeardStandIns(const HeardStandIns &) = delete;
    HeardStandIns &operator=(const HeardStandIns &) = delete;
};

// A name makes a guide and bangs it. An empty name or no atom at all must stop before the guide is
// made, so not even "made ?" is heard.
TEST(ApplicationCommands, WindowCommandsReachTheirWindowsOnlyWithArgumentsOfTheRightKind)
{
    struct Case {
        const char *message;
        std::vector<t_atom> atoms;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"showtour", {symbolAtom("patching.zovtour")}, {"made patching.zovtour", "bang"}},
        {"showtour", {symbolAtom("")}, {}},
        {"showtour", {}, {}},
    };
    HeardStandIns listening;
    for (const Case &c : cases) {
        // Only the record is cleared between cases. A guide started in an earlier case lives on
        // until the scope guard goes.
        g_heard.clear();
        sendCommand(c.message, c.atoms);
        EXPECT_EQ(g_heard, c.heard) << c.message << " with " << c.atoms.size() << " atoms";
    }
}

// The record is compared while the scope guard is still alive, so the "freed" in it comes from
// handling the message and not from the guard's cleanup.
TEST(ApplicationCommands, ATourThatDoesNotStartIsFreedAtOnce)
{
    HeardStandIns listening;
    g_tourStarts = false;
    sendCommand("showtour", {symbolAtom("nostops.zovtour")});
    EXPECT_EQ(g_heard, (std::vector<std::string>{"made nostops.zovtour", "bang", "freed"}));
}

/* The names the lesson opener was asked for. */
std::vector<std::string> g_lessonsOpened;

TEST(ApplicationCommands, OpenLessonAsksTheLessonOpenerOnlyForAFileItFinds)
{
    // Works on a copy of the current services with one entry replaced, so everything else the
    // message handler may call behaves as before.
    const zov::NeighbourServices before = zov::neighbourServices();
    zov::NeighbourServices recording = before;
    recording.lessonOpen = [](const char *name, short, long show) {
        g_lessonsOpened.push_back(std::string(name) + (show ? " shown" : ""));
        return true;
    };
    zov::setNeighbourServices(recording);
    g_lessonsOpened.clear();
    // A file that cannot be found, a number, and no atom: none of the three may reach the lesson
    // opener.
    for (const std::vector<t_atom> &atoms : {std::vector<t_atom>{symbolAtom("nowhere-to-be-found.zovlesson")},
                                             std::vector<t_atom>{longAtom(3)}, std::vector<t_atom>{}})
        sendCommand("openlesson", atoms);
    // The former services go back before the check, so the recorder is gone for later tests
    // whatever the outcome.
    zov::setNeighbourServices(before);
    EXPECT_EQ(g_lessonsOpened, std::vector<std::string>{});
}

TEST(ApplicationCommands, TheStartupTourShowsWhileItsPreferenceIsOnAndWhenForced)
{
    struct Case {
        long preference;
        const char *message;
        bool shown;
    };
    // The preference decides only for startuptour; forcestartuptour shows the tour with 0 as well
    // as with 1.
    const Case cases[] = {
        {1, "startuptour", true},
        {0, "startuptour", false}, /* a tour has finished */
        {0, "forcestartuptour", true},
        {1, "forcestartuptour", true},
    };
    const long before = g_zov_startuptour;
    HeardStandIns listening;
    for (const Case &c : cases) {
        g_heard.clear();
        g_zov_startuptour = c.preference;
        sendCommand(c.message, {});
        EXPECT_EQ(g_heard, c.shown ? (std::vector<std::string>{"made zov_startuptour.zovtour", "bang"})
                                   : std::vector<std::string>{})
            << c.message << " with the preference " << c.preference;
    }
    g_zov_startuptour = before;
}

TEST(ApplicationCommands, NewTextTitlesItsDocumentWithTheNextUntitledName)
{
    // Gives the newtext messages an editor layer to work with; the empty layer set at the end
    // takes it away again.
    zov::texteditor::installLayer();
    for (const char *command : {"newtext", "runtime_newtext"}) {
        // Reads the number behind the untitled prefix. Asking for a name already uses up its
        // number, so the new document must get a higher one: after a 3 here, at least 4.
        const long taken = std::atol(jwind_nextuntitled()->s_name + std::strlen(jwind_getuntitledprefix()));
        // Remembered because success is judged by the newest editor changing; a message that made
        // nothing would leave the same pointer.
        t_object *previous = zov::texteditor::newestEditor();
        sendCommand(command, {longAtom(4400)});
        t_object *editor = zov::texteditor::newestEditor();
        ASSERT_NE(editor, previous) << command;
        t_symbol *title = object_attr_getsym(editor, gensym("title"));
        ASSERT_NE(title, nullptr) << command;
        const std::string prefix = jwind_getuntitledprefix();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the title begins with the prefix. That makes the number parsed from behind it
        // meaningful.
        ASSERT_EQ(std::string(title->s_name).rfind(prefix, 0), 0u) << title->s_name;
        const long number = std::atol(title->s_name + prefix.size());
        EXPECT_GT(number, taken) << title->s_name;
        // Has to be asked while the editor is still open, before it is freed below.
        EXPECT_TRUE(zov::files::untitledInUse(number)) << title->s_name;
        object_free(editor);
    }
    zov::files::setTextEditorLayer({});
}

/* The Preferences window's inspector as this test sees it made: what it inspects. */
std::vector<t_object *> g_inspected;
// Must be set before the message is sent, since inspectorNew allocates from it.
t_class *g_inspectorClass = nullptr;

std::vector<t_object *> g_inspectors;

// Records the object it is asked to inspect without owning it, and keeps the new inspector so the
// test can free it at the end.
void *inspectorNew(t_object *inspected)
{
    g_inspected.push_back(inspected);
    g_inspectors.push_back(static_cast<t_object *>(object_alloc(g_inspectorClass)));
    return g_inspectors.back();
}

TEST(ApplicationCommands, PreferencesMakesAnInspectorOfTheApplicationObject)
{
    /* The inspector layer is not in this suite: the test gives the class it asks for. */
    ASSERT_EQ(class_findbyname(gensym("nobox"), gensym("singleinspector")), nullptr);
    g_inspectorClass = class_new("singleinspector", zov::asMethod(&inspectorNew), nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), g_inspectorClass);
    sendCommand("preferences", {longAtom(4400)});
    // Comparing the whole vector checks two things at once: exactly one inspector was made, and it
    // inspects the application object.
    EXPECT_EQ(g_inspected, std::vector<t_object *>{zov::app::zovObject()});
    for (t_object *inspector : g_inspectors)
        object_free(inspector);
}

TEST(ApplicationCommands, AVideoEngineIsAppendedBelow32ChoicesAndOnlyForThisSystem)
{
    /* the application defines no "videoengine" preference yet: the test gives it one */
    const bool added = !object_attr_get(zov::app::zovObject(), gensym("videoengine"));
    // Remembers whether the attribute is the test's own, because only then may it be deleted at
    // the end.
    if (added) {
        ASSERT_EQ(object_addattr_parse(zov::app::zovObject(), "videoengine", gensym("symbol"), 0, "none"), ZOV_ERR_NONE);
    }
    // Starting with a zero count and a null pointer makes the getter allocate the atoms, which are
    // then the caller's to free. The names are copied into strings before that happens.
    auto choices = [] {
        long n = 0;
        t_atom *atoms = nullptr;
        object_attr_attr_getvalueof(zov::app::zovObject(), gensym("videoengine"), gensym("enumvals"), &n, &atoms);
        std::vector<std::string> names;
        for (long i = 0; i < n; ++i)
            names.push_back(atom_gettype(atoms + i) == ATOM_SYMBOL ? atom_getsym(atoms + i)->s_name : "?");
        sysmem_freeptr(atoms);
        return names;
    };
    // Replaces the whole list with numbered names: 3 gives engine0, engine1, engine2. A failed
    // ASSERT inside the lambda leaves only the lambda, not the test.
    auto setChoices = [](long n) {
        std::vector<t_atom> atoms;
        for (long i = 0; i < n; ++i)
            atoms.push_back(symbolAtom(("engine" + std::to_string(i)).c_str()));
        ASSERT_EQ(object_attr_addattr_atoms(zov::app::zovObject(), "videoengine", "enumvals", gensym("atom"), 0, n, atoms.data()),
                  ZOV_ERR_NONE);
    };
    struct Case {
        long before;
        std::vector<t_atom> atoms;
        long after;
    };
    // With 31 choices there is room for one more; at 32 nothing is added, and a list already at 40
    // is not cut down. The optional second atom limits the engine to a system: "mac" appends,
    // "win" does not, and a number there is treated as if no system were given.
    const Case cases[] = {
        {31, {symbolAtom("gl")}, 32},
        {32, {symbolAtom("gl")}, 32},
        {40, {symbolAtom("gl")}, 40},
        {1, {symbolAtom("gl"), symbolAtom("mac")}, 2},
        {1, {symbolAtom("gl"), symbolAtom("win")}, 1},
        {1, {symbolAtom("gl"), longAtom(7)}, 2},
        {2, {}, 2},
    };
    for (const Case &c : cases) {
        setChoices(c.before);
        sendCommand("installvideoengine", c.atoms);
        const std::vector<std::string> now = choices();
        EXPECT_EQ(static_cast<long>(now.size()), c.after) << c.before << " choices, " << c.atoms.size() << " atoms";
        // Checked only where growth is expected: the new engine must stand at the end, behind the
        // existing choices.
        if (c.after > c.before && !now.empty()) {
            EXPECT_EQ(now.back(), "gl");
        }
    }
    setChoices(1);
    sendCommand("installvideoengine", {symbolAtom("engine0")});
    EXPECT_EQ(choices(), (std::vector<std::string>{"engine0", "engine0"})) << "a named engine is appended again";
    if (added)
        object_deleteattr(zov::app::zovObject(), gensym("videoengine"));
}

} // namespace
