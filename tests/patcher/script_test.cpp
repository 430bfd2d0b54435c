/* "script": one case per sub-command, the texts it posts, and what it refuses. */
#include <string>
#include <vector>

#include "oldtexttest.h"

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"

using namespace zovtest;

namespace {

class Script : public OldTextTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the patcher is created on top of it.
        OldTextTest::SetUp();
        p_ = newPatcher();
    }
    void TearDown() override
    {
        if (p_)
            object_free(p_);
    }

    // Pastes one box in the old text format and returns it. The "#P objectname" line names the box
    // made just before it, and the lookup by that name gives null if either step failed.
    t_object *named(const char *name, int x, int y)
    {
        pasteText(p_, "#P newex " + std::to_string(x) + " " + std::to_string(y) + " 60 196617 oldthing; #P objectname " +
                          name + ";",
                  false);
        return jpatcher_getnamedbox(p_, gensym(name));
    }

    /* "script" with atoms parsed from text. */
    void script(const std::string &text)
    {
        // The null pointer and zero count let atom_setparse allocate the array, which is owned
        // here and freed after the message has been delivered. The first word of the text is the
        // sub-command.
        t_atom *av = nullptr;
        long ac = 0;
        atom_setparse(&ac, &av, text.c_str());
        typedmess(&p_->ob, gensym("script"), static_cast<short>(ac), av);
        sysmem_freeptr(av);
    }

    t_rect rectOf(t_object *box)
    {
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        return r;
    }

    bool hasConsoleLine(const std::string &text)
    {
        // Matches a part of a line, so a prefix the console puts before the text does no harm.
        for (const std::string &s : consoleTexts())
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }

    t_jpatcher *p_ = nullptr;
};

TEST(ScriptArgs, ValidationChecksKindsOfTheFirstN)
{
    t_atom a[3] = {zov::symbolAtom(gensym("a")), zov::longAtom(1), zov::floatAtom(2)};
    // The number says how many leading atoms are checked, so the float in third place does not
    // matter here. In the next call three are checked and the float fails against ATOM_LONG.
    EXPECT_EQ(jpatcher_script_validate_args(3, a, 2, ATOM_SYMBOL, ATOM_LONG), 1);
    EXPECT_EQ(jpatcher_script_validate_args(3, a, 3, ATOM_SYMBOL, ATOM_LONG, ATOM_LONG), 0);
    // One atom cannot satisfy two required ones, even though its own kind is right.
    EXPECT_EQ(jpatcher_script_validate_args(1, a, 2, ATOM_SYMBOL, ATOM_LONG), 0);
    // With nothing required the check passes, and the null array is acceptable.
    EXPECT_EQ(jpatcher_script_validate_args(0, nullptr, 0), 1);
}

TEST_F(Script, NewMakesANamedBoxAndNewObjectAnUnnamedOne)
{
    script("new fred newex 10 10 60 196617 oldthing");
    t_object *fred = jpatcher_getnamedbox(p_, gensym("fred"));
    ASSERT_NE(fred, nullptr);
    EXPECT_EQ(boxText(fred), "oldthing");
    script("newobject oldthing 1 2");
    // fred and the unnamed box together make two.
    EXPECT_EQ(boxesOf(p_).size(), 2u);
    // A message whose result is no box of this patcher names nothing.
    script("new wilma getlinecount");
    EXPECT_EQ(jpatcher_getnamedbox(p_, gensym("wilma")), nullptr);
}

TEST_F(Script, HiddenNewDefaultMakesAHiddenNamedBoxAtThePosition)
{
    script("hidden newdefault tog 10 20 oldthing");
    t_object *box = jpatcher_getnamedbox(p_, gensym("tog"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(reinterpret_cast<t_jbox *>(box)->b_hidden);
    EXPECT_DOUBLE_EQ(rectOf(box).x, 10);
    EXPECT_DOUBLE_EQ(rectOf(box).y, 20);
    EXPECT_EQ(boxText(box), "oldthing");
    // The flag is back at 0 after the one box, so "hidden" does not carry over to later commands.
    EXPECT_EQ(p_->hidenext, 0);
}

TEST_F(Script, ClassAndNthNameBoxesFoundByClass)
{
    pasteText(p_, "#P newex 0 0 60 196617 oldthing 1; #P newex 0 0 60 196617 oldthing 2;", false);
    // Both commands are given index 2 and yet name different boxes: "class" gives boxes[0] and
    // "nth" gives boxes[1]. Neither can replace the other.
    script("class two oldthing 2");
    script("nth first oldthing 2");
    std::vector<t_object *> boxes = boxesOf(p_);
    EXPECT_EQ(jpatcher_getnamedbox(p_, gensym("two")), boxes[0]);
    EXPECT_EQ(jpatcher_getnamedbox(p_, gensym("first")), boxes[1]);
}

TEST_F(Script, ConnectDisconnectAndTheirReports)
{
    t_object *a = named("a", 0, 0), *b = named("b", 0, 50);
    script("connect a 0 b 0");
    EXPECT_NE(jpatcher_getpatchline(p_, a, 0, b, 0), nullptr);
    // The console is cleared before the commands whose report matters, so that a line found later
    // cannot stem from an earlier one.
    zov::ConsoleSink::instance().clear();
    script("connect a 0 b 0");
    // Repeating a connection leaves the one cord in place instead of adding a second.
    EXPECT_EQ(linklist_getsize(p_->lines), 1);
    // The box has no outlet 5. The report repeats the names and indexes as they were given.
    script("connect a 5 b 0");
    EXPECT_TRUE(hasConsoleLine("script connect: can't make connection (a 5 -> b 0)"));
    script("disconnect a 0 b 0");
    EXPECT_EQ(linklist_getsize(p_->lines), 0);
    zov::ConsoleSink::instance().clear();
    script("disconnect a 0 b 0");
    EXPECT_TRUE(hasConsoleLine("script disconnect: connection not found"));
    script("connectcolor a 0 b 0 3");
    EXPECT_NE(jpatcher_getpatchline(p_, a, 0, b, 0), nullptr);
    zov::ConsoleSink::instance().clear();
    script("connect nobody 0 b 0");
    EXPECT_TRUE(hasConsoleLine("script connect: can't make connection (nobody 0 -> b 0)"));
}

TEST_F(Script, GeometryAndFlagSubCommands)
{
    t_object *a = named("a", 10, 10), *b = named("b", 100, 100);
    struct Row {
        const char *text;
        double x, y;
    };
    // The rows run in order on the same box, so each starts where the last one ended: "offset a 5
    // 5" takes (40, 50) to (45, 55). In "offsetfrom" a 1 measures from b's lower right corner and
    // a 0 from its upper left, so -10 gives 100 - 10 = 90. An unknown name leaves the box where it
    // was.
    const Row rows[] = {
        {"move a 40 50", 40, 50},
        {"move a 1.5 2.5", 40, 50}, // floats fail the check
        {"offset a 5 5", 45, 55},
        {"offsetfrom a b 1 5 5", 100 + rectOf(b).width + 5, 100 + rectOf(b).height + 5},
        {"offsetfrom a b 0 -10 0", 90, 100},
        {"offsetfrom a nobody 0 0 0", 90, 100},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        script(r.text);
        EXPECT_DOUBLE_EQ(rectOf(a).x, r.x);
        EXPECT_DOUBLE_EQ(rectOf(a).y, r.y);
    }
    script("size a 70 30");
    EXPECT_DOUBLE_EQ(rectOf(a).width, 70);
    EXPECT_DOUBLE_EQ(rectOf(a).height, 30);
    auto *ja = reinterpret_cast<t_jbox *>(a);
    script("hide a");
    EXPECT_TRUE(ja->b_hidden);
    script("show a");
    EXPECT_FALSE(ja->b_hidden);
    script("ignoreclick a");
    EXPECT_TRUE(ja->b_ignoreclick);
    script("respondtoclick a");
    EXPECT_FALSE(ja->b_ignoreclick);
    script("background a 1");
    EXPECT_TRUE(ja->b_background);
    script("background a 0");
    EXPECT_FALSE(ja->b_background);
    script("background b 1");
    script("bringtofront b");
    script("sendtoback b");
    // Changing the layer and the stacking order must neither lose a box nor list one twice; the
    // order itself is not checked.
    EXPECT_EQ(linklist_getsize(p_->boxes), 2);
}

TEST_F(Script, SendMessageSendsTheLeadingSymbol)
{
    bool heard = false;
    ScopedReceiver receiver("scriptreceiver", &heard);
    auto *target = static_cast<t_object *>(gensym("scriptreceiver")->s_thing);
    // Called directly, a list that begins with a number is not turned into "int" and reaches
    // nobody. Only a leading symbol is taken as the message to send.
    t_atom number = zov::longAtom(3);
    jpatcher_sendmessage(target, 1, &number);
    EXPECT_FALSE(heard);
    t_atom quit = zov::symbolAtom(gensym("quit"));
    jpatcher_sendmessage(target, 1, &quit);
    EXPECT_TRUE(heard);
}

TEST_F(Script, SendReachesTheObjectAndDeleteFreesTheBox)
{
    t_object *a = named("a", 0, 0), *b = named("b", 0, 50);
    script("connect a 0 b 0");
    (void)b;
    script("send a 7"); // "int" through the object and its outlet
    script("send a");   // nothing to send
    script("sendbox a");
    script("delete nobody");
    // Deleting an unknown name removes nothing, so both boxes are still there.
    EXPECT_EQ(boxesOf(p_).size(), 2u);
    script("delete a");
    EXPECT_EQ(boxesOf(p_).size(), 1u);
    EXPECT_EQ(jpatcher_getnamedbox(p_, gensym("a")), nullptr);
    (void)a;
}

TEST_F(Script, ReplaceKeepsIdPositionCordsAndName)
{
    t_object *a = named("a", 30, 40), *b = named("b", 0, 100);
    script("connect a 0 b 0");
    // Read before the replacement, since the old box must not be touched afterwards. From there on
    // the new box is looked up by its name.
    t_symbol *id = reinterpret_cast<t_jbox *>(a)->b_id;
    script("replace a newex 0 0 60 196617 oldthing 9");
    t_object *now = jpatcher_getnamedbox(p_, gensym("a"));
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(boxText(now), "oldthing 9");
    EXPECT_EQ(reinterpret_cast<t_jbox *>(now)->b_id, id);
    // The command itself says 0 0, so x = 30 shows that the position of the replaced box wins over
    // the one in the text.
    EXPECT_DOUBLE_EQ(rectOf(now).x, 30);
    EXPECT_NE(jpatcher_getpatchline(p_, now, 0, b, 0), nullptr);
    EXPECT_EQ(boxesOf(p_).size(), 2u);
    EXPECT_EQ(p_->newboxes, nullptr) << "the log it opened is closed";
}

TEST_F(Script, WrongKindsAndHugeNamesAreIgnored)
{
    named("a", 0, 0);
    // A name of 102,400 characters has to pass through parsing and lookup like any other unknown
    // name.
    const std::string huge(100 * 1024, 'n');
    // Each text breaks a rule of its command: a number where a name belongs, no arguments at all,
    // a symbol as an outlet, a float as an index, or no sub-command. None may add or remove a box.
    for (const std::string &text : {std::string("move 3 4 5"), std::string("new"), std::string("hidden 4"),
                                    std::string("connect a x a 0"), "delete " + huge, "move " + huge + " 1 2",
                                    std::string("nth x oldthing 1.5"), std::string("42")}) {
        script(text);
    }
    EXPECT_EQ(boxesOf(p_).size(), 1u);
}

/* An object that, on "int", scripts its own box away (or replaced) from inside its method and
   then writes into its own record: a freed box there is a use after free. */
struct SelfScripter {
    t_object ob;
    t_jpatcher *patcher;
    long afterwards;
};
// The "int" method is a lambda converted to a plain function pointer and so cannot capture
// anything. The command therefore reaches it through this global.
const char *g_selfCommand = "delete";

t_class *selfScripterClass()
{
    static t_class *c = [] {
        t_class *k = class_new("selfscripter", zov::asMethod(+[](t_symbol *, long, t_atom *) -> void * {
                                   t_class *own = class_findbyname(gensym("box"), gensym("selfscripter"));
                                   auto *x = static_cast<SelfScripter *>(object_alloc(own));
                                   // While a patcher's boxes are being made, "#P" is bound to that
                                   // patcher. The object keeps the pointer because it needs it
                                   // later, when its "int" method runs.
                                   if (x)
                                       x->patcher = static_cast<t_jpatcher *>(gensym("#P")->s_thing);
                                   return x;
                               }),
                               nullptr, sizeof(SelfScripter), nullptr, ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(+[](SelfScripter *x, long) {
                            t_atom *av = nullptr;
                            long ac = 0;
                            atom_setparse(&ac, &av, g_selfCommand);
                            typedmess(&x->patcher->ob, gensym("script"), static_cast<short>(ac), av);
                            sysmem_freeptr(av);
                            // This write comes after the command has removed the object's own box.
                            // The object's memory therefore has to last until the method returns,
                            // and freeing it at once would make this a write into freed memory.
                            x->afterwards = 1;
                        }),
                        "int", ATOM_LONG, 0);
        class_register(gensym("box"), k);
        return k;
    }();
    return c;
}

TEST_F(Script, ABoxScriptingItsOwnDeletionOrReplacementFromItsOutlet)
{
    selfScripterClass();
    for (const char *command : {"delete me", "replace me newex 0 0 60 196617 oldthing"}) {
        SCOPED_TRACE(command);
        g_selfCommand = command;
        // The numbers in "#P connect" count back from the newest box: 1 is the trigger and 0 is
        // "me". The cord runs from the trigger's outlet to the inlet of "me".
        pasteText(p_,
                  "#P newex 0 0 60 196617 oldthing; #P objectname trigger; #P newex 0 50 60 196617 selfscripter;"
                  " #P objectname me; #P connect 1 0 0 0;",
                  false);
        t_object *trigger = jpatcher_getnamedbox(p_, gensym("trigger"));
        ASSERT_NE(jpatcher_getnamedbox(p_, gensym("me")), nullptr);
        t_atom one = zov::longAtom(1);
        // The number passes through the trigger and its cord into the "int" method of "me", so the
        // command runs while both calls are still on the stack.
        typedmess(jbox_get_object(trigger), gensym("int"), 1, &one);
        t_object *now = jpatcher_getnamedbox(p_, gensym("me"));
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        const bool deleted = std::string(command).rfind("delete", 0) == 0;
        EXPECT_EQ(now == nullptr, deleted);
        if (now) {
            EXPECT_EQ(boxText(now), "oldthing");
            // What is left is removed, so that the second command finds both names unused.
            jpatcher_deleteobj(p_, now);
        }
        jpatcher_deleteobj(p_, trigger);
    }
}

} // namespace
