/*
 * Pushes the loader with input that is too deep, cut short, out of order or of the wrong type, and
 * checks that it ends in a console line, a placeholder or null. The first half deals with nesting,
 * through files that name each other and through subpatchers inside one text. The second half
 * builds device files from tagged blocks, each a tag, a length and data, and loads them or reads
 * them block by block. Probes show how far a load got, and the global counters must return to zero
 * after a load that was stopped halfway.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/deviceblock.h"
#include "files/devicefiles.h"
#include "files/fileoperations.h"
#include "files/patcherload.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

using zovtest::LoaderTest;
using zovtest::patcherText;
using zovtest::probes;

bool consoleHas(const std::string &text)
{
    for (const std::string &line : zovtest::consoleTexts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

/* Subpatchers nested depth deep, the innermost holding a probe. */
std::string nestedSubpatchers(int depth)
{
    // Starts with the innermost patcher body, which holds the probe. Each pass of the loop then
    // makes the body so far the content of a "p sub" box in a new one, so a depth of 0 leaves the
    // probe at the top level.
    std::string inner = R"({"fileversion": 1, "boxes": [{"box": {"id": "obj-1", "zovclass": "newobj", )"
                        R"("numinlets": 1, "numoutlets": 1, "patching_rect": [0.0, 0.0, 60.0, 22.0], )"
                        R"("text": "loadprobe deepest"}}], "lines": []})";
    for (int i = 0; i < depth; ++i)
        inner = R"({"fileversion": 1, "boxes": [{"box": {"id": "obj-1", "zovclass": "newobj", "numinlets": 0, )"
                R"("numoutlets": 0, "patching_rect": [0.0, 0.0, 60.0, 22.0], "text": "p sub", "patcher": )" +
                inner + "}}], \"lines\": []}";
    return R"({"patcher": )" + inner + "}";
}

TEST_F(LoaderTest, AThousandChainedAbstractionsStopAtTheNestingLimit)
{
    // File chain0 names chain1 and so on up to chain999, which holds the probe instead of another
    // name.
    for (int i = 0; i < 1000; ++i)
        write("chain" + std::to_string(i) + ".zovpat",
              patcherText({i < 999 ? "chain" + std::to_string(i + 1) : std::string("loadprobe end")}));
    t_object *p = open("chain0.zovpat");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(consoleHas("patcher nesting too deep: chain"));
    // The probe sits in the last file, so its absence shows that the chain was cut before the end.
    // The levels already entered must still be left one by one, or the two counters below would
    // not be back at zero.
    EXPECT_TRUE(probes().empty());
    EXPECT_EQ(g_jpatcher_loaddepth, 0);
    EXPECT_EQ(g_loader_inlowload, 0);
}

TEST_F(LoaderTest, SubpatchersNestedBeyondTheLimitBecomePlaceholders)
{
    struct Case {
        int depth;
        bool reachesProbe;
    };
    // The two depths bracket the limit: 100 levels load completely, 300 don't. Even then the
    // outermost patcher opens and just the part beyond the limit is lost.
    for (const Case c : {Case{100, true}, Case{300, false}}) {
        zov::ConsoleSink::instance().clear();
        probes().clear();
        const std::string text = nestedSubpatchers(c.depth);
        t_object *p = keep(lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size())));
        ASSERT_NE(p, nullptr) << c.depth;
        EXPECT_EQ(probes().size(), c.reachesProbe ? 1u : 0u) << c.depth;
        EXPECT_EQ(consoleHas("patcher nesting too deep"), !c.reachesProbe) << c.depth;
    }
}

TEST_F(LoaderTest, HostileTextGivesConsoleErrorsAndNoPatcher)
{
    // A parser or a clean-up that called itself once per level could run out of stack at 100000
    // levels.
    const std::string deepArrays = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += R"({"a": )";
        s += "1";
        return s + std::string(100000, '}');
    }();
    // The last four are a patcher that is a number, a text that breaks off inside an array, bytes
    // that form no JSON, and an array that isn't closed.
    const std::vector<std::string> cases = {
        deepArrays, deepObjects, R"({"patcher": 5})", R"({"patcher": {"boxes": [)", "\x01\x02\xff", "[]",
    };
    for (const std::string &text : cases) {
        // Cleared for each case, so the console line has to come from this text and not from an
        // earlier one.
        zov::ConsoleSink::instance().clear();
        EXPECT_EQ(lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size())), nullptr);
        EXPECT_FALSE(zovtest::consoleTexts().empty());
    }
    // A deep value under a key the patcher does not read is freed without recursion.
    const std::string kept = R"({"patcher": {"fileversion": 1, "unread": )" + deepObjects + "}}";
    // The same nesting is accepted here, so depth alone doesn't refuse a text; deepObjects failed
    // above because it has no patcher key at the top.
    EXPECT_NE(keep(lowload_jpatcher_frombuffer(kept.c_str(), static_cast<t_ptr_int>(kept.size()))), nullptr);
    EXPECT_EQ(g_loader_inlowload, 0);
}

std::string block(const std::string &tag, const std::string &data) { return zovtest::deviceBlock(tag, data); }

TEST_F(LoaderTest, ADeviceFileLoadsItsPatcherWithTheDeviceKind)
{
    write("synth.azvd", block("ampf", "iiii") + block("anno", std::string("a note") + '\0') +
                            block("ptch", patcherText({"loadprobe device"})));
    t_object *p = open("synth.azvd");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(probes().size(), 1u);
    // The kind is the four bytes of "iiii" read as one number. The letter i is 0x69, and as all
    // four are equal, byte order makes no difference.
    EXPECT_EQ(probes()[0].azvdtype, 0x69696969);
    EXPECT_EQ(fileutils_get_azvd_info(), nullptr); // only while the device loads
}

/* Stands for the application object's version check: keeps each major it is asked with and
   answers what the test sets. */
struct t_versionprobe {
    // Has to stay the first member, since object functions are handed a pointer to the whole
    // struct as a t_object.
    t_object ob;
};
// The check is called as a method and receives nothing but the major, so its log and its answer
// live outside the object.
std::vector<t_atom_long> g_asked;
t_atom_long g_answer = 0;

t_atom_long versionprobe_check(t_versionprobe *, t_atom_long major)
{
    g_asked.push_back(major);
    return g_answer;
}

TEST_F(LoaderTest, TheVersionCheckIsAskedWithTheSavedMajor)
{
    // Built once and kept, so that repeating the test in one process doesn't register the class a
    // second time.
    static t_class *const c = [] {
        t_class *k = class_new("versionprobe", nullptr, nullptr, sizeof(t_versionprobe), nullptr, 0);
        class_addmethod(k, zov::asMethod(&versionprobe_check), "checkpatcherversion", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    t_object *probe = static_cast<t_object *>(object_alloc(c));
    // The loader finds the application object through this symbol. The old value is kept to be put
    // back before the probe is freed, so the symbol isn't left pointing at a dead object.
    void *previous = gensym("zov")->s_thing;
    gensym("zov")->s_thing = probe;
    g_asked.clear();
    const std::string body = R"({"fileversion": 1, "boxes": [], "lines": []})";
    struct Case {
        const char *name;
        std::string patcher;
        t_atom_long asked;
    };
    // A missing version and one of the wrong type are both asked about as 5. Numbers pass through
    // unchanged: 99999999999 doesn't fit in 32 bits, so the value must not be narrowed on its way,
    // and -3 must not be raised to zero.
    const Case cases[] = {
        {"newer.azvd", R"({"patcher": {"appversion": {"major": 9, "minor": 0, "revision": 0}, "boxes": []}})", 9},
        {"missing.azvd", R"({"patcher": )" + body + "}", 5},
        {"wrongkind.azvd", R"({"patcher": {"appversion": "nine", "boxes": []}})", 5},
        {"huge.azvd", R"({"patcher": {"appversion": {"major": 99999999999}, "boxes": []}})", 99999999999},
        {"negative.azvd", R"({"patcher": {"appversion": {"major": -3}, "boxes": []}})", -3},
    };
    for (const Case &k : cases) {
        write(k.name, block("ampf", "mmmm") + block("ptch", k.patcher));
        t_object *p = open(k.name);
        EXPECT_NE(p, nullptr) << k.name;
        ASSERT_FALSE(g_asked.empty()) << k.name;
        EXPECT_EQ(g_asked.back(), k.asked) << k.name;
    }
    // A nonzero answer refuses the device.
    g_answer = 1;
    // The patcher is the one from the first case, which loaded while the answer was 0, so the
    // answer alone makes the difference.
    write("refused.azvd", block("ampf", "mmmm") + block("ptch", cases[0].patcher));
    EXPECT_EQ(open("refused.azvd"), nullptr);
    g_answer = 0;
    gensym("zov")->s_thing = previous;
    object_free(probe);
}

TEST_F(LoaderTest, DeviceFilesWithoutTheirBlocksInOrderDoNotLoad)
{
    const std::string patcher = block("ptch", patcherText({"loadprobe device"}));
    // The short case loses its last 10 bytes, so its block promises more than the file holds. The
    // huge case states a length far beyond the two bytes that follow it. The first two have sound
    // blocks, but the kind comes too late or is missing.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"reversed.azvd", patcher + block("ampf", "aaaa")},
        {"nokind.azvd", patcher},
        {"short.azvd", block("ampf", "mmmm") + patcher.substr(0, patcher.size() - 10)},
        {"huge.azvd", block("ampf", "mmmm") + "ptch\xff\xff\xff\x7f{}"},
        {"empty.azvd", ""},
    };
    for (const auto &[name, bytes] : cases) {
        write(name, bytes);
        EXPECT_EQ(open(name), nullptr) << name;
    }
    EXPECT_TRUE(probes().empty());
}

TEST_F(LoaderTest, BlocksAreFoundByTagAndAShortBlockClearsTheOutputs)
{
    write("blocks.azvd", block("ampf", "aaaa") + block("xtra", "skipped") + block("ptch", "{}") + "pt");
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_opensysfile("blocks.azvd", folder, &fh, PATH_READ_PERM), 0);
    // The tag works in both directions: it goes in as the wanted type, with 0 for any, and comes
    // back as the type found.
    uint32_t tag = zovtest::code("ptch"), length = 0;
    t_handle data = nullptr;
    ASSERT_EQ(loader_loadazvd_nextblock_oftype(fh, &tag, &length, &data), 0);
    EXPECT_EQ(tag, zovtest::code("ptch"));
    // Has to stop the test on a mismatch, because the next line reads two bytes from the block.
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(std::string(*data, 2), "{}");
    // The block belongs to the caller. It must be freed before the next call, which overwrites the
    // handle and would lose it.
    sysmem_freehandle(data);
    tag = 0; // any tag: only two bytes of one remain
    EXPECT_EQ(loader_loadazvd_nextblock_oftype(fh, &tag, &length, &data), -1);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data, nullptr);
    sysfile_close(fh);
}

} // namespace
