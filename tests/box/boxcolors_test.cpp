/* The one box colour table: the lines of "zovboxcolors.txt" read as data, the file this program
   writes read back the same, the patcher's conversions following a change, and entries set on
   one thread while another converts colours. The preferences folder is a scratch folder
   (XDG_CONFIG_HOME) of this process. */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "box/boxcolors.h"
#include "box/jbox.h"
#include "boxtest.h"
#include "testconsole.h"

namespace {

using zovtest::BoxTest;

// The process id keeps the folders of two test processes running at once apart, and within one
// process each call gives the same path.
std::filesystem::path scratchConfig()
{
    return std::filesystem::temp_directory_path() / ("zov-boxcolors-" + std::to_string(getpid()));
}

std::filesystem::path prefsFile() { return scratchConfig() / "Ostrand" / "Zov 7" / "zovboxcolors.txt"; }

class BoxColors : public BoxTest {
protected:
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        std::filesystem::create_directories(scratchConfig() / "Ostrand" / "Zov 7");
        // The last argument, 1, replaces a value inherited from the environment; with 0 the tests
        // could read and write the user's own preferences.
        setenv("XDG_CONFIG_HOME", scratchConfig().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The overload taking an error code does not throw, so a folder that cannot be removed
        // does not end the suite with an exception.
        std::error_code ec;
        std::filesystem::remove_all(scratchConfig(), ec);
    }
    void SetUp() override
    {
        BoxTest::SetUp();
        // The table outlives a single test, so each one starts from the initial colours and
        // without a file saved by the one before.
        zov::box::resetBoxColors();
        std::filesystem::remove(prefsFile());
        // The returned lines are dropped on purpose: the call empties the console, so that a test
        // sees only what it causes itself.
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        zov::box::resetBoxColors();
        BoxTest::TearDown();
    }
    // The colour starts as 1, 2, 3 because box_getcolor leaves it alone for an index outside the
    // table; a failed read then shows up as that odd colour.
    static t_rgb16 entry(long index)
    {
        t_rgb16 c{1, 2, 3};
        box_getcolor(nullptr, index, &c);
        return c;
    }
    // Binary mode keeps each byte as given. The temporary stream closes at the end of the
    // statement, so the file is complete before boxcolor_init reads it.
    static void writePrefs(const std::string &text) { std::ofstream(prefsFile(), std::ios::binary) << text; }
};

bool same(const t_rgb16 &a, const t_rgb16 &b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

TEST_F(BoxColors, OnlyWellFormedLinesOfTheFileApply)
{
    const t_rgb16 initial3 = entry(3);
    // The skipped count is what boxColorsFromText returns. In the last case the semicolons give
    // three lines: "zov quit" and "junk" are counted, the one between them applies, hence 2 and
    // true.
    const struct Case {
        const char *text;
        long skipped;
        bool entry3Changes;
    } cases[] = {
        {"zov boxcolor 3 255 0 0 0;", 0, true},
        {"zov boxcolor 3 255 0 0 1;\n", 0, true},      // the save flag is not acted on
        {"  zov\tboxcolor 3 255 0 0 0 ;", 0, true},    // any white space
        {"zov boxcolor 3 255 0 0 0", 0, true},         // the last line may lack its semicolon
        {"zov boxcolor 0 1 2 3 0;", 0, false},         // the index-0 line this program writes
        {"zov boxcolor 16 255 0 0 0;", 1, false},
        {"zov boxcolor -1 255 0 0 0;", 1, false},
        {"zov boxcolor 3 256 0 0 0;", 1, false},
        {"zov boxcolor 3 255 -1 0 0;", 1, false},
        {"zov boxcolor 3 255 0 0;", 1, false},         // six tokens
        {"zov boxcolor 3 255 0 0 0 0;", 1, false},     // eight tokens
        {"zov boxcolor 3 255. 0 0 0;", 1, false},      // a float
        {"zov boxcolor 3 0x10 0 0 0;", 1, false},
        {"zov boxcolor 3 9999999999 0 0 0;", 1, false},
        {"zov boxcolors 3 255 0 0 0;", 1, false},
        {"other boxcolor 3 255 0 0 0;", 1, false},     // another receiver is never reached
        {"zov quit;", 1, false},
        {"zov boxcolor 3 $1 0 0 0;", 1, false},
        {";;  ;\n;", 0, false},                          // empty lines are no lines
        {"zov quit; zov boxcolor 3 255 0 0 0; junk", 2, true},
    };
    for (const Case &k : cases) {
        // Without this reset, red set by one case would still be in entry 3 for the next, and a
        // line rightly refused would look as if it had applied.
        zov::box::resetBoxColors();
        const std::string text = k.text;
        EXPECT_EQ(zov::box::boxColorsFromText(text.data(), text.size()), k.skipped) << k.text;
        const t_rgb16 now = entry(3);
        EXPECT_EQ(!same(now, initial3), k.entry3Changes) << k.text;
        if (k.entry3Changes) {
            // A file value from 0 to 255 becomes the high byte of a 16-bit component and the low
            // byte is zero: 255 gives 0xFF00, not 0xFFFF.
            EXPECT_TRUE(same(now, t_rgb16{0xFF00, 0, 0})) << k.text;
        }
        EXPECT_TRUE(same(entry(0), t_rgb16{0xAAAA, 0xAAAA, 0xAAAA})) << "entry 0 never changes: " << k.text;
    }
}

TEST_F(BoxColors, ReadingADamagedFileReportsItsSkippedLinesOnce)
{
    std::string text = "zov boxcolor 2 1 2 3 0;\n";
    for (int i = 0; i < 1000; ++i)
        text += "zov open somefile;\n";
    // The run of x is one bad line and the control bytes another, which with the 1000 above makes
    // 1002. The length 4 is needed because the string would otherwise end at its leading zero
    // byte.
    text += std::string(100000, 'x') + ";\n" + std::string("\0\xff\x01;", 4);
    writePrefs(text);
    boxcolor_init();
    const auto lines = zovtest::consoleTexts();
    EXPECT_TRUE(same(entry(2), t_rgb16{0x0100, 0x0200, 0x0300})) << "the valid line still applies";
    // This must be an assertion that stops the test, since lines[0] is read right after it.
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("1002 lines skipped"), std::string::npos) << lines[0];
}

TEST_F(BoxColors, SavedFileReadsBackTheSame)
{
    t_rgb16 red{0xFF00, 0, 0};
    // The last argument, 1, asks for the file to be written; the tests that pass 0 change only the
    // table in memory.
    boxcolor_setcolor(3, &red, 1);
    std::ifstream in(prefsFile());
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("zov boxcolor 3 255 0 0 0;"), std::string::npos) << saved.str();
    // Only the high byte of a component is written: 0xAAAA becomes 0xAA, which is 170.
    EXPECT_NE(saved.str().find("zov boxcolor 0 170 170 170 0;"), std::string::npos) << saved.str();

    t_rgb16 before[16];
    for (long i = 0; i < 16; ++i)
        before[i] = entry(i);
    zov::box::resetBoxColors();
    zovtest::consoleLines();
    boxcolor_init();
    EXPECT_TRUE(zovtest::consoleTexts().empty()) << "the file this program writes has nothing to skip";
    // Entry 0 is left out because its line changes nothing, so it keeps its low bytes. The others
    // lose theirs on the way through the file: 0x9C28 is written as 156 and read as 0x9C00.
    for (long i = 1; i < 16; ++i) {
        const t_rgb16 read = entry(i);
        EXPECT_EQ(read.red, before[i].red & 0xFF00) << i;
        EXPECT_EQ(read.green, before[i].green & 0xFF00) << i;
        EXPECT_EQ(read.blue, before[i].blue & 0xFF00) << i;
    }
    // Read back, CCCC became CC00: the initial value no longer matches entry 1.
    t_rgb16 initial1{0xCCCC, 0x9C28, 0x6147};
    EXPECT_EQ(boxcolor_rgb2index(&initial1), -1);
    t_rgb16 read1{0xCC00, 0x9C00, 0x6100};
    EXPECT_EQ(boxcolor_rgb2index(&read1), 1);
}

TEST_F(BoxColors, ConversionsFollowTheTable)
{
    t_rgb16 green{0x1200, 0xFF00, 0x3400};
    boxcolor_setcolor(6, &green, 0);
    EXPECT_EQ(boxcolor_rgb2index(&green), 6);
    t_jrgba c{0x1200 / 65535.0, 0xFF00 / 65535.0, 0x3400 / 65535.0, 1};
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&c), 6);
    set_jrgba_from_boxcolor_index(7, &c); // old patchers' index 7 is entry 6
    // The conversion to floating point uses the high byte over 255, so 0xFF00 gives exactly 1.0,
    // where dividing by 65535 would give about 0.996.
    EXPECT_DOUBLE_EQ(c.red, 0x12 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 1.0);
    set_jrgba_from_boxcolor_index(1, &c);
    EXPECT_EQ(c.red, 1.0) << "index 1 stays white";

    // Entries 1 to 15 can be set; 0 is fixed and 16 lies past the end, so both calls must leave
    // the table as it was.
    t_rgb16 ignored{1, 1, 1};
    boxcolor_setcolor(0, &ignored, 0);
    boxcolor_setcolor(16, &ignored, 0);
    EXPECT_TRUE(same(entry(0), t_rgb16{0xAAAA, 0xAAAA, 0xAAAA}));
    EXPECT_FALSE(std::filesystem::exists(prefsFile())) << "no save asked for";
    t_rgb16 out{7, 7, 7};
    box_getcolor(nullptr, 16, &out);
    EXPECT_TRUE(same(out, t_rgb16{7, 7, 7}));
    const auto lines = zovtest::consoleLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "box_getcolor: we need a simple way to do this.");
}

TEST_F(BoxColors, AnEntrySetOnAnotherThreadIsSeenWhole)
{
    // The two colours differ in every component, so a mixture such as 0x1100, 0xBB00, 0x3300
    // equals neither and is noticed.
    const t_rgb16 a{0x1100, 0x2200, 0x3300}, b{0xAA00, 0xBB00, 0xCC00};
    t_rgb16 first = a;
    // Set before the thread starts, since the loop below would otherwise count the initial colour
    // of entry 5 as torn.
    boxcolor_setcolor(5, &first, 0);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (long n = 0; !stop.load(); ++n) {
            t_rgb16 c = n % 2 ? a : b;
            boxcolor_setcolor(5, &c, 0);
        }
    });
    long torn = 0;
    for (int i = 0; i < 20000; ++i) {
        t_jrgba c{};
        // Index 6 here is entry 5, by the same shift of one as in the conversions test.
        set_jrgba_from_boxcolor_index(6, &c);
        const bool isA = c.red == 0x11 / 255.0 && c.green == 0x22 / 255.0 && c.blue == 0x33 / 255.0;
        const bool isB = c.red == 0xAA / 255.0 && c.green == 0xBB / 255.0 && c.blue == 0xCC / 255.0;
        if (!isA && !isB)
            ++torn;
        t_rgb16 probe = i % 2 ? a : b;
        const long index = boxcolor_rgb2index(&probe);
        // Not finding the probe is a valid answer, as the setter may just have stored the other
        // colour; an index other than 5 is not.
        if (index != 5 && index != -1)
            ++torn;
    }
    // The setter loops until this is set, so it must come before the join. Failures are counted
    // rather than asserted inside the loop, because leaving the test with the thread still
    // joinable would terminate the process.
    stop = true;
    setter.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
