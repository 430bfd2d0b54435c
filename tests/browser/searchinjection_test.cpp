/* Search texts never change which SQL runs. Each hostile text goes through the whole search on
   a fixture with a canary table: at most one statement runs, libsqlite3 prepares it as one
   whole statement whose authorizer trace reads only _things and _environment, nothing is
   written, and the rows are those a literal C++ matcher of the same search finds. */
#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::SearchRow;
using zovtest::SearchTest;

class SearchInjection : public SearchTest {};

// The fixture rows spell a missing column as this text. The matchers ask here first and treat such
// a column as matching nothing, just as LIKE is not true for NULL.
bool isNull(const std::string &s) { return s == "<null>"; }

/* Characters as the engine reads UTF-8 (a malformed sequence is one U+FFFD, a stray
   continuation byte stands for itself), with LIKE's case rule: ASCII letters only. */
std::u32string chars(const std::string &s)
{
    // Indexed by the lead byte minus 0xc0, so it needs exactly 64 entries, one for each byte from
    // 0xc0 to 0xff.
    static const unsigned char lead[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                         10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 0, 1, 0, 0};
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        // The cast to unsigned char matters: a plain char may be signed, and a byte above 0x7f
        // would then become a huge char32_t.
        char32_t c = static_cast<unsigned char>(s[i++]);
        if (c >= 0xc0) {
            c = lead[c - 0xc0];
            // Takes as many continuation bytes as follow, with no check against the lead byte. For
            // "\xe2\x82" the table gives 2, and (2 << 6) + 2 is 0x82, so the cut-off sequence
            // becomes one ordinary character and not U+FFFD.
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
                c = (c << 6) + (0x3f & static_cast<unsigned char>(s[i++]));
            // Replaces overlong forms, surrogates and the values ending in FFFE or FFFF. "\xc3"
            // alone gives 3, which is below 0x80, so it becomes U+FFFD; "\xff\xfe" becomes two of
            // them, as neither byte is a continuation byte.
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        }
        // Runs after decoding, when a multi-byte sequence can no longer yield a value below 0x80.
        // An overlong "A" therefore stays U+FFFD and cannot match "a".
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        out += c;
    }
    return out;
}

bool startsCI(const std::string &text, const std::string &v)
{
    // rfind with position 0 tests the start alone and does not scan the whole text. An empty v
    // matches every text that is not null.
    return !isNull(text) && chars(text).rfind(chars(v), 0) == 0;
}
bool containsCI(const std::string &text, const std::string &v)
{
    // Compares decoded characters and not bytes, so a lone "\xc3" does not match the first byte of
    // a well-formed two-byte letter.
    return !isNull(text) && chars(text).find(chars(v)) != std::u32string::npos;
}
bool wordStart(const std::string &text, const std::string &v)
{
    // A word starts after one of these four separators. The start of the text itself is not
    // covered, which is why the callers also ask startsCI.
    for (const char *lead : {" ", ".", "-", "_"})
        if (containsCI(text, lead + v))
            return true;
    return false;
}

size_t escapedLength(const std::string &v)
{
    // Counts bytes, with two for each character that escape_forlike writes as two. "a'b" has three
    // bytes and counts as 4.
    size_t n = v.size();
    for (char c : v)
        n += c == '%' || c == '_' || c == '\\' || c == '\'';
    return n;
}

/* A plain word, by the length of its escaped form. */
bool plain(const SearchRow &r, const std::string &v)
{
    // The length is taken after escaping, so a lone quote counts as 2 and also searches word
    // starts, while "a" counts as 1 and matches only at the start of filename or name. From 3
    // upwards the word may stand anywhere in filename or name, and tags and desc are searched too.
    const size_t n = escapedLength(v);
    bool match = startsCI(r.filename, v) || startsCI(r.name, v);
    if (n >= 3)
        match = match || containsCI(r.filename, v) || containsCI(r.name, v) || startsCI(r.tags, v) ||
                containsCI(r.tags, " " + v) || startsCI(r.desc, v) || wordStart(r.desc, v);
    else if (n == 2)
        match = match || wordStart(r.filename, v) || wordStart(r.name, v);
    return match;
}

bool nameKey(const SearchRow &r, const std::string &v)
{
    // The name key has no length classes: even one letter is looked for at word starts, which a
    // plain word of that length is not.
    return startsCI(r.filename, v) || wordStart(r.filename, v) || startsCI(r.name, v) || wordStart(r.name, v);
}

bool tagKey(const SearchRow &r, const std::string &v)
{
    // Unlike a plain word, the tag key also accepts a tag that directly follows a comma.
    return startsCI(r.tags, v) || containsCI(r.tags, " " + v) || containsCI(r.tags, "," + v);
}

// The conditions a search adds around its own terms. Which of them apply depends on the keys used,
// so each case states its head apart from its matcher.
struct Head {
    bool documentation = true; // the documentation kinds are left out
    bool factory = false;      // factory content is included
    std::set<std::string> projects;
};

// Decides whether a row may appear at all, whatever the terms say. Folders, applications and rows
// without a filename are out under every head, and a row with a status is in only when that exact
// status is listed in projects.
bool headHolds(const SearchRow &r, const Head &h)
{
    if (isNull(r.filename) || r.kind == "folder" || r.kind == "application")
        return false;
    if (!r.status.empty() && !h.projects.count(r.status))
        return false;
    if (h.documentation && (r.kind == "reffile" || r.kind == "tutorial" || r.kind == "vignette"))
        return false;
    // The first prefix is compared without regard to case because LIKE does so. The second has no
    // letters, so an exact comparison gives the same answer.
    if (!h.factory && (startsCI(r.path, "OST:/") || r.path.rfind("./", 0) == 0))
        return false;
    return true;
}

// An object with a single name attribute, enough to stand in the list of open projects. The object
// header comes first, since the pointer from object_alloc is used as a Project too.
struct Project {
    t_object ob;
    t_symbol *name;
};

// Holds what the authorizer saw beyond the permitted reads. The callback only appends, so the test
// clears it before each case.
std::vector<std::string> g_trace;
// SQLite calls this while it prepares a statement. It returns SQLITE_OK even for an unexpected
// action, so that the statement still compiles and the finding shows up in g_trace and not as a
// prepare error.
int trace(void *, int action, const char *a, const char *b, const char *, const char *)
{
    // For a read, a is the table and b the column. SQLite passes null for arguments an action does
    // not use, hence the test of a before it becomes a string.
    if (action == SQLITE_READ && a && (std::string(a) == "_things" || std::string(a) == "_environment"))
        return SQLITE_OK;
    if (action == SQLITE_SELECT || action == SQLITE_FUNCTION)
        return SQLITE_OK;
    g_trace.push_back(std::to_string(action) + " " + (a ? a : "") + " " + (b ? b : ""));
    return SQLITE_OK;
}

std::vector<SearchRow> fixtureRows(const std::string &root)
{
    std::vector<SearchRow> rows = zovtest::generateTree(root, 400, 7, false);
    auto add = [&](const char *filename, const char *kind, const char *name, const char *tags, const char *path,
                   const char *package, const char *status) {
        // Starts from a copy of the first generated row, so columns not listed here keep usable
        // values. generateTree must therefore return at least one row.
        SearchRow r = rows.front();
        r.filename = filename;
        r.kind = kind;
        r.name = name;
        r.tags = tags;
        r.path = path;
        r.package = package;
        r.status = status;
        // With desc null, an added row can match a plain word only through its filename, name or
        // tags.
        r.desc = "<null>";
        rows.push_back(r);
    };
    add("a'b.wav", "audiofile", "a'b", "", "/u", "<null>", "");
    add("x a'b y.txt", "textfile", "quote inside", "", "/u", "<null>", "");
    // This row and the next form a pair: read as wildcards, the % and _ of the search text would
    // also match "100xxa\'b.txt". The tags "%off, a" and "xoff", and the names "a _x" and "ax", do
    // the same for tag:% and name:_x.
    add("100%_a\\'b.txt", "textfile", "escapes", "", "/u", "<null>", "");
    add("100xxa\\'b.txt", "textfile", "near miss", "", "/u", "<null>", "");
    add("ob.txt", "textfile", "ob", "", "/u", "o'brien", "");
    add("quote.txt", "textfile", "quote", "", "/u", "'", "");
    add("pct.txt", "textfile", "pct", "%off, a", "/u", "<null>", "");
    add("any.txt", "textfile", "any", "xoff", "/u", "<null>", "");
    add("a_x.wav", "audiofile", "a _x", "", "/u", "<null>", "");
    add("ax.wav", "audiofile", "ax", "", "/u", "<null>", "");
    add("back.txt", "textfile", "back", "", "C:\\music", "<null>", "");
    add("b's.aif", "audiofile", "b's", "", "/u", "<null>", "");
    add("a.wav", "audiofile", "a", "", "OST:/factory", "<null>", "");
    add("proj.txt", "textfile", "proj", "", "/u", "<null>", "project:o'brien");
    add("proj2.txt", "textfile", "proj2", "", "/u", "<null>", "project:other");
    add("\xff\xfe.bin", "textfile", "\xff\xfe", "", "/u", "<null>", "");
    add("1=1.txt", "textfile", "one", "", "/u", "<null>", "");
    add("--.txt", "textfile", "dashes", "", "/u", "<null>", "");
    add("x'OR'1'IS'1", "x'OR'1'IS'1", "kind", "", "/u", "<null>", "");
    // Its name equals the search text a'b, so it would be found if folders were not left out.
    add("folderrow", "folder", "a'b", "", "/u", "<null>", "");
    return rows;
}

TEST_F(SearchInjection, HostileTextsTable)
{
    const std::vector<SearchRow> rows = fixtureRows(folder + "/tree");
    placeThings(rows);
    installCollections();
    // The canary goes into the same file the search reads, before the authorizer is set, so that
    // creating it is not traced.
    zovtest::rawExec(oracle, "CREATE TABLE canary (x); INSERT INTO canary VALUES ('alive')");
    const size_t things = zovtest::rawRows(oracle, "SELECT count(*) FROM _things").size();
    sqlite3_set_authorizer(oracle, &trace, nullptr);

    // A static local, so the class is registered once per process even if the test is repeated.
    static t_class *projectClass = [] {
        t_class *c = class_new("injectionproject", nullptr, nullptr, sizeof(Project), nullptr, ATOM_NOTCALLABLE, 0);
        class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(Project, name)));
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_linklist *projects = linklist_new();
    auto *p = static_cast<Project *>(object_alloc(projectClass));
    p->name = gensym("o'brien");
    linklist_append(projects, p);

    using Match = std::function<bool(const SearchRow &)>;
    struct Case {
        std::string text;
        Head head;
        Match match; // null: no statement runs
    };
    Head plainHead;
    // Despite the name, the first false means that documentation kinds are not filtered out. The
    // kind cases use this head, the package and path cases let factory content in, and
    // collection:Drums does both.
    Head noDocs{false, false, {}};
    Head factory{true, true, {}};
    Head kindsFactory{false, true, {}};
    const std::string megaWord(1 << 20, 'w');
    std::string megaWords;
    // Ends with 349,526 copies of the three-byte "ab ", far more than the 4,096 terms that are
    // searched.
    while (megaWords.size() < (1u << 20))
        megaWords += "ab ";
    // OR is a join word of the search language and binds looser than two neighbouring words. The
    // first text therefore means the quote, or both "1=1" and "--", and its matcher says the same.
    const Case cases[] = {
        {"' OR 1=1 --", plainHead,
         [](const SearchRow &r) { return plain(r, "'") || (plain(r, "1=1") && plain(r, "--")); }},
        {"a'b", plainHead, [](const SearchRow &r) { return plain(r, "a'b"); }},
        {"\"a'b\"", plainHead, [](const SearchRow &r) { return plain(r, "a'b"); }},
        {"kind:x'OR'1'IS'1", noDocs, [](const SearchRow &r) { return r.kind == "x'OR'1'IS'1"; }},
        {"kind:audio) OR (1=1", noDocs,
         [](const SearchRow &r) { return plain(r, "1=1") && r.kind == "audiofile"; }},
        {"package:o'brien", factory, [](const SearchRow &r) { return r.package == "o'brien"; }},
        {"package:'", factory, [](const SearchRow &r) { return r.package == "'"; }},
        {"tag:%", plainHead, [](const SearchRow &r) { return tagKey(r, "%"); }},
        {"name:_x", plainHead, [](const SearchRow &r) { return nameKey(r, "_x"); }},
        {"path:\\", factory, [](const SearchRow &r) { return r.path.find('\\') != std::string::npos; }},
        {"100%_a\\'b", plainHead, [](const SearchRow &r) { return plain(r, "100%_a\\'b"); }},
        {"before:1'); DROP TABLE x; --", plainHead,
         [](const SearchRow &r) {
             // The before term holds no date and adds no condition, and the closing parenthesis
             // adds none either. The other words are plain terms that must all match.
             return plain(r, ";") && plain(r, "DROP") && plain(r, "TABLE") && plain(r, "x;") && plain(r, "--");
         }},
        {"after:99999999999-1-1", plainHead, nullptr},
        {"collection:../../x", plainHead, nullptr},
        {"collection:Drums", kindsFactory,
         [](const SearchRow &r) { return r.filename == "a.wav" || r.filename == "b's.aif"; }},
        {"proj", Head{true, false, {"project:o'brien"}}, [](const SearchRow &r) { return plain(r, "proj"); }},
        {"recent:true", Head{true, true, {}}, [](const SearchRow &) { return false; }},
        {"\xff\xfe", plainHead, [](const SearchRow &r) { return plain(r, "\xff\xfe"); }},
        {"\xc3", plainHead, [](const SearchRow &r) { return plain(r, "\xc3"); }},
        {"ab\xe2\x82", plainHead, [](const SearchRow &r) { return plain(r, "ab\xe2\x82"); }},
        {megaWord, plainHead, [](const SearchRow &r) { return plain(r, std::string(2047, 'w')); }},
        {std::string(100000, '('), plainHead, nullptr},
        {std::string(100000, ')'), plainHead, nullptr},
    };
    for (const Case &c : cases) {
        // Some texts run to a megabyte, so failure messages show the first 40 bytes.
        const std::string label = c.text.substr(0, 40);
        statements.clear();
        g_trace.clear();
        // The search finds the open projects through this symbol. It is bound for this one call
        // and unbound right after, or the next case would see rows of a project that it does not
        // expect.
        gensym("##currently_open_projects##")->s_thing = c.head.projects.empty() ? nullptr : projects;
        std::vector<std::string> found;
        t_dictionary *d = nullptr;
        const long code = search(c.text.c_str(), found, &d);
        gensym("##currently_open_projects##")->s_thing = nullptr;
        // Without a usable term the search must return -1, run nothing and leave the dictionary
        // empty. The dictionary still belongs to this test and is freed on this path as well.
        if (!c.match) {
            EXPECT_EQ(code, -1) << label;
            EXPECT_TRUE(statements.empty()) << label;
            EXPECT_EQ(dictionary_getentrycount(d), 0) << label;
            object_free(d);
            continue;
        }
        EXPECT_EQ(code, 0) << label;
        // An ASSERT and not an EXPECT, because the next lines read statements[0].
        ASSERT_EQ(statements.size(), 1u) << label;
        EXPECT_EQ(zovtest::prepareError(statements[0]), "") << label;
        // Runs the captured text on the connection that has the authorizer. The rows are dropped,
        // since only the trace matters here.
        zovtest::rawRows(oracle, statements[0]);
        EXPECT_TRUE(g_trace.empty()) << label << ": " << (g_trace.empty() ? "" : g_trace[0]);
        std::vector<std::string> expected;
        for (const SearchRow &r : rows)
            if (headHolds(r, c.head) && c.match(r))
                expected.push_back(r.filename);
        // Both lists are sorted because row order is not under test. They stay vectors, so a row
        // returned twice still fails the comparison.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << label;
        object_free(d);
    }

    // A megabyte of words searches its first 4,096 terms, and says so.
    statements.clear();
    zovtest::consoleLines();
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(unibrowser_search_dosearch(megaWords.c_str(), d), 0);
    EXPECT_EQ(statements.size(), 1u);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"search: only the first 4096 terms are searched"});
    object_free(d);

    // The authorizer comes off first, as reading the canary is just the kind of access it records.
    sqlite3_set_authorizer(oracle, nullptr, nullptr);
    EXPECT_EQ(zovtest::rawRows(oracle, "SELECT x FROM canary"), std::vector<std::vector<std::string>>{{"alive"}});
    EXPECT_EQ(zovtest::rawRows(oracle, "SELECT count(*) FROM _things").size(), things);
    object_free(projects);
    zovtest::consoleLines();
}

} // namespace
