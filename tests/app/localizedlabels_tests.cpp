/* Element labels from "zovelements.json", with and without a translation. */
#include <gtest/gtest.h>

#include "files/localizedlabels.h"
#include "files/pathnames.h"
#include "interfacetest.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/translationlookup.h"

namespace {

using apptest::TemporaryFolder;

t_symbol *sym(const char *name) { return gensym(name); }

// Labels and the translation table belong to the whole process, not to a test. Each test therefore
// starts and ends with the labels forgotten, and the table it published is withdrawn.
class LocalizedLabels : public ::testing::Test {
protected:
    void SetUp() override { zov::files::forgetLocalizedLabels(); }
    void TearDown() override
    {
        /* No lookup runs once a test has ended, so a table it published can go. */
        t_hashtab *table = zov::translationTable();
        // Null is published before the table is freed, so that translationTable never hands out a
        // freed table.
        zov::publishTranslationTable(nullptr);
        if (table)
            object_free(table);
        zov::files::forgetLocalizedLabels();
    }
    // Gives the error code and the text together, so one comparison covers both. A null text
    // becomes "(null)", because building a std::string from a null pointer is undefined.
    static std::pair<t_zov_err, std::string> lookup(const char *classname, const char *id)
    {
        const char *text = nullptr;
        t_zov_err err = localize_lookupstring(sym(classname), sym(id), &text);
        return {err, text ? text : "(null)"};
    }
    TemporaryFolder folder_;
};

// Mixes good entries with ones the loader has to pass over: an element without a label, one
// without an id, a bare number, a label that is a number, a class entry without a name, and a
// string where a class entry belongs. The class "categories" is listed twice on purpose.
const char *elements = R"({ "zovelements" : [
    { "class" : "transactions", "elements" : [ { "id" : "insertobject", "label" : "Insert Object" },
        { "id" : "nolabel" }, { "label" : "no id" }, 7, { "id" : "numeric", "label" : 5 } ] },
    { "class" : "categories", "elements" : [ { "id" : "old", "label" : "Old" } ] },
    { "class" : "categories", "elements" : [ { "id" : "new", "label" : "New" } ] },
    { "elements" : [ { "id" : "orphan", "label" : "Orphan" } ] },
    "not a class" ] })";

TEST_F(LocalizedLabels, WithoutTheFileEveryLookupAnswersTheId)
{
    EXPECT_EQ(localize_interface_fromfile("zovelements.json", folder_.id()), -1);
    // A failed lookup still gives a usable text: the id itself comes back beside the -1.
    EXPECT_EQ(lookup("transactions", "insertobject"), std::make_pair(t_zov_err(-1), std::string("insertobject")));
}

TEST_F(LocalizedLabels, LabelsAreFoundByClassAndElement)
{
    folder_.write("zovelements.json", elements);
    // The load answers 0 despite the malformed entries; they cost only their own labels.
    ASSERT_EQ(localize_interface_fromfile("zovelements.json", folder_.id()), 0);
    EXPECT_EQ(lookup("transactions", "insertobject"), std::make_pair(t_zov_err(0), std::string("Insert Object")));
    EXPECT_EQ(lookup("transactions", "nolabel"), std::make_pair(t_zov_err(-1), std::string("nolabel")));
    // The label 5 is not text, so the element counts as having none and the id is given back.
    EXPECT_EQ(lookup("transactions", "numeric"), std::make_pair(t_zov_err(-1), std::string("numeric")));
    EXPECT_EQ(lookup("transactions", "unknown"), std::make_pair(t_zov_err(-1), std::string("unknown")));
    EXPECT_EQ(lookup("nosuchclass", "insertobject"), std::make_pair(t_zov_err(-1), std::string("insertobject")));
    // The later entry replaces the earlier one as a whole; the two are not merged. "old" stood
    // only in the first, so it is no longer found, while "new" is.
    EXPECT_EQ(lookup("categories", "old").first, -1) << "a class listed twice keeps its later entry";
    EXPECT_EQ(lookup("categories", "new"), std::make_pair(t_zov_err(0), std::string("New")));
    EXPECT_EQ(lookup("", "orphan").first, -1);
}

TEST_F(LocalizedLabels, LabelsAreTranslatedWhenLoaded)
{
    t_hashtab *table = hashtab_new(0);
    // The table is keyed by the English label and holds the translated symbol, cast to an object
    // pointer because that is what the table stores.
    hashtab_storeflags(table, sym("Insert Object"), reinterpret_cast<t_object *>(sym("Objekt einfügen")), 1);
    // Published before the file is loaded, since the labels are translated during the load.
    // TearDown fetches the table again and frees it, so the test must not.
    zov::publishTranslationTable(table);
    folder_.write("zovelements.json", elements);
    ASSERT_EQ(localize_interface_fromjsonfile("zovelements.json", folder_.id()), 0);
    EXPECT_EQ(lookup("transactions", "insertobject"), std::make_pair(t_zov_err(0), std::string("Objekt einfügen")));
    // "New" has no entry in the table, so the label stays as the file has it.
    EXPECT_EQ(lookup("categories", "new").second, "New");
}

TEST_F(LocalizedLabels, AFileThatDoesNotReadLoadsNothing)
{
    // Text that is not complete JSON gives an error. The second file is valid JSON with a string
    // where the list belongs: that load answers 0, yet adds no labels.
    folder_.write("zovelements.json", "[ 1, 2");
    EXPECT_NE(localize_interface_fromjsonfile("zovelements.json", folder_.id()), 0);
    folder_.write("zovelements.json", R"({ "zovelements" : "none" })");
    EXPECT_EQ(localize_interface_fromjsonfile("zovelements.json", folder_.id()), 0);
    EXPECT_EQ(lookup("transactions", "insertobject").first, -1);
}

/* The file the program ships beside its interface file labels every undo step the editing
   code names by key, and the nouns of the canvas's moves: without one, Edit shows the key
   itself ("Undo sizeboxes"). */
TEST_F(LocalizedLabels, TheShippedFileLabelsEveryStepTheEditingCodeNames)
{
    short interfaces = 0;
    char name[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_frompathname(ZOV_INTERFACES, &interfaces, name), 0);
    ASSERT_EQ(localize_interface_fromfile("zovelements.json", interfaces), 0);
    // The keys are compared as they stand, including the last two with their capitals and spaces.
    // Only the code is checked, which leaves the wording of the labels free to change.
    for (const char *key :
         {"insertobject", "insertobjects", "removeobject", "removeobjects", "delete", "insertline", "insertlines",
          "removeline", "removelines", "connect", "movelines", "dupconnection", "movesegment", "removesegment",
          "setboxrect", "sizebox", "sizeboxes", "typing", "patcherattrchange", "parameterattrchange",
          "applyprototype", "replace", "dragpatcher", "Change Device Width", "Change Initial Window Position"})
        EXPECT_EQ(lookup("transactions", key).first, 0) << key;
    // Label and id are the same word here, so the text alone could not tell a label from the
    // fallback. The code 0 shows that the file has the entry.
    EXPECT_EQ(lookup("things", "box"), std::make_pair(t_zov_err(0), std::string("box")));
    EXPECT_EQ(lookup("things", "boxes"), std::make_pair(t_zov_err(0), std::string("boxes")));
}

} // namespace
