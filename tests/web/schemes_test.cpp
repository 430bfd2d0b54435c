/* The program's URL schemes: tokens, segments and their limits, and the reference search's
   rewritten address. */
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "web/bridge/schemehandler.h"
#include "webtest.h"
#include "zov/outlets.h"

namespace {

using namespace zovtest;

// Drives the program's URL handling from a single token up to a whole address: make_atom gives a
// token its type, jweb_dozovmessage splits a path and sends the atoms on, splitProgramUrl parts a
// scheme from its rest, and jweb_dorefwindowsearch turns a search into a read message. Sink
// objects stand at the receiving end, and what reaches them is compared as text through sent().
// That list is shared, so it is cleared before each step whose messages are checked.
class WebSchemes : public WebTest {};

TEST_F(WebSchemes, TokensBecomeLongsFloatsOrSymbols)
{
    struct Case {
        const char *text;
        short type;
        double value;
    };
    // Digits with an optional leading minus make a long, and a single point beside at least one
    // digit makes a float. A plus sign, an exponent, a second point or a sign alone leaves the
    // token a symbol. Leading zeros do not mean octal: "007" is 7.
    const Case cases[] = {
        {"-12", ATOM_LONG, -12}, {"-.5", ATOM_FLOAT, -0.5}, {"5.", ATOM_FLOAT, 5}, {"007", ATOM_LONG, 7},
        {"1.2.3", ATOM_SYMBOL, 0}, {"1-2", ATOM_SYMBOL, 0}, {"+5", ATOM_SYMBOL, 0}, {"1e3", ATOM_SYMBOL, 0},
        {"-", ATOM_SYMBOL, 0},     {".", ATOM_SYMBOL, 0},   {"7", ATOM_LONG, 7},
    };
    for (const Case &k : cases) {
        t_atom a{};
        EXPECT_EQ(make_atom(&a, k.text), 1) << k.text;
        // The checks below read the union member that the expected type selects, so a wrong type
        // must end the test first.
        ASSERT_EQ(a.a_type, k.type) << k.text;
        if (k.type == ATOM_LONG)
            EXPECT_EQ(a.a_w.w_long, static_cast<t_atom_long>(k.value)) << k.text;
        else if (k.type == ATOM_FLOAT)
            EXPECT_EQ(a.a_w.w_float, k.value) << k.text;
        else
            EXPECT_EQ(a.a_w.w_sym, gensym(k.text));
    }
    // Empty text returns 0 instead of 1, yet the atom is still set to the empty symbol.
    t_atom empty{};
    EXPECT_EQ(make_atom(&empty, ""), 0);
    EXPECT_EQ(empty.a_w.w_sym, gensym(""));
}

TEST_F(WebSchemes, PathsSplitIntoUnescapedSegments)
{
    t_object *to = sink();
    t_outlet *out = outlet_new(to, nullptr);
    t_object *receiver = sink();
    outlet_add(out, receiver);
    struct Case {
        const char *path;
        const char *sent;
    };
    // Both %20 and a plus become spaces. An empty segment between two slashes is kept as an empty
    // symbol, while a slash at the end adds nothing. A slash at the start or after a backslash
    // does not split.
    const Case cases[] = {
        {"play/1/2.5", "zovmessage play 1 2.5"}, {"a%20b/c+d", "zovmessage a b c d"},
        {"a//b/", "zovmessage a  b"},            {"a\\/b", "zovmessage a\\/b"},
        {"/a/b", "zovmessage /a b"},             {"", "zovmessage "},
    };
    for (const Case &k : cases) {
        sent().clear();
        jweb_dozovmessage(out, "zovmessage", k.path);
        EXPECT_EQ(sent(), std::vector<std::string>{k.sent}) << k.path;
    }

    // A hostile page: long segments cut on a character's boundary, atoms past the limit dropped.
    std::string longSegment;
    // 600 two-byte characters make 1,200 bytes; the cut keeps 511 whole ones, 1,022 bytes.
    for (int i = 0; i < 600; ++i)
        longSegment += "\xc3\xa9";
    sent().clear();
    jweb_dozovmessage(out, "zovmessage", longSegment.c_str());
    ASSERT_EQ(sent().size(), 1u);
    const std::string cut = sent()[0].substr(std::string("zovmessage ").size());
    EXPECT_EQ(cut.size(), 1022u) << "1,023 bytes would split a character";
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "x/";
    sent().clear();
    jweb_dozovmessage(out, "zovmessage", many.c_str());
    ASSERT_EQ(sent().size(), 1u);
    // The selector holds no x and each segment exactly one, so counting them counts the atoms
    // kept.
    EXPECT_EQ(std::count(sent()[0].begin(), sent()[0].end(), 'x'), static_cast<long>(zov::web::kMaxAtoms));
    object_free(reinterpret_cast<t_object *>(out));
}

TEST_F(WebSchemes, ApplicationUrlsNeedTwoCharactersAfterTheColon)
{
    std::string scheme, rest;
    EXPECT_FALSE(zov::web::splitProgramUrl("zov:a", scheme, rest));
    EXPECT_FALSE(zov::web::splitProgramUrl("nocolon", scheme, rest));
    ASSERT_TRUE(zov::web::splitProgramUrl("zov:ab", scheme, rest));
    EXPECT_EQ(scheme, "zov");
    EXPECT_EQ(rest, "ab");

    t_object *application = sink();
    t_symbol *zov = gensym("zov");
    // The symbol is shared by the whole process, so its binding is saved here and put back before
    // the check.
    void *bound = zov->s_thing;
    zov->s_thing = application;
    sent().clear();
    // Without an outlet the message goes to the object bound to the scheme's symbol, and the first
    // segment becomes the selector. In the second call "12" is a number, so the selector arrives
    // empty.
    jweb_dozovmessage(nullptr, "zov", "somemessage/1/2");
    jweb_dozovmessage(nullptr, "zov", "12/x");
    zov->s_thing = bound;
    EXPECT_EQ(sent(), (std::vector<std::string>{"somemessage 1 2", " x"}));
}

TEST_F(WebSchemes, AReferenceSearchRewritesTheFilePageAddressOnce)
{
    const juce::TemporaryFile page(".html");
    ASSERT_TRUE(page.getFile().replaceWithText("<p>reference</p>"));
    const std::string file = page.getFile().getFullPathName().toStdString();
    t_object *reader = sink();
    sent().clear();
    jweb_dorefwindowsearch(reader, ("file://" + file + "?search_results=old&query=x").c_str(), "db.refwindowsearch/metro");
    ASSERT_EQ(sent().size(), 1u);
    const std::string &read = sent()[0];
    EXPECT_EQ(read.rfind("read file://" + file + "?search_results=", 0), 0u) << read;
    EXPECT_EQ(read.find("old"), std::string::npos) << "parameters piled up: " << read;
    EXPECT_NE(read.find("&query=metro"), std::string::npos) << read;

    sent().clear();
    jweb_dorefwindowsearch(reader, "http://example.org/", "db.refwindowsearch/metro");
    jweb_dorefwindowsearch(reader, ("file://" + file).c_str(), std::string(3000, 'q').c_str());
    EXPECT_TRUE(sent().empty());
}

} // namespace
