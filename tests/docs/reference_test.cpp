/*
 * Checks how reference page and help names are resolved, which methods and attributes stay off a
 * page, and what requests reach the console or the documentation browser. The suite registers
 * three small classes once, and the tests make instances of them by name: records standing for
 * methods, objects that answer the help and page name messages, and plain objects that answer
 * neither. The name table, the console lines, the window requests and g_helpName outlive a single
 * test, so the tests that use them set, drain or clear them around their own checks.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/zovdocmessages.h"
#include "docs/reference/referencepages.h"
#include "docstest.h"
#include "files/nametable.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "testconsole.h"

namespace zovtest {
namespace {

/* What a method record carries for its reference page, as an object of its own. */
struct MethodRecord {
    // Must stay the first member: the tests cast between MethodRecord and t_object pointers, and
    // object calls receive the record's address.
    t_object ob;
    t_atom_long undocumented, obsolete, groupreference;
    // Number of used entries in undocumentedfor. The array attribute is registered with the
    // offsets of both fields, so setting it updates the two together.
    long forCount;
    t_symbol *undocumentedfor[32];
};

/* An object whose class answers "helpname" (with the name in helpName) and "refpagename". */
struct Documented {
    t_object ob;
};
// Read by helpname when it is called, so a test has to assign it before asking; all Documented
// objects share it.
std::string g_helpName;

// The limits here and in refpagename, 256 and 512, are the smallest buffers a caller may pass; a
// longer name is cut and still terminated.
void helpname(Documented *, char *out) { std::snprintf(out, 256, "%s", g_helpName.c_str()); }
void refpagename(Documented *, char *out) { std::snprintf(out, 512, "special_page"); }

t_class *g_method = nullptr, *g_documented = nullptr, *g_plain = nullptr;

void *newMethod(t_symbol *, long, t_atom *) { return object_alloc(g_method); }
void *newDocumented(t_symbol *, long, t_atom *) { return object_alloc(g_documented); }
void *newPlain(t_symbol *, long, t_atom *) { return object_alloc(g_plain); }

class Reference : public DocsTest {
protected:
    // Hides the base class's function of the same name, so the base has to be called explicitly.
    static void SetUpTestSuite()
    {
        DocsTest::SetUpTestSuite();
        // Registered classes outlive the suite. A second run in the same process, as with gtest's
        // repeat option, finds g_method set and keeps them.
        if (g_method)
            return;
        g_method = class_new("docstest_method", zov::asMethod(&newMethod), nullptr, sizeof(MethodRecord), nullptr,
                             ATOM_VARLIST, 0);
        // An offset attribute works directly on the field, so a test may assign the field and the
        // tested code sees the value through the attribute.
        class_addattr(g_method, attr_offset_new("undocumented", gensym("long"), 0, nullptr, nullptr,
                                                offsetof(MethodRecord, undocumented)));
        class_addattr(g_method, attr_offset_new("obsolete", gensym("long"), 0, nullptr, nullptr,
                                                offsetof(MethodRecord, obsolete)));
        class_addattr(g_method, attr_offset_new("groupreference", gensym("long"), 0, nullptr, nullptr,
                                                offsetof(MethodRecord, groupreference)));
        // The maximum of 32 has to match the length of undocumentedfor. The first offset is that
        // of the count, the second that of the values.
        class_addattr(g_method, attr_offset_array_new("undocumentedfor", gensym("symbol"), 32, 0, nullptr, nullptr,
                                                      offsetof(MethodRecord, forCount),
                                                      offsetof(MethodRecord, undocumentedfor)));
        class_register(gensym("nobox"), g_method);
        g_documented = class_new("docstest_documented", zov::asMethod(&newDocumented), nullptr, sizeof(Documented),
                                 nullptr, ATOM_VARLIST, 0);
        class_addmethod(g_documented, zov::asMethod(&helpname), "helpname", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_documented, zov::asMethod(&refpagename), "refpagename", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_documented);
        g_plain = class_new("docstest_plain", zov::asMethod(&newPlain), nullptr, sizeof(t_object), nullptr,
                            ATOM_VARLIST, 0);
        g_plain->c_flags |= CLASS_FLAG_NOATTRIBUTES;
        // Gives the class something to hide, so an empty answer comes from the flag and not from a
        // lack of attributes. Offset 0 lies in the object header; the tests only ask for names and
        // leave the value alone.
        class_addattr(g_plain, attr_offset_new("hidden", gensym("long"), 0, nullptr, nullptr, 0));
        class_register(gensym("nobox"), g_plain);
    }
    // Looks the class up by name, so it works only after class_register in the same name space.
    // The caller frees the object.
    t_object *make(t_class *c) { return static_cast<t_object *>(object_new_typed(gensym("nobox"), class_nameget(c), 0, nullptr)); }
};

TEST_F(Reference, PageNamesFollowTheNameTableAndTheNamespace)
{
    nametab_add(gensym("docstest.one"), gensym("docstest.lib"), gensym("docstest.helpful"));
    nametab_add(gensym("vor.qt.movie"), gensym("vor.qt.movie.lib"), gensym("vor.other"));
    // An entry's third name becomes the page, but vor.qt.movie keeps its own name despite its
    // entry. A name without an entry passes through, and jpatcher loses its "j". The two ulk name
    // spaces add "ulk_" after that, so vor.ulk with jpatcher gives ulk_patcher, while "other" adds
    // nothing.
    struct Case {
        const char *name_space, *name, *page;
    } cases[] = {
        {"box", "jpatcher", "patcher"},
        {"box", "docstest.one", "docstest.helpful"},
        {"box", "vor.qt.movie", "vor.qt.movie"},
        {"box", "metro", "metro"},
        {"dsp.ulk", "cycle", "ulk_cycle"},
        {"vor.ulk", "jpatcher", "ulk_patcher"},
        {"other", "cycle", "cycle"},
    };
    for (const Case &c : cases) {
        // Refilled for each case, so a call that writes nothing fails the comparison.
        char page[512] = "untouched";
        classname_refpagename(gensym(c.name_space), c.name, page);
        EXPECT_STREQ(page, c.page) << c.name_space << " " << c.name;
    }
    zov::files::clearNameTable();
}

TEST_F(Reference, HelpReportsTheResolvedHelpName)
{
    // File and help name differ, so the message shows which of the two was taken.
    nametab_add(gensym("docstest.two"), gensym("docstest.twofile"), gensym("docstest.twohelp"));
    consoleLines();
    classname_openhelp("docstest.two");
    classname_openhelp("docstest.nothing");
    t_object *o = make(g_documented);
    object_openhelp(o);
    object_free(o);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"no help file found for docstest.twohelp",
                                                       "no help file found for docstest.nothing",
                                                       "no help file found for docstest_documented"}));
    zov::files::clearNameTable();
    EXPECT_EQ(openhelp("x"), -1);
    EXPECT_EQ(openrefpage("x"), -1);
}

TEST_F(Reference, UndocumentedMethodsAreHiddenFromThePage)
{
    t_object *documented = make(g_documented), *plain = make(g_plain);
    // Either flag hides a method by itself, even when the listed names don't match. Otherwise one
    // listed name has to equal the object's help name: "other", "mine" hides it for "mine". An
    // empty help name matches nothing, nor does an object that has no helpname method.
    struct Case {
        t_atom_long undocumented, obsolete;
        std::vector<const char *> forNames;
        const char *helpName;
        bool onDocumented;
        long hidden;
    } cases[] = {
        {0, 0, {}, "mine", true, 0},
        {1, 0, {}, "mine", true, 1},
        {0, 1, {"other"}, "mine", true, 1},
        {0, 0, {"other", "mine"}, "mine", true, 1},
        {0, 0, {"other"}, "mine", true, 0},
        {0, 0, {"mine"}, "", true, 0},
        {0, 0, {"mine"}, "mine", false, 0},
    };
    for (const Case &c : cases) {
        auto *m = reinterpret_cast<MethodRecord *>(make(g_method));
        m->undocumented = c.undocumented;
        m->obsolete = c.obsolete;
        std::vector<t_symbol *> names;
        for (const char *n : c.forNames)
            names.push_back(gensym(n));
        // Set through the attribute so that forCount follows; an empty list stores a count of 0.
        object_attr_setsym_array(m, gensym("undocumentedfor"), static_cast<long>(names.size()), names.data());
        g_helpName = c.helpName;
        EXPECT_EQ(object_refpage_method_is_undocumented(c.onDocumented ? documented : plain, &m->ob), c.hidden)
            << c.undocumented << c.obsolete << c.forNames.size() << c.helpName;
        // The constructor assigns no fields, so this also relies on object_alloc returning zeroed
        // memory.
        EXPECT_EQ(object_refpage_method_is_groupreference(nullptr, &m->ob), 0);
        m->groupreference = 1;
        EXPECT_EQ(object_refpage_method_is_groupreference(nullptr, &m->ob), 1);
        object_free(m);
    }
    object_free(documented);
    object_free(plain);
}

TEST_F(Reference, ASpecialPageComesFromTheClassAndOtherwiseTheBufferStays)
{
    t_object *documented = make(g_documented), *plain = make(g_plain);
    // One buffer serves all three calls, so their order matters: the plain object has to be asked
    // while it still holds "kept".
    char page[512] = "kept";
    object_getrefpagefilename(plain, page);
    EXPECT_STREQ(page, "kept");
    object_getrefpagefilename(documented, page);
    EXPECT_STREQ(page, "special_page");
    object_gethelpfilename(documented, page);
    EXPECT_STREQ(page, "special_page");
    EXPECT_EQ(object_refpage_get_class_info(object_class(documented)), nullptr);
    EXPECT_EQ(object_refpage_get_fallback_dictionary_item(documented, nullptr, nullptr), nullptr);
    EXPECT_EQ(zov::docs::fallbackReferenceClass(nullptr), nullptr);
    EXPECT_EQ(zov::docs::fallbackReferenceClass(documented), nullptr);
    object_free(documented);
    object_free(plain);
}

TEST_F(Reference, AttributeNamesAreListedUnlessTheClassHidesThem)
{
    long count = 7;
    // A marker that is compared but never dereferenced. With count at 7 it shows that a hiding
    // class reports success and leaves both outputs alone.
    t_symbol **names = reinterpret_cast<t_symbol **>(0x1);
    EXPECT_EQ(class_attr_getnames(g_plain, &count, &names), ZOV_ERR_NONE);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(names, reinterpret_cast<t_symbol **>(0x1));
    names = nullptr;
    EXPECT_EQ(class_attr_getnames(g_method, &count, &names), ZOV_ERR_NONE);
    ASSERT_EQ(count, 4);
    std::vector<std::string> got;
    for (long i = 0; i < count; ++i)
        got.push_back(names[i]->s_name);
    // Sorted so that the check doesn't depend on the order in which the class lists its
    // attributes.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"groupreference", "obsolete", "undocumented", "undocumentedfor"}));
    // The caller owns the array of names, but not the symbols in it.
    sysmem_freeptr(names);
}

TEST_F(Reference, AQueryOpensTheDocumentationBrowserOnASearch)
{
    // Drops requests left by earlier tests, so the count of one below belongs to this query.
    zov::app::takeDocWindowRequests();
    // Both characters have to be escaped: the space becomes %20 and the "#", which would otherwise
    // read as a fragment mark, becomes %23.
    classname_openquery("a b#c");
    const auto requests = zov::app::takeDocWindowRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].page, "#search/a%20b%23c");
    EXPECT_EQ(requests[0].newWindow, 0);
}

TEST_F(Reference, BoxMessagesReachTheOpeners)
{
    t_jbox *b = makeAt(kPlainBox, 0, 0);
    ASSERT_NE(b, nullptr);
    consoleLines();
    object_method(b, gensym("help"));
    object_method(b, gensym("reference"));
    object_method(b, gensym("openquery"));
    const auto lines = consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. The single line comes from "help"; "reference" and
    // "openquery" are expected to print nothing.
    EXPECT_EQ(lines[0].rfind("no help file found for ", 0), 0u) << lines[0];
}

} // namespace
} // namespace zovtest
