/*
 * Covers the loader from recognising a file to the finished patcher: lookup of names, nesting,
 * arguments, error lines, loadbang and files dropped before start-up. Most tests write files into
 * the fixture's folder, open them, then judge the result by the probes that were built, the
 * objects the boxes hold and the console lines. Much of the loader's state is global, such as
 * depth counters, read counts, the argument number, seams and the editor layer. Tests therefore
 * compare differences, clear logs between cases, or put back what they replaced. Patchers made
 * outside open are handed to keep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/jsonreader.h"
#include "files/filedialogs.h"
#include "files/loaderstate.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "files/uistandins.h"
#include "kernel/console.h"
#include "kernel/messagebuffer.h"
#include "files/messagebufferfiles.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace {

using zovtest::LoaderTest;
using zovtest::patcherText;
using zovtest::heldObjects;
using zovtest::probes;
using zovtest::savedText;

// Looks for text inside each line on its own, so extra words around it don't matter, but a message
// split over two lines isn't found.
bool consoleHas(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(LoaderTest, SniffsThePatcherKeyInTheFirst256Bytes)
{
    struct Case {
        const char *name;
        std::string text;
        long expected;
    };
    // In the edge case the brace is byte 0 and the spaces are bytes 1 to 245, so the quoted key
    // fills 246 to 254 and its colon is byte 255, the last of the 256. In the late case the key
    // starts at byte 301 and goes unseen. The unquoted case shows that the bare word isn't enough.
    const std::vector<Case> cases = {
        {"plain.zovpat", R"({"patcher": {}})", 1},
        {"late.zovpat", "{" + std::string(300, ' ') + R"("patcher": {}})", 0},
        {"edge.zovpat", "{" + std::string(245, ' ') + R"("patcher":{}})", 1},
        {"unquoted.zovpat", "{ patcher: 1 }", 0},
        {"empty.zovpat", "", 0},
    };
    for (const Case &c : cases) {
        write(c.name, c.text);
        EXPECT_EQ(jpatcher_dictionaryfile_isjpatcher(c.name, folder), c.expected) << c.name;
    }
    EXPECT_EQ(jpatcher_dictionaryfile_isjpatcher("missing.zovpat", folder), 0);
}

TEST_F(LoaderTest, OpensAPatcherFileWithItsBoxesAndFileIdentity)
{
    write("two.zovpat", patcherText({"loadprobe a", "loadprobe b"}));
    t_object *p = open("two.zovpat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(object_classname(p), gensym("jpatcher"));
    EXPECT_EQ(jpatcher_get_filename(p), gensym("two.zovpat"));
    ASSERT_EQ(probes().size(), 2u);
    EXPECT_EQ(probes()[0].name, "a");
    EXPECT_EQ(probes()[0].patcher, p);
    // Both are globals that outlive the load, so a value left behind here would carry over into
    // the next one.
    EXPECT_EQ(g_loader_inlowload, 0);
    EXPECT_EQ(g_jpatcher_loaddepth, 0);
}

TEST_F(LoaderTest, APatcherHoldingItselfReportsTheTwoLinesAndStillOpens)
{
    write("self.zovpat", patcherText({"loadprobe outer", "self"}));
    t_object *p = open("self.zovpat");
    ASSERT_NE(p, nullptr);
    const auto lines = consoleTexts();
    EXPECT_TRUE(consoleHas(lines, "patcher attempting to load itself: self.zovpat"));
    EXPECT_TRUE(consoleHas(lines, "perhaps you have mistakenly named a patcher file the same name as an object it "
                                  "contains. this is not permitted."));
    // The refused box still holds an object, so the count is 2, while the one probe shows that the
    // file's content was built once and not again inside itself.
    EXPECT_EQ(heldObjects(p).size(), 2u);
    EXPECT_EQ(probes().size(), 1u);
}

TEST_F(LoaderTest, IndirectRecursionIsRefusedAtTheFileThatComesBack)
{
    write("ping.zovpat", patcherText({"pong"}));
    write("pong.zovpat", patcherText({"loadprobe inner", "ping"}));
    t_object *p = open("ping.zovpat");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(consoleHas(consoleTexts(), "patcher attempting to load itself: ping.zovpat"));
    // pong loaded once, inside ping; its own "ping" box is the refused one.
    ASSERT_EQ(probes().size(), 1u);
    // The box of ping holds the loaded pong patcher itself: an abstraction is an object of class
    // jpatcher, not a wrapper around one.
    t_object *pong = heldObjects(p).at(0);
    EXPECT_EQ(object_classname(pong), gensym("jpatcher"));
    EXPECT_EQ(probes()[0].patcher, pong);
}

TEST_F(LoaderTest, AnAbstractionIsReadOncePerOutermostLoad)
{
    write("abs.zovpat", patcherText({"loadprobe inside"}));
    write("three.zovpat", patcherText({"abs", "abs", "abs"}));
    // The count keeps running across tests, so what matters below is its growth since this point.
    const long before = zov::files::loaderFileReads();
    t_object *p = open("three.zovpat");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zov::files::loaderFileReads() - before, 2); // the outer file and the abstraction
    EXPECT_EQ(probes().size(), 3u);
    for (t_object *held : heldObjects(p))
        EXPECT_EQ(object_classname(held), gensym("jpatcher"));
    // A second top-level load reads both again.
    ASSERT_NE(open("three.zovpat"), nullptr);
    EXPECT_EQ(zov::files::loaderFileReads() - before, 4);
    // So does a patcher loaded from memory.
    addFolderToSearchPath();
    // A text from memory has no file of its own beside which "abs" could be found, hence the
    // search path. The load costs one read, for the abstraction alone, which takes the growth from
    // 4 to 5.
    const std::string text = patcherText({"abs", "abs", "abs"});
    ASSERT_NE(keep(lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()))), nullptr);
    EXPECT_EQ(zov::files::loaderFileReads() - before, 5);
    // Instances built from the one parsed file are alike.
    EXPECT_EQ(savedText(reinterpret_cast<t_jpatcher *>(heldObjects(p)[0])),
              savedText(reinterpret_cast<t_jpatcher *>(heldObjects(p)[2])));
}

/* How many times text occurs in s. */
size_t occurrences(const std::string &s, const std::string &text)
{
    size_t n = 0;
    // Each step moves past the whole match, so overlapping ones count once: "aa" in "aaa" gives 1.
    // The text must not be empty, since the search would then stay at the same place for ever.
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size()))
        ++n;
    return n;
}

TEST_F(LoaderTest, OnlyTheLoadersOwnParsedTreeIsConsumedWhileItsPatcherIsBuilt)
{
    const std::string pair = patcherText({"loadprobe a", "loadprobe b"}, {{1, 0, 2, 0}});
    // A cached abstraction's tree serves every instance: each keeps both boxes and the cord.
    write("pair.zovpat", pair);
    write("host.zovpat", patcherText({"pair", "pair", "pair"}));
    t_object *host = open("host.zovpat");
    ASSERT_NE(host, nullptr);
    const std::vector<t_object *> instances = heldObjects(host);
    ASSERT_EQ(instances.size(), 3u);
    // Serves as the yardstick for all three instances. Its counts are checked first, because three
    // equally empty patchers would also match each other.
    const std::string first = savedText(reinterpret_cast<t_jpatcher *>(instances[0]));
    EXPECT_EQ(occurrences(first, "\"patchline\""), 1u);
    EXPECT_EQ(occurrences(first, "loadprobe"), 2u);
    for (t_object *instance : instances)
        EXPECT_EQ(savedText(reinterpret_cast<t_jpatcher *>(instance)), first);
    // Three instances with two probes each.
    EXPECT_EQ(probes().size(), 6u);

    // A caller's dictionary is read, never consumed: it builds the same patcher twice.
    t_dictionary *d = dictionary_fromjson(pair.c_str());
    ASSERT_NE(d, nullptr);
    // Both builds get the same dictionary with nothing restored in between, so boxes or cords
    // taken out by the first would be missing from the second.
    t_object *once = keep(jpatcher_load_fromdictionary("", 0, d, 0, nullptr));
    t_object *twice = keep(jpatcher_load_fromdictionary("", 0, d, 0, nullptr));
    // The dictionary still belongs to the caller after both loads. It is freed before the patchers
    // are saved below, so they may not lean on it any more.
    object_free(d);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(twice, nullptr);
    const std::string again = savedText(reinterpret_cast<t_jpatcher *>(twice));
    EXPECT_EQ(occurrences(again, "\"patchline\""), 1u);
    EXPECT_EQ(occurrences(again, "loadprobe"), 2u);
    EXPECT_EQ(savedText(reinterpret_cast<t_jpatcher *>(once)), again);
}

TEST_F(LoaderTest, AbstractionsAreFoundBesideTheLoadingPatcherThenOnTheSearchPath)
{
    // No folder is put on the search path in this test, so the abstraction has to be found through
    // the folder of the file that names it.
    write("outer.zovpat", patcherText({"nearby 7"}));
    write("nearby.zovpat", patcherText({"loadprobe near"}));
    t_object *p = open("outer.zovpat");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(probes().size(), 1u);
    t_object *abstraction = heldObjects(p).at(0);
    EXPECT_EQ(jpatcher_get_filename(abstraction), gensym("nearby.zovpat"));
    // Its arguments are argpad's ten: the "#0" number, the given 7, then zeros.
    zov::OwnedAtoms args;
    ASSERT_EQ(object_attr_getvalueof(abstraction, gensym("arguments"), &args.count, &args.atoms), ZOV_ERR_NONE);
    ASSERT_EQ(args.count, 10);
    EXPECT_EQ(atom_getlong(args.atoms + 1), 7);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(atom_getlong(args.atoms + i), 0) << i;
}

TEST_F(LoaderTest, ArgpadKeepsNineArgumentsAfterTheNextNumber)
{
    // The values 100 to 111 make each position recognisable: of the twelve, 100 to 108 are kept
    // and 109 to 111 are dropped.
    std::vector<t_atom> twelve(12);
    for (int i = 0; i < 12; ++i)
        atom_setlong(&twelve[i], 100 + i);
    struct Case {
        short argc;
        t_atom *argv;
        std::vector<t_atom_long> tail; // atoms 1 to 9
    };
    const std::vector<Case> cases = {
        {12, twelve.data(), {100, 101, 102, 103, 104, 105, 106, 107, 108}},
        {0, nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, twelve.data(), {100, 101, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Read before each call because argpad uses a number up: it writes the current value into
        // atom 0 and moves the counter on by one.
        const t_atom_long next = g_zov_dollzerocount;
        t_atom out[10];
        short count = 0;
        argpad(c.argc, c.argv, &count, out);
        EXPECT_EQ(count, 10);
        EXPECT_EQ(atom_getlong(out), next);
        EXPECT_EQ(g_zov_dollzerocount, next + 1);
        for (int i = 1; i < 10; ++i)
            EXPECT_EQ(atom_getlong(out + i), c.tail[i - 1]) << "argc " << c.argc << " atom " << i;
    }
}

TEST_F(LoaderTest, ErrorTextsNameTheFile)
{
    struct Case {
        const char *name;
        std::string text;
        std::string line;
    };
    // The first text breaks off inside its array and fails to parse. The second is well-formed,
    // but its "patcher" key sits one level down, under "notpatcher", and so doesn't count as the
    // top-level key.
    const std::vector<Case> cases = {
        {"broken.zovpat", R"({"patcher": {"boxes": [ )", "error parsing patcher file broken.zovpat"},
        {"nopatcher.json", R"({"notpatcher": {"patcher": 1}})", "patcher file nopatcher.json missing patcher!"},
    };
    for (const Case &c : cases) {
        // An old line left in the console could satisfy the check for this case.
        zov::ConsoleSink::instance().clear();
        write(c.name, c.text);
        EXPECT_EQ(open(c.name), nullptr) << c.name;
        EXPECT_TRUE(consoleHas(consoleTexts(), c.line)) << c.line;
    }
    zov::ConsoleSink::instance().clear();
    // An unknown object, unlike the two file errors above, costs a console line but not the
    // patcher.
    write("unknown.zovpat", patcherText({"nosuchthing 1"}));
    ASSERT_NE(open("unknown.zovpat"), nullptr);
    EXPECT_TRUE(consoleHas(consoleTexts(), "nosuchthing: No such object"));
}

TEST_F(LoaderTest, TextThatIsNoDocumentOpensAsTextOnlyWhenAskedTo)
{
    /* The text editor is a layer above: the test plays it and keeps what it was asked to open. */
    static std::vector<std::string> opened;
    // The list is static so that the lambda, which captures nothing, can reach it. It thus
    // survives a repeat of the test and has to be emptied first.
    opened.clear();
    zov::files::TextEditorLayer editors;
    editors.openFile = [](const char *name, short) -> long {
        opened.push_back(name);
        return 0;
    };
    zov::files::setTextEditorLayer(editors);
    write("notes.txt", "just some words\n");
    // Null here doesn't mean failure: the file went to the editor, and text opened that way gives
    // the caller no object.
    EXPECT_EQ(fileload("notes.txt", folder), nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(primload("notes.txt", folder), nullptr);
    EXPECT_EQ(opened.size(), 1u) << "primload opens no text";
    // An empty layer takes the editor away for the checks below, and also keeps the lambda from
    // being called by later tests.
    zov::files::setTextEditorLayer({});
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(fileload("notes.txt", folder), nullptr);
    EXPECT_TRUE(consoleHas(consoleTexts(), "notes.txt: no text editor in this program"));
}

TEST_F(LoaderTest, MessageTextAndCompactFilesEvaluateWithTheStandardArguments)
{
    write("made.txt", "#N loadprobe texted #1;\n");
    t_binbuf *b = binbuf_new();
    // The "sss" format announces three symbols. They form a message like the one in made.txt but
    // without its "#1", so the two files differ in encoding and in that argument.
    binbuf_vinsert(b, "sss", gensym("#N"), gensym("loadprobe"), gensym("compacted"));
    ASSERT_EQ(binbuf_write(b, "made.zovb", folder, 1), 0);
    // The buffer is gone before the file is loaded, so what comes back has to be read from disk.
    freeobject(reinterpret_cast<t_object *>(b));
    for (const char *name : {"made.txt", "made.zovb"}) {
        // Emptied for each file, so that a size of 1 means this file made exactly one probe.
        probes().clear();
        t_object *made = keep(fileload(name, folder));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(object_classname(made), gensym("loadprobe")) << name;
        ASSERT_EQ(probes().size(), 1u) << name;
    }
    // The text form's "#1" is replaced by the first standard argument: itself.
    probes().clear();
    keep(fileload("made.txt", folder));
    ASSERT_EQ(probes().size(), 1u);
    // The two arguments are "texted" and the replaced "#1", which comes back as a symbol and not
    // as a number or zero.
    ASSERT_EQ(probes()[0].args.size(), 2u);
    EXPECT_EQ(atom_getsym(&probes()[0].args[1]), gensym("#1"));
}

/* Records what the loader asks of the patcher layer's loadbang, with the event context. */
struct LoadbangRecorder {
    // The seams receive bare function addresses with no object to go with them, so the log has to
    // be reachable without an instance.
    static std::vector<std::string> &calls()
    {
        static std::vector<std::string> c;
        return c;
    }
    static void patcher(t_object *p)
    {
        t_eventcontext *ec = eventcontext_get();
        // A missing context is logged as -1/-1, which turns a loadbang sent outside one into a
        // readable mismatch instead of a null dereference. Inside a load the entry reads like
        // "loadbang outer.zovpat 8/1025".
        calls().push_back("loadbang " + std::string(jpatcher_get_filename(p)->s_name) + " " +
                          std::to_string(ec ? ec->ec_class : -1) + "/" + std::to_string(ec ? ec->ec_variant : -1));
    }
    static void clear() { calls().push_back("clear"); }
    static void dequeue() { calls().push_back("dequeue"); }
};

// Swaps the three loadbang seams for the recorder during each test. With them replaced, a load
// logs its requests here in place of passing them to the functions that were installed before.
class LoadbangControl : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        saved = zov::files::loaderSeams();
        // Starts from a copy of the current seams, so those not replaced below go on working as
        // before.
        zov::files::LoaderSeams s = saved;
        s.loadbangPatcher = &LoadbangRecorder::patcher;
        s.clearLoadbangQueue = &LoadbangRecorder::clear;
        s.dequeueLoadbangs = &LoadbangRecorder::dequeue;
        zov::files::setLoaderSeams(s);
        LoadbangRecorder::calls().clear();
    }
    void TearDown() override
    {
        // The seams go back before the base class tears down, so its clean-up already runs with
        // the original ones.
        zov::files::setLoaderSeams(saved);
        LoaderTest::TearDown();
    }
    zov::files::LoaderSeams saved{};
};

TEST_F(LoadbangControl, OnlyTheOutermostLoadSendsLoadbangInTheLoadingContext)
{
    write("abs.zovpat", patcherText({"loadprobe x"}));
    write("outer.zovpat", patcherText({"abs", "abs"}));
    ASSERT_NE(open("outer.zovpat"), nullptr);
    // Two abstractions load inside the outer file, yet there is one loadbang, for the outer file,
    // with a queue clear on either side of it.
    const std::vector<std::string> expected = {"clear", "loadbang outer.zovpat 8/1025", "clear"};
    EXPECT_EQ(LoadbangRecorder::calls(), expected);
}

TEST_F(LoadbangControl, SuspensionHoldsLoadbangUntilTheLastResume)
{
    loadbang_suspend();
    loadbang_suspend();
    write("held.zovpat", patcherText({"loadprobe x"}));
    ASSERT_NE(open("held.zovpat"), nullptr);
    loadbang_resume();
    // Two suspends need two resumes. After the first, one is still open, so the log shows just the
    // clear from the load, with no loadbang and no closing clear. The second brings the dequeue.
    const std::vector<std::string> whileHeld = {"clear"};
    EXPECT_EQ(LoadbangRecorder::calls(), whileHeld);
    loadbang_resume();
    const std::vector<std::string> resumed = {"clear", "dequeue"};
    EXPECT_EQ(LoadbangRecorder::calls(), resumed);
    loadbang_resume(); // unmatched: nothing more
    EXPECT_EQ(LoadbangRecorder::calls(), resumed);
}

TEST_F(LoaderTest, FilesDroppedBeforeStartUpOpenAfterItInDropOrder)
{
    write("first.zovpat", patcherText({"loadprobe first"}));
    write("second.zovpat", patcherText({"loadprobe second"}));
    // A result of 1 means that the drop was accepted, not that it was opened: no probe exists
    // until dropload_markready works through the waiting files.
    EXPECT_EQ(dropload("first.zovpat", folder), 1);
    EXPECT_EQ(dropload("second.zovpat", folder), 1);
    EXPECT_TRUE(probes().empty());
    dropload_markready();
    ASSERT_EQ(probes().size(), 2u);
    EXPECT_EQ(probes()[0].name, "first");
    EXPECT_EQ(probes()[1].name, "second");
    // The delayed opens hand no patcher back to this test, so it finds them through the patcher
    // each probe recorded.
    for (const auto &r : probes())
        keep(r.patcher);
    // After start-up a drop opens at once.
    EXPECT_EQ(dropload("first.zovpat", folder), 1);
    ASSERT_EQ(probes().size(), 3u);
    keep(probes()[2].patcher);
    EXPECT_EQ(dropload("missing.zovpat", folder), 0);
}

TEST_F(LoaderTest, NamesAreLocatedOnTheSearchPathWithTheirArguments)
{
    write("named.zovpat", patcherText({"loadprobe n"}));
    // The name lookups below are given no folder, so the file has to be reachable through the
    // default path. They also leave out the extension, and "named" is to find named.zovpat.
    path_setdefault(folder, 0);
    t_atom three;
    atom_setlong(&three, 3);
    t_object *p = keep(nameload("named", 1, &three, 0));
    ASSERT_NE(p, nullptr);
    zov::OwnedAtoms args;
    ASSERT_EQ(object_attr_getvalueof(p, gensym("arguments"), &args.count, &args.atoms), ZOV_ERR_NONE);
    ASSERT_EQ(args.count, 10);
    // Atom 0 is the number argpad puts in front, so the caller's first argument sits at index 1.
    EXPECT_EQ(atom_getlong(args.atoms + 1), 3);
    EXPECT_EQ(nameload("nowhere-to-be-found", 0, nullptr, 0), nullptr);
    EXPECT_EQ(keep(stringload("named")) != nullptr, true);
}

TEST_F(LoaderTest, HeadlessWindowsDialogsAndUntitledNames)
{
    EXPECT_EQ(loader_findtoplevelwindow("any.zovpat", folder), nullptr);
    EXPECT_EQ(jwind_getcount(), 0);
    char name[2048] = "";
    short path = 0;
    uint32_t type = 0;
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 1); // no panel without an interface layer
    t_symbol *a = jwind_nextuntitled();
    t_symbol *b = jwind_nextuntitled();
    // With a start position of 0, rfind can match at the very beginning only, which makes this a
    // prefix test. What follows the prefix must differ, since the two symbols may not be the same.
    EXPECT_EQ(std::string(a->s_name).rfind("Untitled", 0), 0u);
    EXPECT_NE(a, b);
}

TEST_F(LoaderTest, NamesBeyondTheNameBufferAreRefusedWithALine)
{
    const std::string longName(3000, 'n');
    write("long.zovpat", patcherText({longName}));
    // As with an unknown object, the long name spoils its own box and not the patcher around it.
    // Given straight to the loader, as in the last two checks, the same name yields null.
    t_object *p = open("long.zovpat");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(consoleHas(consoleTexts(), "object name too long"));
    EXPECT_EQ(fileload(longName.c_str(), folder), nullptr);
    EXPECT_EQ(nameload(longName.c_str(), 0, nullptr, 0), nullptr);
}

} // namespace
