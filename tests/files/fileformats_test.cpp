/*
 * Checks how a file type is found from content, from a name, or from both, and how suffix records
 * and sniffers are registered. One parameterized suite sniffs byte samples in memory, and the
 * Classifying fixture creates real files to look at. The other tests use the base fixture and
 * expect records such as .zovpat to be there once its SetUp has run. The last test registers
 * records and sniffers on one thread while another looks types up.
 */
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "files/fsref.h"
#include "filestest.h"
#include "kernel/symbols.h"

namespace {

using zovtest::FilesTest;
using zovtest::code;
using zovtest::folderId;
using zovtest::typeText;

// An empty wanted list accepts any type. The bytes are a std::string because many samples contain
// zero bytes, at which a C string would end.
struct SniffCase {
    const char *what;
    std::string bytes;
    std::vector<uint32_t> wanted;
    uint32_t expected; // 0: no match
};

// GoogleTest finds this overload through the type of its argument and prints the description of a
// case instead of its raw bytes.
void PrintTo(const SniffCase &c, std::ostream *out)
{
    *out << c.what;
}

class Sniffing : public FilesTest, public ::testing::WithParamInterface<SniffCase> {};

TEST_P(Sniffing, FindsTheType)
{
    const SniffCase &c = GetParam();
    // No case expects this value, so finding it again after a failed match proves that the output
    // was left alone.
    uint32_t type = 0xDEADBEEF;
    long matched = fileformat_sniffdata(c.bytes.data(), c.bytes.size(), &type, c.wanted.data(),
                                        static_cast<long>(c.wanted.size()));
    EXPECT_EQ(matched, c.expected ? 1 : 0);
    if (c.expected)
        EXPECT_EQ(typeText(type), typeText(c.expected));
    else
        EXPECT_EQ(type, 0xDEADBEEFu);
}

// The length is spelled out because the bytes contain zeros: four letters and six more bytes make
// 10.
const std::string kMidi("MThd\0\0\0\x06\0\x01", 10);

// The cut UTF-8 sample has 15 letters and a two-byte character, 17 bytes in all, so the 16th byte
// is just the first half of that character and the data must still pass as text. In the Latin-1
// sample, \xE9 would open a three-byte sequence, but a space follows. The pair \xC0\xAF spells in
// two bytes a character that fits in one, which UTF-8 forbids.
INSTANTIATE_TEST_SUITE_P(
    Examples, Sniffing,
    ::testing::Values(
        SniffCase{"plain text", "hello, world\n", {}, code("TEXT")},
        SniffCase{"every white-space byte", " \t\n\v\f\rabc", {}, code("TEXT")},
        SniffCase{"UTF-8 text", "h\xC3\xA9llo \xE2\x82\xAC", {}, code("TEXT")},
        SniffCase{"UTF-8 cut by the 16th byte", std::string(15, 'a') + "\xC3\xA9", {}, code("TEXT")},
        SniffCase{"a Latin-1 byte is not text", "caf\xE9 au lait", {code("TEXT")}, 0},
        SniffCase{"an overlong form is not text", "ab\xC0\xAF", {code("TEXT")}, 0},
        SniffCase{"compact patcher header", std::string("\x02\0\0\0", 4), {}, code("zovb")},
        SniffCase{"one byte is no compact patcher", std::string("\x02", 1), {code("zovb")}, 0},
        SniffCase{"MIDI when any type is wanted", kMidi, {}, code("Midi")},
        SniffCase{"MIDI among wanted types in order", kMidi, {code("TEXT"), code("Midi")}, code("Midi")},
        SniffCase{"MIDI not wanted", kMidi, {code("WAVE")}, 0},
        SniffCase{"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), {}, code("JPEG")},
        SniffCase{"GIF", std::string("GIF89a\x01\0", 8), {}, code("GIFf")},
        SniffCase{"WAVE", std::string("RIFF\x24\x08\0\0WAVEfmt ", 16), {}, code("WAVE")},
        SniffCase{"AIFC", std::string("FORM\0\0\x10\0AIFC", 12), {}, code("AIFF")},
        SniffCase{"collective", std::string("zv@c\0\0", 6), {}, code("zv@c")},
        SniffCase{"movie", std::string("\0\0\0\x10moov", 8), {}, code("MooV")},
        SniffCase{"empty data is text", "", {}, code("TEXT")}));

// Sets up a folder of small files in which the suffix, the content, both or neither give the type
// away.
class Classifying : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        folder = zovtest::real("/Users/someone/Documents/classify");
        zovtest::makeFolders(folder + "/sub");
        zovtest::writeFile(folder + "/binary.pat", std::string("\x02\0\0\0", 4));
        zovtest::writeFile(folder + "/text.pat", "max v2;\n");
        zovtest::writeFile(folder + "/empty.pat", "");
        // The suffix is in capitals to show that looking it up ignores case.
        zovtest::writeFile(folder + "/LOUD.ZOVPAT", "{}");
        zovtest::writeFile(folder + "/song", kMidi);
        zovtest::writeFile(folder + "/notes.unknownsuffix", "x");
        // Opening a FIFO for reading blocks until a writer comes, and none does here. Code that
        // tried to read it would hang the test rather than fail it.
        mkfifo((folder + "/pipe.pat").c_str(), 0600);
        id = folderId(folder);
    }
    std::string folder;
    short id = 0;
};

TEST_F(Classifying, DecidesFromSuffixAndContent)
{
    // The result and the type are separate answers. Without sniffing, song has no suffix to go by
    // and gives 0 for both, while notes.unknownsuffix gives result 1 with type 0. The two .pat
    // files with content show that sniffing settles an ambiguous suffix: binary.pat is zovb and
    // text.pat is TEXT.
    struct Case {
        const char *name;
        long sniff;
        long result;
        uint32_t type;
    } cases[] = {
        {"binary.pat", 1, 1, code("zovb")},
        {"text.pat", 1, 1, code("TEXT")},
        {"empty.pat", 1, 1, code("TEXT")},
        {"binary.pat", 0, 1, code("zovb")}, // the first record of an ambiguous suffix
        {"LOUD.ZOVPAT", 0, 1, code("JSON")},
        {"song", 1, 1, code("Midi")},
        {"song", 0, 0, 0},
        {"sub", 0, 1, code("fold")},
        {"notes.unknownsuffix", 0, 1, 0},
        // A FIFO is never read: the first record decides.
        {"pipe.pat", 1, 1, code("zovb")},
    };
    for (const Case &c : cases) {
        // Cleared for every case, so that a type left from the case before cannot pass for an
        // answer.
        uint32_t type = 0;
        EXPECT_EQ(fileformat_filetype(c.name, id, &type, nullptr, 0, c.sniff), c.result) << c.name;
        EXPECT_EQ(typeText(type), typeText(c.type)) << c.name << " sniff " << c.sniff;
    }
}

// The pipe has no writer, so the call has to give up on it without waiting. A missing file gets
// the same answer.
TEST_F(Classifying, SniffingAFifoGivesNoType)
{
    uint32_t type = 0;
    EXPECT_EQ(fileformat_sniff("pipe.pat", id, &type, nullptr, 0), 0);
    EXPECT_EQ(fileformat_sniff("missing", id, &type, nullptr, 0), 0);
}

TEST_F(FilesTest, SplitsNames)
{
    // The suffix starts at the last dot and suffix2 at the last but one, so a.b has no suffix2. A
    // leading dot is treated in two ways: fileformat_suffix takes .hidden as a suffix, while
    // fileformat_divide keeps it as the base, so that the base is not left empty.
    struct Case {
        const char *name, *suffix, *divideSuffix, *base, *suffix2;
    } cases[] = {
        {"a.zovhelp.xml", ".xml", ".xml", "a.zovhelp", ".zovhelp.xml"},
        {"plain", "", "", "plain", ""},
        {".hidden", ".hidden", "", ".hidden", ""},
        {"a.b", ".b", ".b", "a", ""},
        {"dots..", ".", ".", "dots.", ".."},
    };
    for (const Case &c : cases) {
        char suffix[256], suffix2[256], base[2048], divided[256];
        fileformat_suffix(c.name, suffix);
        fileformat_suffix2(c.name, suffix2);
        fileformat_divide(c.name, divided, base);
        EXPECT_STREQ(suffix, c.suffix) << c.name;
        EXPECT_STREQ(divided, c.divideSuffix) << c.name;
        EXPECT_STREQ(base, c.base) << c.name;
        EXPECT_STREQ(suffix2, c.suffix2) << c.name;
    }
    // A suffix longer than any suffix buffer is none, never an overflow.
    std::string longName = "x." + std::string(600, 's');
    // The suffix is a dot and 600 letters, 601 bytes against a buffer of 256.
    char suffix[256];
    fileformat_suffix(longName.c_str(), suffix);
    EXPECT_STREQ(suffix, "");
}

TEST_F(FilesTest, StripsOnlyTheTypesSuffix)
{
    const uint32_t json = code("JSON");
    // Three outcomes for one type: .zovpat is stripped, .txt belongs to another type and stays,
    // and .zovhelp stays as well, in line with fileformat_subok() answering 0 for it.
    char help[64] = "intro.zovhelp", patcher[64] = "synth.zovpat", other[64] = "synth.txt";
    fileformat_stripsuffix(help, &json, 1);
    fileformat_stripsuffix(patcher, &json, 1);
    fileformat_stripsuffix(other, &json, 1);
    EXPECT_STREQ(help, "intro.zovhelp");
    EXPECT_STREQ(patcher, "synth");
    EXPECT_STREQ(other, "synth.txt");
    char allowed[64] = "intro.zovhelp";
    // The last argument of 1 lifts the exception for .zovhelp, which is now stripped like .zovpat.
    fileformat_stripsuffixnosub(allowed, &json, 1, 1);
    EXPECT_STREQ(allowed, "intro");
}

TEST_F(FilesTest, ConvertsTypeCodes)
{
    uint32_t type = 0;
    // A type code has four characters, so a shorter name is padded with a space. The way back
    // drops the space again.
    fileformat_symtofiletype(gensym("mid"), &type);
    EXPECT_EQ(type, code("mid "));
    t_symbol *s = nullptr;
    fileformat_filetypetosym(code("mid "), &s);
    EXPECT_EQ(s, gensym("mid"));
    // A longer name is cut to its first four characters.
    fileformat_symtofiletype(gensym("TEXTUAL"), &type);
    EXPECT_EQ(type, code("TEXT"));
}

TEST_F(FilesTest, ReRegisteringChangesOnlyTheDescription)
{
    // The call is given no capacity, so the 64 entries must be enough for the suffixes of this
    // type.
    t_symbol *before[64];
    long countBefore = 0;
    fileformat_typetosuffix(code("TEXT"), before, &countBefore);
    // The capitals name the existing .txt record, since case does not count. The number of
    // suffixes therefore stays the same, and so does the stored lower-case spelling.
    fileformat_add(gensym(".TXT"), gensym("TEXT"), 0, gensym("Plain text"), gensym("textfile"));
    t_symbol *after[64], *descriptions[64];
    long countAfter = 0;
    fileformat_typetosuffix_description(code("TEXT"), after, descriptions, &countAfter);
    ASSERT_EQ(countAfter, countBefore);
    EXPECT_EQ(after[0], gensym(".txt"));
    EXPECT_EQ(descriptions[0], gensym("Plain text"));
    EXPECT_EQ(fileformat_suffixtodesc(".txt"), gensym("Plain text"));
}

TEST_F(FilesTest, ListsRecordsWithAmbiguity)
{
    fileformat_printlist();
    auto lines = consoleTexts();
    auto has = [&](const std::string &line) {
        for (const std::string &l : lines)
            if (l == line)
                return true;
        return false;
    };
    // The suffix .pat counts as ambiguous because it stands for more than one type: the
    // Classifying tests get both zovb and TEXT from it.
    EXPECT_TRUE(has(".pat -> zovb, flags 0, ambiguous 1"));
    EXPECT_TRUE(has(".help -> TEXT, flags 1, ambiguous 1"));
    EXPECT_TRUE(has(".zovpat -> JSON, flags 0, ambiguous 0"));
}

TEST_F(FilesTest, AnswersHelpSuffixesAndMappings)
{
    EXPECT_EQ(fileformat_subok(".zovpat"), 1);
    EXPECT_EQ(fileformat_subok(".zovhelp"), 0);
    EXPECT_EQ(fileformat_subok(".nothing"), 0);
    EXPECT_EQ(fileformat_suffixcouldmap("a.PAT", code("TEXT")), 1);
    EXPECT_EQ(fileformat_suffixcouldmap("a.pat", code("JSON")), 0);
    // A name without a suffix contradicts no type, so the answer is 1.
    EXPECT_EQ(fileformat_suffixcouldmap("noext", code("JSON")), 1);
    uint32_t type = 0;
    EXPECT_EQ(fileformat_type("a.zvf", &type), 1);
    EXPECT_EQ(type, code("zv@c"));
    // Starts as null, so the comparison shows that a symbol is written even for a type that has no
    // suffix.
    t_symbol *first = nullptr;
    fileformat_typetofirstsuffix(code("nope"), &first);
    EXPECT_EQ(first, gensym(""));
}

t_atom symAtom(const char *s)
{
    t_atom a{};
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = gensym(s);
    return a;
}

t_atom longAtom(t_atom_long v)
{
    t_atom a{};
    a.a_type = ATOM_LONG;
    a.a_w.w_long = v;
    return a;
}

TEST_F(FilesTest, DefinedSniffersMatchTheirPattern)
{
    // The first atom names the type, and each later one stands for one byte: Q for that letter, *
    // for any byte, and 5 for the byte with that value. So Q?\x05 matches, while R fails at the
    // first byte and \x06 at the third.
    std::vector<t_atom> atoms = {symAtom("Qxyz"), symAtom("Q"), symAtom("*"), longAtom(5)};
    fileformat_definesniffer(nullptr, gensym("definesniffer"), static_cast<long>(atoms.size()), atoms.data());
    const uint32_t wanted = code("Qxyz");
    uint32_t type = 0;
    EXPECT_EQ(fileformat_sniffdata("Q?\x05", 3, &type, &wanted, 1), 1);
    EXPECT_EQ(fileformat_sniffdata("R?\x05", 3, &type, &wanted, 1), 0);
    EXPECT_EQ(fileformat_sniffdata("Q?\x06", 3, &type, &wanted, 1), 0);

    // A pattern over 256 entries is cut: the bytes past the sniff buffer are never compared.
    std::vector<t_atom> longPattern = {symAtom("Long")};
    for (int i = 0; i < 300; i++)
        longPattern.push_back(longAtom('L'));
    fileformat_definesniffer(nullptr, nullptr, static_cast<long>(longPattern.size()), longPattern.data());
    const uint32_t wantedLong = code("Long");
    // Had all 300 entries been kept, these 256 bytes could not match them.
    std::string data(256, 'L');
    EXPECT_EQ(fileformat_sniffdata(data.data(), data.size(), &type, &wantedLong, 1), 1);

    // No type atom or no pattern: nothing is installed.
    t_atom notSymbol = longAtom(3);
    fileformat_definesniffer(nullptr, nullptr, 1, &notSymbol);
    t_atom typeOnly = symAtom("Emty");
    fileformat_definesniffer(nullptr, nullptr, 1, &typeOnly);
    const uint32_t empty = code("Emty");
    // An empty pattern would match any data, so the 0 shows that none was installed.
    EXPECT_EQ(fileformat_sniffdata("anything", 8, &type, &empty, 1), 0);
}

TEST_F(FilesTest, RegistrationWhileOtherThreadsClassify)
{
    std::atomic<bool> done{false};
    std::atomic<long> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            // Mismatches are counted here and checked once the thread has been joined.
            if (fileformat_suffixtotype(".zovpat") != code("JSON"))
                wrong++;
            uint32_t type = 0;
            fileformat_sniffdata("MThd\0\0\0\x06", 8, &type, nullptr, 0);
        }
    });
    for (int i = 0; i < 300; i++) {
        std::string suffix = ".run" + std::to_string(i);
        fileformat_add(gensym(suffix.c_str()), gensym("RunT"), 0, nullptr, gensym("runtimekind"));
        // The last byte wraps after 256 rounds: round 299 gets 299 - 256 = 43, the same pattern as
        // round 43.
        const unsigned short pattern[] = {'R', 'u', static_cast<unsigned short>(i & 0xFF)};
        fileformat_installsniffer(0x52000000u + static_cast<uint32_t>(i), nullptr, 3, pattern);
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fileformat_suffixtotype(".RUN299"), code("RunT"));
    // Rounds 43 and 299 share the pattern R, u, 0x2B but have different types. Naming the type of
    // round 299 makes sure that it is the later sniffer that answers.
    const uint32_t last = 0x52000000u + 299;
    uint32_t type = 0;
    EXPECT_EQ(fileformat_sniffdata("Ru\x2b", 3, &type, &last, 1), 1);
}

} // namespace
