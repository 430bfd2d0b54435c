/* The own tokenisers read through a real code document, token by token, as the editor
   colours: each case lists the tokens as type:text. */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "panels/texteditor/codetokenisers.h"
#include "panels/texteditor/syntaxcolours.h"
#include "time/mainqueue.h"
#include "viewtest.h"

namespace {

using namespace zov::texteditor;

std::unique_ptr<juce::CodeTokeniser> makeTokeniser(const std::string &language)
{
    if (language == "expr")
        return std::make_unique<ExprCodeTokeniser>();
    if (language == "lua")
        return std::make_unique<LuaCodeTokeniser>();
    // Any name other than "expr" and "lua" ends up here.
    return std::make_unique<JSCodeTokeniser>();
}

/* "type:text" of every token up to the end, blanks between tokens dropped, joined by " | ". */
std::string tokens(const std::string &language, const juce::String &text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent(text);
    auto tokeniser = makeTokeniser(language);
    juce::CodeDocument::Iterator it(doc);
    std::string out;
    // Bounds the reading at 10000 tokens, so a tokeniser that stops advancing yields the "no end"
    // mark instead of a hang.
    for (int guard = 0; guard < 10000; ++guard) {
        // The copy skips the blanks, so the token's text starts at its first character, while the
        // tokeniser itself still gets the position before the blanks, as it would in an editor.
        // Blanks at the end of the text therefore end the loop without a token.
        juce::CodeDocument::Iterator start(it);
        start.skipWhitespace();
        if (start.isEOF())
            return out;
        const int type = tokeniser->readNextToken(it);
        const juce::String token = doc.getTextBetween(start.toPosition(), it.toPosition());
        if (!out.empty())
            out += " | ";
        out += std::to_string(type) + ":" + token.toStdString();
    }
    return out + " ... (no end)";
}

struct TokenCase {
    const char *language;
    const char *text;
    const char *expected;
};

class TokenCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenCases, ReadTheTokensOfTheirLanguage)
{
    const TokenCase &c = GetParam();
    // The texts hold UTF-8, such as an accented letter in two bytes, and the plain char
    // constructor of juce::String expects ASCII. toStdString() gives UTF-8 back, so the comparison
    // is byte by byte.
    EXPECT_EQ(tokens(c.language, juce::String::fromUTF8(c.text)), c.expected) << c.language << ": " << c.text;
}

// Where no number form fits, one character is given out as type 0 and reading goes on behind it:
// "42ul" gives 4, then 2, as errors and then the name ul. In "1.5e" the exponent has no digits, so
// 1 and the dot stand alone, 5 is an error and e is a constant. A minus directly before a digit
// belongs to the number, so "a-7" reads as a and -7, while "- 7" is an operator and a number.
const TokenCase kTokenCases[] = {
    // named constants: only e and E among the one-letter names
    {"expr", "pi PI e E p Pi eps", "12:pi | 12:PI | 12:e | 12:E | 3:p | 3:Pi | 3:eps"},
    {"expr", "sqrt1_2 LOG10E degtorad", "12:sqrt1_2 | 12:LOG10E | 12:degtorad"},
    {"js", "pi e", "3:pi | 3:e"},
    // keywords by length
    {"expr", "in12 out19 in20 continue", "2:in12 | 2:out19 | 3:in20 | 2:continue"},
    {"lua", "local function elseif goto", "2:local | 2:function | 2:elseif | 3:goto"},
    {"js", "instanceof typeof var let", "2:instanceof | 2:typeof | 2:var | 3:let"},
    // numbers
    {"js", "0x1F 017 42u 42L 0", "4:0x1F | 4:017 | 4:42u | 4:42L | 4:0"},
    {"js", "3. 1e5 .5f 5f 2.5e-3", "5:3. | 5:1e5 | 5:.5f | 5:5f | 5:2.5e-3"},
    {"js", "42ul", "0:4 | 0:2 | 3:ul"},
    {"expr", "1.5e", "4:1 | 9:. | 0:5 | 12:e"},
    {"js", "a-7 b - 7", "3:a | 4:-7 | 3:b | 7:- | 4:7"},
    // operators
    {"expr", "a--b", "3:a | 7:-- | 3:b"},
    {"js", "&& &&= &= | <<= <= ^^ ++ += ? ~", "7:&& | 7:&&= | 7:&= | 7:| | 7:<<= | 7:<= | 7:^^ | 7:++ | 7:+= | 7:? | 7:~"},
    {"js", "x.y ( ) , ;", "3:x | 9:. | 3:y | 8:( | 8:) | 9:, | 9:;"},
    // strings and comments
    {"js", "\"a\\\"b\" 'c'", "6:\"a\\\"b\" | 6:'c'"},
    {"js", "\"never closed", "6:\"never closed"},
    {"js", "a /* open\nstill", "3:a | 1:/* open\nstill"},
    {"js", "a // rest\nb /* x */ c", "3:a | 1:// rest\n | 3:b | 1:/* x */ | 3:c"},
    {"expr", "$ `", "0:$ | 0:`"},
    // Lua's own rules
    {"lua", "a--b\nc", "3:a | 1:--b\n | 3:c"},
    {"lua", "--[==[ a ]] ]=] ]==] x", "1:--[==[ a ]] ]=] ]==] | 3:x"},
    {"lua", "[==[ s ]=]==] ]==] y", "6:[==[ s ]=]==] | 8:] | 7:== | 8:] | 3:y"},
    {"lua", "[=x", "0:[= | 3:x"},
    {"lua", "[[open", "6:[[open"},
    {"lua", "t[1] # ~= ~ .. ... . == <", "3:t | 8:[ | 4:1 | 8:] | 7:# | 7:~= | 0:~ | 7:.. | 9:... | 9:. | 7:== | 7:<"},
    {"lua", "! & ? | -3", "0:! | 0:& | 0:? | 0:| | 4:-3"},
    // names of other scripts and beyond 16 characters
    {"js", "\xc3\xa9t\xc3\xa9 abcdefghijklmnopq", "3:\xc3\xa9t\xc3\xa9 | 3:abcdefghijklmnopq"},
};

// Named by language and place: the cases' texts hold what a test name cannot.
INSTANTIATE_TEST_SUITE_P(Tokenisers, TokenCases, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase> &info) {
                             // A test name may hold only letters, digits and underscores and must
                             // be unique; the index makes it so, as in "expr_0".
                             return std::string(info.param.language) + "_" + std::to_string(info.index);
                         });

TEST(Tokenisers, EndOnHostileText)
{
    // The opening bracket has 10000 equal signs and the closing one 9999. The levels differ, so
    // the string never closes and must come out as one token with no separator.
    juce::String longBracket = "[" + juce::String::repeatedString("=", 10000) + "[ body ]" +
                               juce::String::repeatedString("=", 9999) + "]";
    const std::string lua = tokens("lua", longBracket);
    EXPECT_EQ(lua.rfind("6:[", 0), 0u) << "an unclosed long string runs to the end as one token";
    EXPECT_EQ(lua.find(" | "), std::string::npos);

    // One name of 1048576 characters must come back whole as a single type 3 token.
    const juce::String longLine = juce::String::repeatedString("a", 1 << 20);
    for (const char *language : {"expr", "lua", "js"})
        EXPECT_EQ(tokens(language, longLine), "3:" + longLine.toStdString()) << language;

    // These bytes are not valid UTF-8. The length 4 leaves out the final zero, and only the end of
    // reading is checked, not which tokens come out.
    const char invalid[] = {'\xff', '\xfe', 'a', '\x80', 0};
    for (const char *language : {"expr", "lua", "js"})
        EXPECT_EQ(tokens(language, juce::String::createStringFromData(invalid, 4)).find("no end"), std::string::npos);
}

TEST(Tokenisers, NameTheirTokenTypes)
{
    // The type numbers that tokens() prints are indexes into these lists. Expr has one entry more
    // than the others, number 12 for the named constants.
    EXPECT_EQ(ExprCodeTokeniser().getTokenTypes().size(), 13);
    EXPECT_EQ(ExprCodeTokeniser().getTokenTypes()[12], "Expr Named Constant");
    EXPECT_EQ(LuaCodeTokeniser().getTokenTypes().size(), 12);
    EXPECT_EQ(LuaCodeTokeniser().getTokenTypes()[2], "Lua keyword");
    EXPECT_EQ(JSCodeTokeniser().getTokenTypes()[11], "Zov JS Object Function");
    const auto scheme = JSCodeTokeniser().getDefaultColourScheme();
    // Stops the test on a wrong size, because entry 6 is read next.
    ASSERT_EQ(scheme.types.size(), 12);
    EXPECT_EQ(scheme.types[6].colour, juce::Colour(0xff9a32d2));
}

TEST(SyntaxColours, FollowTheTable)
{
    // Types outside the table, such as 13 and -1, get opaque black. With a 64-bit long, 1L << 40
    // has 32 zero low bits, so cutting it down to an int would give type 0 and its red instead of
    // black.
    const std::pair<long, juce::uint32> cases[] = {
        {0, 0xffcc0000}, {1, 0xff0c7f3d}, {2, 0xffbe230d}, {3, 0xff000000}, {4, 0xff1b39f5},
        {5, 0xff1b39f5}, {6, 0xff9a32d2}, {9, 0xff000000}, {10, 0xff00009c}, {11, 0xfff2059f},
        {12, 0xff006dff}, {13, 0xff000000}, {-1, 0xff000000}, {1L << 40, 0xff000000}};
    for (const auto &[type, argb] : cases)
        EXPECT_EQ(syntax_getcolor(type).getARGB(), argb) << type;
    EXPECT_EQ(LuaCodeTokeniser().getDefaultColour(10), syntax_getcolor(10));
}

class AddedTokens : public zovtest::ViewTest {};

TEST_F(AddedTokens, ColourAsTheirList)
{
    // The last argument picks the list: 0 gives type 10, and 1 and 7 both give type 11. Each
    // language has its own lists, so "mycore" stays a plain name in JS, and the ".ulkexpr" entry
    // does not reach expr. A keyword wins over an added name: "if" remains type 2.
    syntax_addtoken(gensym(".js"), "postit", 1);
    syntax_addtoken(gensym(".js"), "postit", 1);
    syntax_addtoken(gensym(".js"), "corething", 0);
    syntax_addtoken(gensym(".expr"), "mycore", 0);
    syntax_addtoken(gensym(".lua"), "luauser", 7);
    syntax_addtoken(gensym(".ulkexpr"), "ignored", 0);
    syntax_addtoken(gensym(".js"), "if", 0);
    EXPECT_EQ(tokens("js", "postit corething mycore if"), "11:postit | 10:corething | 3:mycore | 2:if");
    EXPECT_EQ(tokens("expr", "mycore ignored postit"), "10:mycore | 3:ignored | 3:postit");
    EXPECT_EQ(tokens("lua", "luauser Postit"), "11:luauser | 3:Postit");
    // The list itself is counted, because a second entry would not change the token's type and so
    // would not show in tokens().
    const juce::StringArray &second = JSTokeniser::functions().second;
    EXPECT_EQ(std::count(second.begin(), second.end(), juce::String("postit")), 1) << "added once";
}

TEST_F(AddedTokens, FromOtherThreadsArriveOnTheMainThread)
{
    std::thread adder([] { syntax_addtoken(gensym(".lua"), "fromthread", 0); });
    // Joined first, so the call has certainly returned when the next line finds the name still
    // uncoloured.
    adder.join();
    EXPECT_EQ(tokens("lua", "fromthread"), "3:fromthread") << "not before the main thread takes it";
    // The main queue runs a bounded batch a pass, and the fixture's own start-up may be queued ahead.
    for (int pass = 0; pass < 100 && tokens("lua", "fromthread") != "10:fromthread"; ++pass)
        sched_dequeue();
    EXPECT_EQ(tokens("lua", "fromthread"), "10:fromthread");
}

} // namespace

namespace {

/* Loadable code on four threads adds names while an editor re-colours on the main thread: the
   lists change only there, and every name arrives once. */
TEST_F(AddedTokens, FourThreadsAddWhileAnEditorRecolours)
{
    constexpr int kThreads = 4, kNames = 200;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t)
        adders.emplace_back([t, &running] {
            for (int i = 0; i < kNames; ++i) {
                // Thread and index make each name unique, so 4 x 200 = 800 entries are expected at
                // the end. Even indexes go to the core list and odd ones to the second, which is
                // why threaded0x0 ends as type 10 and threaded3x199 as type 11.
                const std::string name = "threaded" + std::to_string(t) + "x" + std::to_string(i);
                syntax_addtoken(gensym(".lua"), name.c_str(), i % 2);
            }
            --running;
        });
    // Declared before the editor, which refers to it, so that it is destroyed after the editor.
    juce::CodeDocument doc;
    doc.replaceAllContent("threaded0x0 threaded3x199 local x = 1");
    juce::CodeEditorComponent editor(doc, nullptr);
    LuaCodeTokeniser lua;
    editor.setSize(300, 100);
    // Watches a counter instead of joining, so the main thread goes on reading the lists and
    // taking names from the queue while the others still add.
    while (running.load() > 0) {
        editor.setColourScheme(lua.getDefaultColourScheme());
        tokens("lua", doc.getAllContent());
        sched_dequeue();
    }
    for (std::thread &t : adders)
        t.join();
    const FunctionLists &lists = LuaTokeniser::functions();
    // Counts over both lists. A lost name keeps the sum below 800, and the loop below then gives
    // up after 8000 passes.
    auto threaded = [&lists] {
        int n = 0;
        for (const juce::StringArray *list : {&lists.core, &lists.second})
            for (const juce::String &name : *list)
                n += name.startsWith("threaded") ? 1 : 0;
        return n;
    };
    // The main queue runs a batch at a time; the bound is a hang guard.
    for (int pass = 0; pass < 10 * kThreads * kNames && threaded() < kThreads * kNames; ++pass)
        sched_dequeue();
    EXPECT_EQ(threaded(), kThreads * kNames) << "each name once";
    EXPECT_EQ(tokens("lua", "threaded0x0 threaded3x199 threaded2x100"), "10:threaded0x0 | 11:threaded3x199 | 10:threaded2x100");
}

} // namespace
