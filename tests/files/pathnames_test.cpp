/*
 * Checks the functions that treat a path name as text: bringing it to a given style and type,
 * splitting and joining it, and telling its style and separators. Two tables of ConformCase rows
 * pass through one parameterised test of path_nameconform, a separate case covers its length
 * limits, and the last one feeds it random names. Those names also go through path_splitnames and
 * path_concat, which must undo each other where the split fell on a slash.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "files/pathnames.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "randomtext.h"

namespace {

using zovtest::FilesTest;
using zovtest::real;

// Source, style and type go in; result and expected come out. Style sets the separators:
// "Macintosh HD:/Users/someone" becomes "Macintosh HD:Users:someone" with 2. Type sets what the
// name is anchored to: with 7 the home folder turns into "~", with 2 the application folder into
// ".", and a name outside that folder gives -1 and an empty text.
struct ConformCase {
    const char *source;
    long style;
    long type;
    short result;
    const char *expected;
};

// GoogleTest finds this through the argument's type, so it must stay in the struct's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const ConformCase &c, std::ostream *out)
{
    *out << "\"" << c.source << "\" style " << c.style << " type " << c.type;
}

// FilesTest is a fixture already, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class Conform : public FilesTest, public ::testing::WithParamInterface<ConformCase> {};

TEST_P(Conform, GivesTheName)
{
    const ConformCase &c = GetParam();
    char out[MAX_PATH_CHARS];
    // Gives out a known text, so that a call that writes nothing can be told from one that clears
    // it.
    std::strcpy(out, "untouched");
    EXPECT_EQ(path_nameconform(c.source, out, c.style, c.type), c.result);
    EXPECT_STREQ(out, c.expected);
}

// The boot volume is "Macintosh HD", the application folder "Macintosh HD:/Applications/Zov 7",
// the home folder "Macintosh HD:/Users/someone".
INSTANTIATE_TEST_SUITE_P(
    Examples, Conform,
    ::testing::Values(
        ConformCase{"/Users/someone/x.txt", 0, 1, 0, "Macintosh HD:/Users/someone/x.txt"},
        ConformCase{"/Volumes/Data/songs/a.aif", 0, 1, 0, "Data:/songs/a.aif"},
        ConformCase{"Macintosh HD:Users:someone:x.txt", 0, 0, 0, "Macintosh HD:/Users/someone/x.txt"},
        ConformCase{"Macintosh HD:/Users/someone", 2, 0, 0, "Macintosh HD:Users:someone"},
        ConformCase{"Macintosh HD:/Users/someone", 4, 0, 0, "Macintosh HD:\\Users\\someone"},
        ConformCase{"Macintosh HD:/Users/someone/x.txt", 3, 3, 0, "/Users/someone/x.txt"},
        ConformCase{"Data:/songs/a.aif", 3, 3, 0, "/Volumes/Data/songs/a.aif"},
        ConformCase{"~/Documents/a.txt", 0, 1, 0, "Macintosh HD:/Users/someone/Documents/a.txt"},
        ConformCase{"Macintosh HD:/Users/someone/Music/b.aif", 0, 7, 0, "~/Music/b.aif"},
        ConformCase{"Macintosh HD:/Users/someone/Desktop/c.txt", 0, 6, 0, "Desktop:/c.txt"},
        ConformCase{"Macintosh HD:/Applications/Zov 7/examples/a.zovpat", 0, 2, 0, "./examples/a.zovpat"},
        ConformCase{"Data:/a.zovpat", 0, 2, -1, ""},
        ConformCase{"./a.txt", 0, 1, 0, "Macintosh HD:/Applications/Zov 7/a.txt"},
        ConformCase{"../x", 0, 1, 0, "Macintosh HD:/Applications/x"},
        ConformCase{"x.txt", 0, 0, 0, "x.txt:/"},
        ConformCase{"patchers/x.zovpat", 0, 0, 0, "patchers:/x.zovpat"},
        ConformCase{"Macintosh HD:/a/./b/../c", 0, 0, 0, "Macintosh HD:/a/c"},
        ConformCase{"Macintosh HD:/..", 0, 0, 0, "Macintosh HD:/"}));

// Shows how exact the matches are. "OST" and "ost" are the alias, while "Ost" is taken as a volume
// of that name. "macintosh hd" is not the boot volume, so type 3 puts it under /Volumes. A prefix
// has to end at a component: "Zov 7x" is not inside "Zov 7", hence -1. The ".." in "/a/b/../c"
// stays with style 1 and type 5 but is resolved to "/a/c" with style 3 and type 3.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Conform,
    ::testing::Values(
        ConformCase{"OST:/x", 0, 1, 0, "Macintosh HD:/Applications/Zov 7/Zov.app/Contents/Resources/OST/x"},
        ConformCase{"ost:/x", 0, 1, 0, "Macintosh HD:/Applications/Zov 7/Zov.app/Contents/Resources/OST/x"},
        ConformCase{"Ost:/x", 0, 1, 0, "Ost:/x"},
        ConformCase{"desktop:/a", 0, 1, 0, "Macintosh HD:/Users/someone/Desktop/a"},
        ConformCase{"DESKTOP:/a", 0, 1, 0, "DESKTOP:/a"},
        ConformCase{"xVolumes/Data/y", 0, 0, 0, "Data:/y"},
        ConformCase{"~/Applications/a", 0, 2, -1, ""},
        ConformCase{"Desktop:/a", 0, 2, -1, ""},
        ConformCase{"OST:/a", 0, 2, -1, ""},
        ConformCase{"macintosh hd:/Applications/Zov 7/a", 0, 2, -1, ""},
        ConformCase{"Macintosh HD:/Applications/Zov 7x/a", 0, 2, -1, ""},
        ConformCase{"macintosh hd:/Users/someone/x", 3, 3, 0, "/Volumes/macintosh hd/Users/someone/x"},
        ConformCase{"a/b/../../c", 0, 0, 0, "a:/"},
        ConformCase{"Macintosh HD:/a/b/..", 0, 0, 0, "Macintosh HD:/a"},
        ConformCase{"/a/b/../c", 1, 5, 0, "/a/b/../c"},
        ConformCase{"/a/b/../c", 3, 3, 0, "/a/c"},
        ConformCase{"Macintosh HD:/Users/someone/x", 1, 5, 0, "/Users/someone/x"},
        ConformCase{"~", 0, 7, 0, "~/"},
        ConformCase{"Tempfolder:/x", 0, 8, 0, "Tempfolder:/x"},
        ConformCase{"", 0, 0, 0, ""},
        ConformCase{"Macintosh HD:/Users/someone/Desktop/x", 0, 9, 0, "untouched"},
        // Names compare with case on Linux: the anchors of types 4, 6, 7 and 8 too.
        ConformCase{"macintosh hd:/Users/someone/Music/b.aif", 0, 7, -1, ""},
        ConformCase{"Macintosh HD:/users/someone/Music/b.aif", 0, 7, -1, ""},
        ConformCase{"Macintosh HD:/Users/someone/Desktop/c.txt", 2, 6, 0, "Desktop:c.txt"},
        ConformCase{"Macintosh HD:/Applications/Zov 7/Zov.app/Contents/Resources/OST/help/x", 0, 4, 0,
                    "OST:/help/x"}));

TEST_F(FilesTest, ConformRefusesNamesThatDoNotFit)
{
    char out[MAX_PATH_CHARS];
    // Resolved, the name would be just "Macintosh HD:/x", yet it is refused: the 600 characters
    // count before ".." removes them. A longer component passes further down, in a name without
    // "..".
    const std::string piece(600, 'p');
    EXPECT_EQ(path_nameconform(("Macintosh HD:/" + piece + "/../x").c_str(), out, 0, 0), -1);
    EXPECT_STREQ(out, "");
    const std::string longName = "Macintosh HD:/" + std::string(2100, 'q');
    EXPECT_EQ(path_nameconform(longName.c_str(), out, 0, 0), -1);
    EXPECT_STREQ(out, "");
    // 3 and 2,044 characters make 2,047, which take 2,048 chars with the ending zero.
    const std::string justFits = "V:/" + std::string(2044, 'q');
    EXPECT_EQ(path_nameconform(justFits.c_str(), out, 0, 0), 0);
    EXPECT_EQ(std::strlen(out), 2047u);
    EXPECT_EQ(path_nameconform(nullptr, out, 0, 0), -1);
}

TEST_F(FilesTest, SplitsAndJoinsNames)
{
    struct Case {
        const char *name;
        const char *folder;
        const char *file;
        const char *last;
        const char *fromPathname;
    };
    // A name without a separator goes to the folder and leaves the file empty. path_splitnames and
    // path_lastname skip a trailing separator, so "Macintosh HD:/Users/" gives "Users", whereas
    // path_namefrompathname takes what follows it, which is nothing.
    const Case cases[] = {
        {"Macintosh HD:/Users/x.txt", "Macintosh HD:/Users", "x.txt", "x.txt", "x.txt"},
        {"Macintosh HD:/Users/", "Macintosh HD:", "Users", "Users", ""},
        {"x.txt", "x.txt", "", "x.txt", "x.txt"},
        {"folder/", "folder", "", "folder", ""},
        {"/x", "", "x", "x", "/x"}, // the first character is never taken as the separator
        {"", "", "", "", ""},
    };
    for (const Case &c : cases) {
        char folder[MAX_PATH_CHARS], file[MAX_PATH_CHARS], last[MAX_PATH_CHARS], from[MAX_PATH_CHARS];
        ASSERT_EQ(path_splitnames(c.name, folder, file), 0);
        EXPECT_STREQ(folder, c.folder) << c.name;
        EXPECT_STREQ(file, c.file) << c.name;
        path_lastname(c.name, last);
        EXPECT_STREQ(last, c.last) << c.name;
        path_namefrompathname(c.name, from);
        EXPECT_STREQ(from, c.fromPathname) << c.name;
    }
    char joined[MAX_PATH_CHARS];
    path_concat(joined, "Macintosh HD:/a", "b", '/');
    EXPECT_STREQ(joined, "Macintosh HD:/a/b");
    // The folder already ends in a separator, so the slash is not added.
    path_concat(joined, "Macintosh HD:", "b", '/');
    EXPECT_STREQ(joined, "Macintosh HD:b");
    char name[MAX_PATH_CHARS] = "";
    path_finalseparator(name, 2);
    EXPECT_STREQ(name, ":");
    std::strcpy(name, "a\\b");
    path_finalseparator(name, 4);
    EXPECT_STREQ(name, "a\\b\\");
    path_finalseparator(name, 0);
    EXPECT_STREQ(name, "a\\b\\");
}

TEST_F(FilesTest, TellsStylesSeparatorsAndRelativeNames)
{
    // The columns need not agree: "Vol:\a" has style 4 but separator ':', and "a\b" has a
    // separator though its style is -1. kind is 2 for a leading "./" or ".\" and 1 for a leading
    // ':'.
    struct Case {
        const char *name;
        long style;
        char separator;
        long hasSeparators;
        long flag;
        long relative;
        long kind;
    };
    const Case cases[] = {
        {"/a/b", 3, '/', 1, 1, 0, 0},  {"Vol:/a", 3, '/', 1, 1, 0, 0}, {"Vol:a:b", 2, ':', 1, 1, 0, 0},
        {"Vol:\\a", 4, ':', 1, 1, 0, 0}, {"a/b:c", 3, '/', 1, 0, 0, 0}, {"plain", -1, 0, 0, 0, 0, 0},
        {"./x", 3, '/', 1, 1, 1, 2},   {".\\x", -1, '\\', 1, 1, 1, 2}, {":x", 2, ':', 1, 1, 1, 1},
        {"a\\b", -1, '\\', 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(path_getstyle(c.name), c.style) << c.name;
        EXPECT_EQ(path_getseparator(c.name), c.separator) << c.name;
        // -1 counts as set, so a flag that is never written fails in the rows that expect 0.
        long flag = -1;
        EXPECT_EQ(path_namehasseparators(c.name, &flag) != 0, c.hasSeparators != 0) << c.name;
        EXPECT_EQ(flag != 0, c.flag != 0) << c.name;
        long kind = -1;
        EXPECT_EQ(path_nameisrelative(c.name, &kind), c.relative) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

TEST_F(FilesTest, ConformSurvivesAnyName)
{
    std::mt19937 rng(3102);
    // The ranges reach one below and one above the values in the tables, which are 0 to 4 for
    // style and 0 to 9 for type.
    std::uniform_int_distribution<int> styleOf(-1, 5), typeOf(-1, 10);
    const std::string alphabet = "/:\\.~^ VolumesOSTDesktopTempfolder";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 3000);
    for (int round = 0; round < 3000; ++round) {
        // One round in ten uses the full length of up to 3,000 characters, more than fits; the
        // others divide it by 30 and stay at 100 or less.
        std::string name(length(rng) / (round % 10 == 0 ? 1 : 30), ' ');
        for (char &c : name)
            c = alphabet[pick(rng)];
        char out[MAX_PATH_CHARS];
        short err = path_nameconform(name.c_str(), out, styleOf(rng), typeOf(rng) == 9 ? 0 : typeOf(rng));
        ASSERT_TRUE(err == 0 || err == -1);
        ASSERT_LE(std::strlen(out), 2047u);
        if (err == -1) {
            ASSERT_STREQ(out, "");
        }
        char folder[MAX_PATH_CHARS], file[MAX_PATH_CHARS];
        if (name.size() < MAX_PATH_CHARS) {
            ASSERT_EQ(path_splitnames(name.c_str(), folder, file), 0);
            ASSERT_LE(std::strlen(folder) + std::strlen(file), name.size());
            // Split at a '/' and joined again, a name without a trailing separator comes back.
            const std::size_t at = std::strlen(folder);
            // The slash dropped by the split stands right after the folder's text. Names are left
            // out where a trailing separator was skipped or where the join adds no slash: "a/b"
            // splits into "a" and "b" and joins back to "a/b", but "a:/b" gives "a:" and "b",
            // which would join to "a:b".
            const bool slashSplit = file[0] && at < name.size() && name[at] == '/' && name.back() != '/' &&
                                    name.back() != ':' && name.back() != '\\' && (at == 0 || (folder[at - 1] != '/' && folder[at - 1] != ':' && folder[at - 1] != '\\'));
            if (slashSplit) {
                char joined[MAX_PATH_CHARS];
                path_concat(joined, folder, file, '/');
                ASSERT_EQ(std::string(joined), name);
            }
        }
    }
}

} // namespace
