/*
 * Feeds damaged, oversized and random input to the shortcut parser and the interface loader, and
 * checks that each still gives a usable result. Shortcut texts go straight to parseShortcut, and
 * expectWellFormed then checks the record for consistency instead of an exact value. Interface
 * texts are parsed into a dictionary first and then built by jmenu_interface_fromdictionary, which
 * has to return 0 whatever it finds inside. The random generators have fixed seeds, so a failing
 * round comes back on the next run. The fixture captures the debug output meanwhile and empties
 * what was collected after each test.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/interface.h"
#include "interfacetest.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "randomtext.h"
#include "testconsole.h"

namespace {

using apptest::JsonDictionary;

class InterfaceFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        jmenu_init();
        zov::app::setDebugOutputCapture(true);
    }
    void TearDown() override
    {
        // The returned text and lines are dropped on purpose: taking them empties the buffers, so
        // no later test finds messages that belong to this one.
        zov::app::takeDebugOutput();
        zov::app::setDebugOutputCapture(false);
        apptest::dropKeptInterfaceEntries();
        zovtest::consoleLines();
    }
};

// The fields of a shortcut depend on its kind: no shortcut has key 0, a character has its code
// point as key, and a function key has the fixed key 16 with its number, above 0, in fkey.
void expectWellFormed(const t_jshortcut &s, const std::string &text)
{
    switch (s.kind) {
    case JSHORTCUT_NONE:
        EXPECT_EQ(s.key, 0) << text;
        break;
    case JSHORTCUT_CHARACTER:
        EXPECT_GE(s.key, 0) << text;
        // The limit is 21 bits, the most a four-byte UTF-8 sequence can carry, so values above the
        // last Unicode code point are let through.
        EXPECT_LE(s.key, 0x1FFFFF) << text;
        break;
    case JSHORTCUT_FUNCTIONKEY:
        EXPECT_EQ(s.key, 16) << text;
        EXPECT_GT(s.fkey, 0) << text;
        break;
    default:
        ADD_FAILURE() << "kind " << s.kind << " for " << text;
    }
    // Only the three lowest bits may be set, one for each modifier.
    EXPECT_EQ(s.modifiers & ~7, 0) << text;
}

TEST_F(InterfaceFuzz, AnyShortcutTextGivesAWellFormedShortcut)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string text = zovtest::randomText(rng, 24);
        // Random text seldom holds a real keyword, so every third round gets one at a random
        // place, the end included: "F" for odd rounds such as 3, "shift " for even ones such as 6.
        if (i % 3 == 0)
            text.insert(rng() % (text.size() + 1), i % 2 ? "F" : "shift ");
        expectWellFormed(zov::app::parseShortcut(text.c_str()), text);
    }
    std::string huge(1 << 20, '7');
    // An F followed by 1048575 digits, a number far beyond any integer type. The failure text is
    // shortened so as not to print a megabyte.
    huge[0] = 'F';
    expectWellFormed(zov::app::parseShortcut(huge.c_str()), "F777...");
    // 0xC3 opens a two-byte UTF-8 sequence, but here no continuation byte ever follows.
    std::string long_text(1 << 20, '\xC3');
    expectWellFormed(zov::app::parseShortcut(long_text.c_str()), "C3...");
}

TEST_F(InterfaceFuzz, WrongTypesBuildWhatTheyCanAndNeverCrash)
{
    const char *texts[] = {
        R"({ "colors" : 5, "commands" : "text", "menus" : { "id" : "one" }, "menubar" : [ 1 ], "controls" : null,
             "commandgroups" : 2.5, "toolbars" : [ [ 1 ] ], "toolbargroups" : "x" })",
        R"({ "commands" : [ [ 1, 2 ], { "message" : 5 }, { "message" : { "a" : 1 } }, { "message" : [ ] } ] })",
        R"({ "commands" : [ { "message" : "fz_types", "label" : [ 1, 2 ], "flags" : "many", "shortcut" : 12,
             "navkey" : "", "attributes" : 5, "target" : { }, "enummsg" : 3 } ] })",
        R"({ "commands" : [ { "message" : "fz_attrs", "attributes" : [ 1, { "name" : 3 }, { "name" : "" },
             { "name" : "ok", "type" : [ "index" ] }, { "name" : "ok", "type" : "index" } ] } ] })",
        R"({ "commandgroups" : [ { "id" : 3, "commands" : 7 }, { "id" : "fz_group", "commands" : [ 1, { }, "a" ] } ] })",
    };
    for (const char *text : texts) {
        // The texts must be valid JSON, as it is the types of the values that are wrong and not
        // the syntax.
        JsonDictionary d(text);
        ASSERT_NE(d.d, nullptr) << text;
        EXPECT_EQ(jmenu_interface_fromdictionary(d.d), 0) << text;
    }
    // Wrong types in the other members don't cost the command its record, and the empty "navkey"
    // reads as 0.
    ASSERT_NE(jcommand_lookup(gensym("fz_types")), nullptr);
    EXPECT_EQ(jcommand_lookup(gensym("fz_types"))->c_navkey, 0);
    EXPECT_NE(jcommand_lookup(gensym("fz_attrs")), nullptr);
    // The number and the dictionary ahead of "a" in the list are passed over.
    EXPECT_TRUE(jcommandgroup_contains(gensym("fz_group"), gensym("a")));
    EXPECT_EQ(jmenu_interface_fromdictionary(nullptr), 0);
}

TEST_F(InterfaceFuzz, AHundredThousandCommandsAndAMegabyteLabelAllLoad)
{
    /* names differ in their first characters, as the symbol table hashes those */
    auto name = [](int i) { return "f" + std::to_string(i) + "_many"; };
    std::string text = R"({ "commands" : [ )";
    // Each entry can end in a comma because the entry with the long label always follows the loop.
    for (int i = 0; i < 100000; ++i)
        text += R"({ "message" : ")" + name(i) + R"(", "shortcut" : "shift )" + static_cast<char>('a' + i % 26) +
                "\" }, ";
    const std::string longLabel(1 << 20, 'l');
    text += R"({ "message" : "fz_long_label", "label" : ")" + longLabel + "\" } ] }";
    JsonDictionary d(text);
    ASSERT_NE(d.d, nullptr);
    EXPECT_EQ(jmenu_interface_fromdictionary(d.d), 0);
    // The step of 997 checks 101 commands. It moves the letter on by 997 % 26 = 9, which shares no
    // factor with 26, so every letter gets its turn.
    for (int i = 0; i < 100000; i += 997) {
        t_jcommand *c = jcommand_lookup(gensym(name(i).c_str()));
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->c_shortcut.key, 'a' + i % 26);
    }
    t_jcommand *c = jcommand_lookup(gensym("fz_long_label"));
    ASSERT_NE(c, nullptr);
    const std::string label = c->c_label->s_name;
    EXPECT_FALSE(label.empty()); /* as long as the symbol table keeps */
    // The label has to be an unaltered beginning of the long text, whatever length was kept.
    EXPECT_EQ(longLabel.compare(0, label.size(), label), 0);
}

TEST_F(InterfaceFuzz, RandomTextBehindTheJsonReaderNeverCrashes)
{
    std::mt19937 rng(11);
    const std::string pieces[] = {"{", "}", "[", "]", ",", ":", "\"commands\"", "\"menus\"", "\"message\"",
                                  "\"colors\"", "\"menubar\"", "\"commandgroups\"", "\"id\"", "\"fz_r\"", "1", "null"};
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        // The fixed opening brace gives more rounds a chance to parse as a dictionary. Up to 39
        // pieces follow, about one in five of them random text.
        std::string text = "{";
        for (int n = static_cast<int>(rng() % 40); n > 0; --n)
            text += rng() % 5 ? pieces[rng() % std::size(pieces)] : zovtest::randomText(rng, 6);
        JsonDictionary d(text);
        if (d.d) {
            EXPECT_EQ(jmenu_interface_fromdictionary(d.d), 0) << text;
            ++loaded;
        }
    }
    // Guards against a run in which no text parsed and the loader was never called.
    EXPECT_GT(loaded, 0);
}

} // namespace
