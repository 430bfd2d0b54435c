/*
 * Declares commands on a class and checks which function runs when an object is asked by command,
 * by message or for its enabled state. The test functions log to the shared g_calls, mostly
 * through record, and each command or message function has its own answer number, so the answer
 * and the log together tell which one ran, on which object and with what. The fixture empties the
 * log, makes a new class for each test and frees the object before the class. A test makes at most
 * one object through instance, and calls registerClass when it needs the class registered.
 */
#include <string>
#include <vector>

#include "object/commands.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::longAtom;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

/* One call of a command, enabler or message function, as the function saw it. */
struct Call {
    std::string who;
    t_object *x;
    t_symbol *name;
    long argc;
    t_atom_long first;
    // Lets a test compare the whole log at once: who is compared by its text, the object and the
    // symbol by pointer.
    bool operator==(const Call &) const = default;
};

std::vector<Call> g_calls;

// Answers -1 when there are no atoms, and otherwise takes the first atom's long word without
// looking at its type, so callers pass long atoms.
t_atom_long firstLong(long argc, t_atom *argv) { return argc > 0 ? argv[0].a_w.w_long : -1; }

// Logs before answering, and gives the answer twice: as the return value and, when the caller
// passes a result atom, as a long in it. For copyCommand both are 11.
t_zov_err record(const char *who, t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv, t_zov_err answer)
{
    g_calls.push_back({who, x, s, argc, firstLong(argc, argv)});
    if (rv) {
        rv->a_type = ATOM_LONG;
        rv->a_w.w_long = answer;
    }
    return answer;
}

t_zov_err copyCommand(t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    return record("copy", x, s, argc, argv, rv, 11);
}

t_zov_err copyAgain(t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    return record("copy again", x, s, argc, argv, rv, 12);
}

t_zov_err pasteMessage(t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    return record("paste message", x, s, argc, argv, rv, 21);
}

t_zov_err pasteCommand(t_object *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    return record("paste", x, s, argc, argv, rv, 22);
}

// An enabler gets no atoms, so it logs the count and the first value as 0, not the -1 that
// firstLong would give.
long alwaysEnabled(t_object *x, t_symbol *s)
{
    g_calls.push_back({"enabled?", x, s, 0, 0});
    return 1;
}

long neverEnabled(t_object *, t_symbol *) { return 0; }

class Commands : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        g_calls.clear();
        c = zovtest::newPlainClass(uniqueName("commands"));
    }

    void TearDown() override
    {
        if (x)
            object_free(x);
        /* Registered classes stay in their namespace for the life of the process. */
        if (!registered)
            class_free(c);
    }

    // A failed registration returns before the flag is set, so TearDown still frees the class.
    void registerClass()
    {
        ASSERT_EQ(class_register(gensym("nobox"), c), 0);
        registered = true;
    }

    // Call it once per test: TearDown frees only the last object kept in x.
    t_object *instance()
    {
        x = static_cast<t_object *>(object_alloc(c));
        return x;
    }

    t_class *c = nullptr;
    t_object *x = nullptr;
    bool registered = false;
};

TEST_F(Commands, HandlingRunsTheCommandWithItsArgumentsAndAnswersItsResult)
{
    ASSERT_EQ(class_addcommand(c, asMethod(copyCommand), nullptr, nullptr, "copy"), 0);
    t_object *o = instance();
    t_atom args[2] = {longAtom(7), longAtom(8)};
    t_atom result{};
    EXPECT_EQ(object_handlecommand(o, gensym("copy"), 2, args, &result), 11);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"copy", o, gensym("copy"), 2, 7}}));
    EXPECT_EQ(result.a_type, ATOM_LONG);
    EXPECT_EQ(result.a_w.w_long, 11);
}

TEST_F(Commands, UnknownCommandsAnswerZeroAndCallNothing)
{
    t_object *withoutCommands = instance();
    // Starts non-null to show that a failed lookup clears it.
    method found = asMethod(copyCommand);
    EXPECT_EQ(object_getcommand(withoutCommands, gensym("copy"), &found), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object_handlecommand(withoutCommands, gensym("copy"), 0, nullptr, nullptr), 0);

    class_addcommand(c, asMethod(copyCommand), asMethod(alwaysEnabled), nullptr, "copy");
    // Now the class has a command, just not this one; above it had none declared at all.
    EXPECT_EQ(object_getcommand(withoutCommands, gensym("cut"), &found), -1);
    EXPECT_EQ(object_handlecommand(withoutCommands, gensym("cut"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(object_commandenabled(withoutCommands, gensym("cut")), 0);
    EXPECT_TRUE(g_calls.empty());

    // A missing argument answers -2, where an unknown name answers -1.
    EXPECT_EQ(object_getcommand(nullptr, gensym("copy"), &found), -2);
    EXPECT_EQ(object_getcommand(withoutCommands, gensym("copy"), nullptr), -2);
    EXPECT_EQ(object_handlecommand(nullptr, gensym("copy"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(object_commandenabled(nullptr, gensym("copy")), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Commands, OnlyACommandWithAnEnablerCanBeEnabled)
{
    class_addcommand(c, asMethod(copyCommand), nullptr, nullptr, "copy");
    class_addcommand(c, asMethod(pasteCommand), asMethod(alwaysEnabled), nullptr, "paste");
    class_addcommand(c, asMethod(copyAgain), asMethod(neverEnabled), nullptr, "cut");
    t_object *o = instance();

    method enabler = asMethod(alwaysEnabled);
    EXPECT_EQ(object_getenabler(o, gensym("copy"), &enabler), -1);
    EXPECT_EQ(enabler, nullptr);
    // Without an enabler the answer is 0, although the command itself could run; cut gets its 0
    // from neverEnabled.
    EXPECT_EQ(object_commandenabled(o, gensym("copy")), 0);
    EXPECT_EQ(object_commandenabled(o, gensym("cut")), 0);
    EXPECT_TRUE(g_calls.empty());

    EXPECT_EQ(object_getenabler(o, gensym("paste"), &enabler), 0);
    EXPECT_EQ(enabler, asMethod(alwaysEnabled));
    EXPECT_EQ(object_commandenabled(o, gensym("paste")), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"enabled?", o, gensym("paste"), 0, 0}}));
}

TEST_F(Commands, TheMessageOfACommandRunsItsMessageFunctionElseTheCommand)
{
    class_addcommand(c, asMethod(copyCommand), nullptr, nullptr, "copy");
    class_addcommand(c, asMethod(pasteCommand), nullptr, asMethod(pasteMessage), "paste");
    t_object *o = instance();
    registerClass();
    EXPECT_EQ(class_fastmess(c, gensym("paste"))->m_type[0], ATOM_VARLIST_RESULT);

    t_atom five = longAtom(5);
    t_atom result{};
    // The message goes to pasteMessage and answers 21; copy was declared without a message
    // function, so its message falls back to copyCommand and 11; handling paste as a command skips
    // pasteMessage and answers 22.
    EXPECT_EQ(object_method_typed(o, gensym("paste"), 1, &five, &result), 21);
    EXPECT_EQ(object_method_typed(o, gensym("copy"), 1, &five, &result), 11);
    EXPECT_EQ(object_handlecommand(o, gensym("paste"), 1, &five, &result), 22);
    EXPECT_EQ(g_calls, (std::vector<Call>{{"paste message", o, gensym("paste"), 1, 5},
                                          {"copy", o, gensym("copy"), 1, 5},
                                          {"paste", o, gensym("paste"), 1, 5}}));
}

TEST_F(Commands, DeclaringANameAgainReplacesItsCommandAndAGivenEnabler)
{
    class_addcommand(c, asMethod(copyCommand), asMethod(alwaysEnabled), nullptr, "copy");
    auto *commands = static_cast<t_hashtab *>(class_extra_lookup(c, gensym("commandtab")));
    auto *enablers = static_cast<t_hashtab *>(class_extra_lookup(c, gensym("enablertab")));
    ASSERT_NE(commands, nullptr);
    ASSERT_NE(enablers, nullptr);
    // The tables are read-only after a declaration, yet the declarations below still replace their
    // entries.
    EXPECT_NE(commands->readonly, 0);
    EXPECT_NE(enablers->readonly, 0);

    /* Without an enabler the earlier one stays. */
    ASSERT_EQ(class_addcommand(c, asMethod(copyAgain), nullptr, nullptr, "copy"), 0);
    t_object *o = instance();
    method found = nullptr;
    EXPECT_EQ(object_getcommand(o, gensym("copy"), &found), 0);
    EXPECT_EQ(found, asMethod(copyAgain));
    EXPECT_EQ(object_handlecommand(o, gensym("copy"), 0, nullptr, nullptr), 12);
    EXPECT_EQ(object_commandenabled(o, gensym("copy")), 1);

    class_addcommand(c, asMethod(copyAgain), asMethod(neverEnabled), nullptr, "copy");
    EXPECT_EQ(object_commandenabled(o, gensym("copy")), 0);
    EXPECT_EQ(hashtab_getsize(commands), 1);
    EXPECT_EQ(class_extra_lookup(c, gensym("commandtab")), commands);

    int copyRecords = 0;
    // Walks the message records from the second one up to the one with a null symbol, adding 1 for
    // each named copy, so a record appended instead of replaced would give more than 1.
    for (t_messlist *m = c->c_messlist + 1; m->m_sym; ++m)
        copyRecords += m->m_sym == gensym("copy");
    EXPECT_EQ(copyRecords, 1);
    EXPECT_EQ(class_fastmess(c, gensym("copy"))->m_fun, asMethod(copyAgain));
}

TEST_F(Commands, DeclaringRefusesNullArguments)
{
    EXPECT_EQ(class_addcommand(nullptr, asMethod(copyCommand), nullptr, nullptr, "copy"), -2);
    EXPECT_EQ(class_addcommand(c, nullptr, nullptr, nullptr, "copy"), -2);
    EXPECT_EQ(class_addcommand(c, asMethod(copyCommand), nullptr, nullptr, nullptr), -2);
    // The refused calls leave neither a command table nor a message behind.
    EXPECT_EQ(class_extra_lookup(c, gensym("commandtab")), nullptr);
    EXPECT_EQ(class_fastmess(c, gensym("copy")), nullptr);
}

} // namespace
