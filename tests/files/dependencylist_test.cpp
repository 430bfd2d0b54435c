/*
 * Checks how a dependency list gathers what an object reports in answer to "fileusage". The tester
 * writes a fixed set of messages into the buffer it is handed. dependencylist_collect turns them
 * into records, and the tests read these back through zov::files::dependencies. The name "#CX"
 * links the messages to the collecting list, so the tests also check that its binding is restored,
 * even when one collection runs inside another.
 */
#include "files/dependencylist.h"

#include <string>
#include <vector>

#include "filestest.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zovtest::FilesTest;

/* An object that reports what it uses, as an object answering "fileusage" would: one of
   each message, and optionally a nested collection of its own inside the answer. */
struct t_usagetester {
    // Must stay the first member: newTester hands out its address, and the tests cast that
    // t_object pointer back to t_usagetester.
    t_object ob;
    t_object *inner; /* asked from inside the answer, when set */
    // Written only when inner is set; otherwise it keeps the 0 from newTester.
    long innerCount;
};

// Created by the first newTester call and shared by the testers of later tests, so the class is
// registered once per run.
t_class *g_tester = nullptr;

// Appends seven messages, each starting with "#CX" as receiver. In the format, s takes a symbol
// and l a long, so the letters must match the arguments in number and order.
void usagetester_fileusage(t_usagetester *x, void *buffer)
{
    t_symbol *cx = gensym("#CX");
    binbuf_vinsert(buffer, "sslsl", cx, gensym("addfile"), 1, gensym("a.txt"), 7);
    binbuf_vinsert(buffer, "sslsls", cx, gensym("addfiletype"), 2, gensym("b.aif"), 8, gensym("AIFF"));
    binbuf_vinsert(buffer, "ssls", cx, gensym("addfilename"), 3, gensym("c.js"));
    binbuf_vinsert(buffer, "ssls", cx, gensym("addpathname"), 4, gensym("Data:/d/e.png"));
    binbuf_vinsert(buffer, "ssss", cx, gensym("addpackage"), gensym("pkg"), gensym("u123"));
    // Here the flags come after the name, unlike in the addfile messages: the record must still
    // end up with flags 5 and name "media".
    binbuf_vinsert(buffer, "sssl", cx, gensym("copyfolder"), gensym("media"), 5);
    binbuf_vinsert(buffer, "sss", cx, gensym("makefolder"), gensym("out"));
    if (x->inner) {
        t_object *list = dependencylist_new();
        x->innerCount = dependencylist_collect(list, x->inner);
        // The inner list and its records go away here; only the count survives for the test to
        // read.
        object_free(list);
    }
}

t_object *newTester()
{
    if (!g_tester) {
        g_tester = class_new("usagetester", nullptr, nullptr, sizeof(t_usagetester), nullptr, 0);
        class_addmethod(g_tester, zov::asMethod(&usagetester_fileusage), "fileusage", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_tester);
    }
    auto *x = static_cast<t_usagetester *>(object_alloc(g_tester));
    x->inner = nullptr;
    x->innerCount = 0;
    return &x->ob;
}

// Reads a null symbol as "", so a field with no value compares equal to the empty text in the
// expected rows.
std::string text(t_symbol *s)
{
    return s ? s->s_name : "";
}

TEST_F(FilesTest, DependencyListRecordsEveryReportInOrder)
{
    t_object *list = dependencylist_new();
    t_object *tester = newTester();
    ASSERT_EQ(dependencylist_collect(list, tester), 7);

    struct Row {
        const char *kind;
        long flags;
        const char *name;
        short path;
        const char *type;
        const char *unique;
    };
    // Fields a message does not carry are expected as 0 or "": addfilename has no path argument,
    // so its row has path 0.
    const Row expected[] = {
        {"addfile", 1, "a.txt", 7, "", ""},       {"addfiletype", 2, "b.aif", 8, "AIFF", ""},
        {"addfilename", 3, "c.js", 0, "", ""},    {"addpathname", 4, "Data:/d/e.png", 0, "", ""},
        {"addpackage", 0, "pkg", 0, "", "u123"},  {"copyfolder", 5, "media", 0, "", ""},
        {"makefolder", 0, "out", 0, "", ""},
    };
    const auto &records = zov::files::dependencies(list);
    // Stops the test on a mismatch, because the loop runs to records.size() and would read past
    // expected if the list were longer.
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].kind);
        EXPECT_EQ(text(records[i].kind), expected[i].kind);
        EXPECT_EQ(records[i].flags, expected[i].flags);
        EXPECT_EQ(text(records[i].name), expected[i].name);
        EXPECT_EQ(records[i].path, expected[i].path);
        EXPECT_EQ(text(records[i].type), expected[i].type);
        EXPECT_EQ(text(records[i].unique), expected[i].unique);
    }
    // A second object's reports follow the first's.
    EXPECT_EQ(dependencylist_collect(list, tester), 7);
    EXPECT_EQ(zov::files::dependencies(list).size(), 14u);
    EXPECT_TRUE(consoleTexts().empty());
    object_free(tester);
    object_free(list);
}

TEST_F(FilesTest, DependencyListGivesBackTheCollectorNameAndNestsCollections)
{
    t_symbol *cx = gensym("#CX");
    void *before = cx->s_thing;
    t_object *outer = dependencylist_new();
    t_object *tester = newTester();
    t_object *innerTester = newTester();
    reinterpret_cast<t_usagetester *>(tester)->inner = innerTester;

    // The inner collection binds and unbinds the name inside the outer answer; the outer
    // evaluation comes after it and still reaches the outer collector.
    EXPECT_EQ(dependencylist_collect(outer, tester), 7);
    EXPECT_EQ(reinterpret_cast<t_usagetester *>(tester)->innerCount, 7);
    // Seven and not fourteen: the reports of the inner tester went to the inner list alone.
    EXPECT_EQ(zov::files::dependencies(outer).size(), 7u);
    EXPECT_EQ(cx->s_thing, before);

    object_free(innerTester);
    object_free(tester);
    object_free(outer);
}

TEST_F(FilesTest, DependencyListRefusesWhatIsNotACollectorOrAnswersNothing)
{
    t_object *list = dependencylist_new();
    t_object *tester = newTester();
    t_object *silent = reinterpret_cast<t_object *>(binbuf_new()); // answers no "fileusage"
    // An object without an answer is a valid source with nothing to report, hence 0; a bad list or
    // a null object gives -1.
    EXPECT_EQ(dependencylist_collect(list, silent), 0);
    EXPECT_EQ(dependencylist_collect(nullptr, tester), -1);
    EXPECT_EQ(dependencylist_collect(tester, tester), -1);
    EXPECT_EQ(dependencylist_collect(list, nullptr), -1);
    EXPECT_TRUE(zov::files::dependencies(tester).empty());
    EXPECT_TRUE(zov::files::dependencies(list).empty());
    object_free(silent);
    object_free(tester);
    object_free(list);
}

} // namespace
