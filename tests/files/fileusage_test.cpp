/*
 * Checks what the fileusage_ functions write into a message buffer by evaluating the buffer and
 * looking at the messages that come out. collect() asks a reporter object for its answer, which
 * runs the test's function on the buffer, then evaluates the buffer with "#CX" bound to a recorder
 * that turns messages into Records. The answer travels in the global g_answer, and folder ids in
 * g_found and g_other, because answers are plain function pointers and cannot capture a test's
 * locals.
 */
#include "files/fileusage.h"

#include <string>
#include <vector>

#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "searchpathtest.h"

namespace {

/* An object whose "fileusage" answer is a function of the test's. */
struct t_reporter {
    // First in the struct, so that a pointer to the object is also a pointer to the t_reporter.
    t_object ob;
};

void (*g_answer)(void *buffer) = nullptr;

void reporter_fileusage(t_reporter *, void *buffer)
{
    if (g_answer)
        g_answer(buffer);
}

t_object *newReporter()
{
    // The initialiser runs once: the class is registered on the first call and later calls only
    // allocate.
    static t_class *c = [] {
        t_class *k = class_new("usagereporter", nullptr, nullptr, sizeof(t_reporter), nullptr, 0);
        class_addmethod(k, zov::asMethod(&reporter_fileusage), "fileusage", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// A null symbol reads as "", so a field its message did not carry compares equal to an empty
// expectation.
std::string text(t_symbol *s) { return s ? s->s_name : ""; }

/* One report as its message carried it; fields a message does not carry stay empty. */
struct Record {
    t_symbol *kind = nullptr;
    long flags = 0;
    t_symbol *name = nullptr;
    short path = 0;
    t_symbol *type = nullptr;
    t_symbol *unique = nullptr;
};

/* Stands where the dependency list does: bound to "#CX" while an answer is evaluated, each
   message becomes one record. */
struct t_recorder {
    t_object ob;
    // Borrowed from collect(), whose vector must outlive the recorder.
    std::vector<Record> *records;
};

t_object *newRecorder(std::vector<Record> *records)
{
    static t_class *c = [] {
        t_class *k = class_new("usagerecorder", nullptr, nullptr, sizeof(t_recorder), nullptr, 0);
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, long flags, t_symbol *name, long path) {
                            // The braces fill Record in member order: kind, flags, name, path,
                            // type, unique. The path arrives as a long and is narrowed to the
                            // short that path ids use.
                            x->records->push_back({gensym("addfile"), flags, name, static_cast<short>(path)});
                        }),
                        "addfile", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG, 0);
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, long flags, t_symbol *name, long path, t_symbol *type) {
                            x->records->push_back({gensym("addfiletype"), flags, name, static_cast<short>(path), type});
                        }),
                        "addfiletype", ATOM_LONG, ATOM_SYMBOL, ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, long flags, t_symbol *name) {
                            x->records->push_back({gensym("addfilename"), flags, name});
                        }),
                        "addfilename", ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, long flags, t_symbol *name) {
                            x->records->push_back({gensym("addpathname"), flags, name});
                        }),
                        "addpathname", ATOM_LONG, ATOM_SYMBOL, 0);
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, t_symbol *name, t_symbol *unique) {
                            x->records->push_back({gensym("addpackage"), 0, name, 0, nullptr, unique});
                        }),
                        "addpackage", ATOM_SYMBOL, ATOM_SYMBOL, 0);
        // Here the name comes before the flags, the reverse of the file messages; the parameters
        // must stay in the order of the argument types declared below.
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, t_symbol *name, long flags) {
                            x->records->push_back({gensym("copyfolder"), flags, name});
                        }),
                        "copyfolder", ATOM_SYMBOL, ATOM_LONG, 0);
        class_addmethod(k, zov::asMethod(+[](t_recorder *x, t_symbol *name) {
                            x->records->push_back({gensym("makefolder"), 0, name});
                        }),
                        "makefolder", ATOM_SYMBOL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<t_recorder *>(object_alloc(c));
    x->records = records;
    return &x->ob;
}

class FileUsage : public zovtest::SearchPathTest {
protected:
    /* The records the reporter's answer makes when evaluated with "#CX" bound to a recorder. */
    std::vector<Record> collect(void (*answer)(void *))
    {
        g_answer = answer;
        std::vector<Record> records;
        t_object *recorder = newRecorder(&records);
        t_object *reporter = newReporter();
        void *buffer = binbuf_new();
        // This only fills the buffer; no record exists until it is evaluated below.
        object_method(reporter, gensym("fileusage"), buffer);
        gensym("#CX")->s_thing = recorder;
        binbuf_eval(buffer, 0, nullptr, nullptr);
        // Unbound before the recorder is freed, so that "#CX" is not left pointing at a dead
        // object.
        gensym("#CX")->s_thing = nullptr;
        object_free(buffer);
        object_free(reporter);
        object_free(recorder);
        g_answer = nullptr;
        return records;
    }
};

short g_found = 0;
short g_other = 0;

TEST_F(FileUsage, EveryReportReachesTheCollector)
{
    // lib is added to the search path, so found.txt reported with path 0 comes out with g_found,
    // while nowhere.txt is not found and keeps 0.
    g_found = addToSearchPath(folderWith("lib", {"found.txt"}));
    g_other = folderWith("other", {"a.txt"});
    const auto records = collect([](void *b) {
        fileusage_addfile(b, 1, "found.txt", 0);
        fileusage_addfile(b, 2, "nowhere.txt", 0);
        // The folder part is dropped: "folder/a.txt" with g_other is recorded as "a.txt" in
        // g_other.
        fileusage_addfile(b, 3, "folder/a.txt", g_other);
        fileusage_addfiletype(b, 4, "found.txt", 0, zovtest::code("TEXT"));
        fileusage_addfilename(b, 5, "c.js");
        fileusage_addpathname(b, 6, "Data:/d/e.png");
        fileusage_addpackage(b, "pkg");
        fileusage_copyfolder(b, "media", 7);
        fileusage_makefolder(b, "out");
    });
    struct Row {
        const char *kind;
        long flags;
        const char *name;
        short path;
        const char *type;
    };
    const Row expected[] = {
        {"addfile", 1, "found.txt", g_found, ""},        {"addfile", 2, "nowhere.txt", 0, ""},
        {"addfile", 3, "a.txt", g_other, ""},            {"addfiletype", 4, "found.txt", g_found, "TEXT"},
        {"addfilename", 5, "c.js", 0, ""},               {"addpathname", 6, "Data:/d/e.png", 0, ""},
        {"addpackage", 0, "pkg", 0, ""},                 {"copyfolder", 7, "media", 0, ""},
        {"makefolder", 0, "out", 0, ""},
    };
    // A mismatch must end the test here, since the loop indexes expected by the number of records.
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(records[i].kind), expected[i].kind);
        EXPECT_EQ(records[i].flags, expected[i].flags);
        EXPECT_EQ(text(records[i].name), expected[i].name);
        EXPECT_EQ(records[i].path, expected[i].path);
        EXPECT_EQ(text(records[i].type), expected[i].type);
    }
}

TEST_F(FileUsage, TwoReportsOfOnePackageCarryDifferentUniqueNames)
{
    const auto records = collect([](void *b) {
        fileusage_addpackage(b, "pkg");
        fileusage_addpackage(b, "pkg");
    });
    ASSERT_EQ(records.size(), 2u);
    ASSERT_NE(records[0].unique, nullptr);
    // A symbol is unique for its text, so comparing the two pointers compares the names.
    EXPECT_NE(records[0].unique, records[1].unique);
}

// Two lengths are tried: 1504 characters, which must come through whole, and 4000, which cannot
// fit the 2048 bytes of out and must give an empty string instead of a cut name. longName is
// static so that the lambda can use it without a capture.
TEST_F(FileUsage, LongNamesAreNeitherCutNorOverrun)
{
    // A name past the old 512-byte buffer still fits the name buffer whole.
    static const std::string longName = std::string(1500, 'n') + ".txt";
    g_other = folderWith("long");
    const auto records = collect([](void *b) { fileusage_addfile(b, 0, longName.c_str(), g_other); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(text(records[0].name), longName);

    char out[2048];
    short path = 0;
    const std::string tooLong(4000, 'x');
    fileusage_preparefilename(tooLong.c_str(), &path, out);
    EXPECT_STREQ(out, "");
}

} // namespace
