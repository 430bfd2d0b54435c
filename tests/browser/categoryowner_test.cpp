/* The owner registry and the functions the owners share. */
#include <string>

#include "browser/categoryowner.h"
#include "docs/markup/text/markuptext.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "object/attributeapi.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "ownertest.h"

namespace {

using zovtest::BrowserTest;

class CategoryOwner : public BrowserTest {};

// An owner is kept under the pair of category and class namespace: asking twice with the same pair
// gives the same object, and another namespace gives a second one.
TEST_F(CategoryOwner, OneOwnerPerCategoryAndClassNamespace)
{
    t_object *first = zovtest::owner("browsekvel");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(zovtest::owner("browsekvel"), first);
    t_object *dsp = zovtest::owner("browsekvel", "dsp.ulk");
    EXPECT_NE(dsp, nullptr);
    EXPECT_NE(dsp, first);
    EXPECT_EQ(zovtest::owner("browsekvel", "dsp.ulk"), dsp);
    EXPECT_EQ(object_classname(first), gensym("kvel_categoryowner"));

    // Starts as a non-null pointer, so the null found afterwards shows that a failed lookup clears
    // its result.
    t_object *none = reinterpret_cast<t_object *>(0x1);
    EXPECT_NE(categoryowner_lookup(gensym("browsenothing"), gensym("box"), &none), 0);
    EXPECT_EQ(none, nullptr);
    // A later registration replaces the constructor, for owners not made yet.
    categoryowner_register(gensym("browsenothing"), [](t_symbol *, t_symbol *) -> t_object * { return nullptr; });
    // The constructor just registered returns null, so the category is now known but still has no
    // owner.
    EXPECT_EQ(zovtest::owner("browsenothing"), nullptr);
}

TEST_F(CategoryOwner, EveryOwnerCarriesItsDefaults)
{
    // The kind column is the owner's own attribute, apart from the kind named in the omnistring:
    // browser_plugin has an empty kind attribute while its omnistring is "kind:audioplugin".
    const struct {
        const char *category, *classname;
        long rowheight, detailsheight;
        const char *label, *description, *omnistring, *prefix, *kind;
        long multiselect;
    } cases[] = {
        {"browselantic", "lantic_categoryowner", 20, 60, "Lantic", "lantic", "package:lantic", "", "patcher", 1},
        {"browsekvel", "kvel_categoryowner", 20, 60, "KVEL", "KVEL files", "package:kvel", ".kv", "patcher", 1},
        {"browser_plugin", "plugin_categoryowner", 20, 40, "Plug-ins", "Plug-in files", "kind:audioplugin", "", "", 0},
        {"browseulkdsp", "ulkdsp_categoryowner", 20, 40, "Ulk DSP", "Ulk DSP files", "kind:ulkdsp", "", "", 0},
        {"browseulkvor", "ulkvor_categoryowner", 20, 40, "Ulk Vorlen", "Ulk Vorlen files", "kind:ulkvor", "", "", 0},
        {"browseulkop_dsp", "ulkop_dsp_categoryowner", 20, 40, "Operators", "Ulk DSP Operators", "", "", "", 0},
        {"browseulkop_vor", "ulkop_vor_categoryowner", 20, 40, "Operators", "Ulk Vorlen Operators", "", "", "", 0},
    };
    for (const auto &c : cases) {
        t_object *x = zovtest::owner(c.category);
        // Stops the whole test, not just this row, since the checks below would use a null owner.
        ASSERT_NE(x, nullptr) << c.category;
        EXPECT_EQ(object_classname(x), gensym(c.classname));
        EXPECT_EQ(object_attr_getlong(x, gensym("rowheight")), c.rowheight) << c.category;
        EXPECT_EQ(object_attr_getlong(x, gensym("detailsheight")), c.detailsheight) << c.category;
        EXPECT_EQ(object_attr_getsym(x, gensym("label")), gensym(c.label)) << c.category;
        EXPECT_EQ(object_attr_getsym(x, gensym("description")), gensym(c.description)) << c.category;
        EXPECT_EQ(object_attr_getsym(x, gensym("omnistring")), gensym(c.omnistring)) << c.category;
        EXPECT_EQ(object_attr_getsym(x, gensym("prefix")), gensym(c.prefix)) << c.category;
        EXPECT_EQ(object_attr_getsym(x, gensym("kind")), gensym(c.kind)) << c.category;
        EXPECT_EQ(object_attr_getlong(x, gensym("multiselect")), c.multiselect) << c.category;
        // Non-null at first, so a method that returned without writing its result would fail the
        // check.
        void *component = reinterpret_cast<void *>(0x1);
        zovtest::ownerMethod<zov::browser::PreviewFn>(x, "createpreviewcomponent")(x, nullptr, &component);
        EXPECT_EQ(component, nullptr) << c.category;
    }
}

// Below three counted characters the text is matched at the start of the column; from three on it
// is also matched anywhere. Flag 1 adds a match after a dot to the short form, and leaves "abc"
// unchanged because that already matches anywhere. "a_" counts as 1 + 3 = 4 and takes the long
// form. "a'" counts as 2 although its quote is doubled in the SQL, so it stays short. ESCAPE is
// added when the pattern holds an escaping backslash.
TEST_F(CategoryOwner, SearchConditionsChooseTheirFormByTheEscapedLength)
{
    const struct {
        const char *text;
        long flags;
        const char *expected;
    } cases[] = {
        {"", 0, ""},
        {"a", 0, "AND col LIKE 'a%'"},
        {"ab", 0, "AND col LIKE 'ab%'"},
        {"ab", 1, "AND ( col LIKE 'ab%' OR col LIKE '%.ab%' )"},
        {"abc", 0, "AND ( col LIKE 'abc%' OR col LIKE '%abc%' )"},
        {"abc", 1, "AND ( col LIKE 'abc%' OR col LIKE '%abc%' )"},
        // "_" and "%" count three characters each, as bracket escapes would.
        {"a_", 0, "AND ( col LIKE 'a\\_%' ESCAPE '\\' OR col LIKE '%a\\_%' ESCAPE '\\' )"},
        {"%", 0, "AND ( col LIKE '\\%%' ESCAPE '\\' OR col LIKE '%\\%%' ESCAPE '\\' )"},
        {"\\", 0, "AND col LIKE '\\\\%' ESCAPE '\\'"},
        {"a'", 0, "AND col LIKE 'a''%'"},
        {"o'brien", 0, "AND ( col LIKE 'o''brien%' OR col LIKE '%o''brien%' )"},
    };
    // One string serves every case and starts with text in it, so the first row, which expects an
    // empty result, shows that the function replaces the content and does not append.
    t_string *dst = string_new("old");
    for (const auto &c : cases) {
        categoryowner_setfiltercondition(dst, "col", gensym(c.text), c.flags);
        EXPECT_STREQ(string_getptr(dst), c.expected) << c.text;
    }
    categoryowner_setfactorycontentcondition(dst, 0);
    // The doubled percent signs are really in the string, since it is compared without any
    // formatting. In a LIKE pattern two of them match the same as one.
    EXPECT_STREQ(string_getptr(dst), "AND (_path NOT LIKE 'OST:/%%' AND _path NOT LIKE './%%' AND _path NOT LIKE "
                                     "'%%examples%%')");
    // With 1 there is no condition, and the earlier text must be gone.
    categoryowner_setfactorycontentcondition(dst, 1);
    EXPECT_STREQ(string_getptr(dst), "");
    object_free(dst);
}

TEST_F(CategoryOwner, ClippingDescriptionsComeFromBetweenTheMarkers)
{
    // Longer than a description may be: 600 characters between the markers, of which 510 are kept.
    const std::string longText = "## " + std::string(600, 'd') + " ##";
    const struct {
        std::string text;
        const char *expected; // null: no description
    } cases[] = {
        {"head ## a fine loop ## tail", "a fine loop"},
        {"##tight##", "tight"},
        {"## spaced##", "spaced"},
        {"only ## one marker", nullptr},
        {"no markers", nullptr},
        {longText, nullptr},
    };
    // The description is what stands between two markers, less the space next to each. With one
    // marker or none, no "description" entry is made at all, not even an empty one.
    for (const auto &c : cases) {
        t_dictionary *d = dictionary_new();
        categoryowner_append_description(c.text.c_str(), d);
        const char *description = nullptr;
        const bool found = dictionary_getstring(d, gensym("description"), &description) == 0;
        // Tested first because this row also has a null expected text, and would otherwise be
        // checked as one without a description.
        if (c.text == longText) {
            ASSERT_TRUE(found);
            EXPECT_EQ(std::string(description), std::string(510, 'd'));
        } else if (c.expected) {
            ASSERT_TRUE(found) << c.text;
            EXPECT_STREQ(description, c.expected);
        } else {
            EXPECT_FALSE(found) << c.text;
        }
        object_free(d);
    }
}

/* Two collections, "Zeta" and "Alpha", both holding "loop.wav". */
void twoCollections(std::vector<std::pair<t_symbol *, t_dictionary *>> &out)
{
    // Given in reverse alphabetical order, so that finding Alpha first later on shows that the
    // sort did its work.
    for (const char *name : {"Zeta", "Alpha"}) {
        t_dictionary *d = dictionary_new();
        dictionary_appendlong(d, gensym("loop.wav"), 1);
        dictionary_appendlong(d, gensym((std::string(name) + ".only").c_str()), 1);
        // Present with the value 0: the key alone does not make a file a member.
        dictionary_appendlong(d, gensym("zero.wav"), 0);
        out.push_back({gensym(name), d});
    }
}

// Shares no file with twoCollections, so each answer tells which of the two sources the testers
// were last built from.
void oneCollection(std::vector<std::pair<t_symbol *, t_dictionary *>> &out)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("mine.wav"), 1);
    out.push_back({gensym("Mine"), d});
}

/* A class of the name, whose objects are named "Mine". */
t_class *collectionClass(const char *name)
{
    // A registered class stays for the whole process, so a later call reuses it. If the name was
    // registered elsewhere, that class is returned as it is, without the getname method added
    // below.
    t_class *c = class_findbyname(gensym("nobox"), gensym(name));
    if (c)
        return c;
    c = class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(+[](t_object *) { return gensym("Mine"); }), "getname", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

// The testers are built from the source when they are reinitialized, and then answer from that
// state. Setting another source changes no answer until the next rebuild, which comes from a
// direct call or from a notification by the manager.
TEST_F(CategoryOwner, CollectionTestersListEachCollectionOnce)
{
    zov::browser::setCollectionSource(&twoCollections);
    categoryowner_reinitializecollections();
    t_linklist *list = linklist_new();
    linklist_flags(list, 1);
    // The file is in both collections, so blind appending would give six entries after three
    // passes, and "Alpha.only" a seventh. Two are expected.
    for (int pass = 0; pass < 3; ++pass)
        categoryowner_testcollectionmembership(nullptr, gensym("loop.wav"), list);
    categoryowner_testcollectionmembership(nullptr, gensym("Alpha.only"), list);
    categoryowner_sortcollectionlist(list);
    ASSERT_EQ(linklist_getsize(list), 2);
    EXPECT_EQ(linklist_getindex(list, 0), gensym("Alpha"));
    EXPECT_EQ(linklist_getindex(list, 1), gensym("Zeta"));
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("Zeta.only"), gensym("Zeta")));
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("Zeta.only"), gensym("Alpha")));
    // The file is listed in Alpha, but with 0. An unknown collection, as on the next line, also
    // answers false and is no error.
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("zero.wav"), gensym("Alpha")));
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("loop.wav"), gensym("Missing")));

    // Only the collection manager's notifications rebuild the testers.
    zov::browser::setCollectionSource(&oneCollection);
    t_object *other = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("dictionary"), 0, nullptr));
    // The message is the same as the manager's, but the sender is a dictionary: the answer is 0,
    // and the next line still finds the old collections although the source has changed.
    EXPECT_EQ(categoryowner_handlecollectionnotify(nullptr, other, gensym("modified"), other), 0);
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("loop.wav"), gensym("Alpha")));
    t_object *manager = static_cast<t_object *>(object_alloc(collectionClass("collectionmanager")));
    // The right sender but no name: this is passed over as well, with 0.
    EXPECT_EQ(categoryowner_handlecollectionnotify(nullptr, manager, gensym("modified"), nullptr), 0);
    // Capture is on around a single notification, so the line looked for can come from that call
    // and not from the two before it.
    zov::app::setDebugOutputCapture(true);
    // The manager's notifications carry the collection's name.
    EXPECT_EQ(categoryowner_handlecollectionnotify(nullptr, manager, gensym("modified"), gensym("Mine")), 1);
    EXPECT_NE(zov::app::takeDebugOutput().find("collections_categoryowner_notify: collection Mine: modified\n"),
              std::string::npos);
    zov::app::setDebugOutputCapture(false);
    // The accepted notification rebuilt the testers from oneCollection: the old file is gone and
    // the new one is found.
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("loop.wav"), gensym("Alpha")));
    EXPECT_TRUE(categoryowner_isfileincollection(gensym("mine.wav"), gensym("Mine")));
    // The source is shared by the whole process, so it is cleared and the testers rebuilt;
    // otherwise later tests would still find "Mine".
    zov::browser::setCollectionSource(nullptr);
    categoryowner_reinitializecollections();
    EXPECT_FALSE(categoryowner_isfileincollection(gensym("mine.wav"), gensym("Mine")));
    object_free(other);
    object_free(manager);
    object_free(list);
}

TEST_F(CategoryOwner, MarkupEscapesTheFourSpecialCharacters)
{
    char *escaped = nullptr;
    // Each special character becomes its decimal code in four digits: "<" is 60 and gives
    // "&#0060;". The apostrophe is left as it is. The buffer is allocated by the call and freed by
    // the caller.
    markup_escapedtext_util("a<b>&\"c'", &escaped);
    EXPECT_STREQ(escaped, "a&#0060;b&#0062;&#0038;&#0034;c'");
    sysmem_freeptr(escaped);
}

} // namespace
