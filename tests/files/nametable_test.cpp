/*
 * Checks the table that maps object names to file and help names: lookups both ways, the cutting
 * of long names, the aliases a class takes from it, and the loader following an entry to a patcher
 * on disk. The table outlives a single test, so the fixture empties it before and after each one.
 * Entries are added as object, file, help, and several objects may share one file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/nametable.h"
#include "kernel/classicseams.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zovtest::LoaderTest;
using zovtest::probes;

class NameTable : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        zov::files::clearNameTable();
    }
    void TearDown() override
    {
        zov::files::clearNameTable();
        LoaderTest::TearDown();
    }
};

TEST_F(NameTable, LooksUpByObjectAndByFileName)
{
    char name[512];
    // Without an entry: the object name itself, and no help name.
    EXPECT_EQ(nametab_filename(name, gensym("solo")), 0);
    EXPECT_STREQ(name, "solo");
    // The buffer holds another text first, so the check shows that a miss still writes an answer
    // instead of leaving the buffer alone.
    std::strcpy(name, "x");
    EXPECT_EQ(nametab_helpname(name, gensym("solo")), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(nametab_filename(nullptr, gensym("solo")), 0);
    EXPECT_EQ(nametab_filename(name, nullptr), 0);

    nametab_add(gensym("bar"), gensym("foo"), gensym(""));
    nametab_add(gensym("qux"), gensym("foo"), gensym("quxhelp"));
    EXPECT_EQ(nametab_filename(name, gensym("bar")), 1);
    EXPECT_STREQ(name, "foo");
    EXPECT_EQ(nametab_helpname(name, gensym("bar")), 1);
    EXPECT_STREQ(name, "foo");
    EXPECT_EQ(nametab_helpname(name, gensym("qux")), 1);
    EXPECT_STREQ(name, "quxhelp");
    // The count is one more than the entries naming the file: two entries for "foo" give 3, none
    // give 1.
    EXPECT_EQ(nametab_objectcount(gensym("foo")), 3);
    EXPECT_EQ(nametab_objectcount(gensym("none")), 1);

    struct Case {
        const char *file;
        long answer;
        const char *objectname;
    };
    // The answer says whether an entry was found. Both forms of "foo" lead to "bar", the entry
    // added first; a miss gives the name without its suffix, so "other.zvo" becomes "other".
    const Case cases[] = {{"foo.zvo", 1, "bar"}, {"foo", 1, "bar"}, {"other.zvo", 0, "other"}, {"plain", 0, "plain"}};
    for (const Case &c : cases) {
        t_symbol *object = nullptr;
        EXPECT_EQ(nametab_objectname(c.file, &object), c.answer) << c.file;
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->s_name, c.objectname) << c.file;
    }
    t_symbol *stripped = nullptr;
    t_linklist *list = nametab_oblist("foo.zvo", &stripped);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(stripped, gensym("foo"));
    EXPECT_EQ(linklist_getsize(list), 2);
    EXPECT_EQ(static_cast<t_nametab_entry *>(linklist_getindex(list, 0))->n_objectname, gensym("bar"));
    EXPECT_EQ(nametab_oblist("none.zvo", &stripped), nullptr);
}

TEST_F(NameTable, CopiesAreCutAtACharacterBoundary)
{
    // 510 ASCII bytes then "é" (two bytes): 512 with the zero would not fit; the "é" goes whole.
    const std::string file = std::string(510, 'a') + "\xc3\xa9";
    // A help name has 256 bytes: 254 + 2 leaves no place for the zero, so the two-byte character
    // is dropped whole.
    const std::string help = std::string(254, 'h') + "\xc3\xa9";
    nametab_add(gensym("long"), gensym(file.c_str()), gensym(help.c_str()));
    // Eight spare bytes stand guard: a 'Z' still at index 512 shows that nothing was written past
    // the limit.
    char name[512 + 8];
    std::memset(name, 'Z', sizeof name);
    EXPECT_EQ(nametab_filename(name, gensym("long")), 1);
    EXPECT_EQ(std::string(name), std::string(510, 'a'));
    EXPECT_EQ(name[512], 'Z');
    char helpname[256 + 8];
    std::memset(helpname, 'Z', sizeof helpname);
    EXPECT_EQ(nametab_helpname(helpname, gensym("long")), 1);
    EXPECT_EQ(std::string(helpname), std::string(254, 'h'));
    EXPECT_EQ(helpname[256], 'Z');
}

struct t_aliasprobe {
    t_object ob;
};

TEST_F(NameTable, AnInstalledClassTakesTheFilesOtherNamesAsAliases)
{
    // The static makes and registers the class once, even if the test is repeated in one process.
    static t_class *const c = [] {
        t_class *k = class_new("aliasprobe", nullptr, nullptr, sizeof(t_aliasprobe), nullptr, 0);
        k->c_filename = gensym("aliasfile");
        class_register(gensym("box"), k);
        return k;
    }();
    nametab_add(gensym("aliasone"), gensym("aliasfile"), gensym(""));
    nametab_add(gensym("ALIASPROBE"), gensym("aliasfile"), gensym("")); // the class itself, by case
    nametab_add(gensym("elsewhere"), gensym("otherfile"), gensym(""));
    zov::classicSeams().makeAliases(c);
    t_class *alias = class_findbyname(gensym("box"), gensym("aliasone"));
    ASSERT_NE(alias, nullptr); // an alias is a copy of the class's record under the other name
    EXPECT_EQ(alias->c_size, c->c_size);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("ALIASPROBE")), nullptr);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("elsewhere")), nullptr);
    // This entry never enters the table. It names the class itself in other letter case, and the
    // class comes back instead of a copy.
    t_nametab_entry entry{gensym("AliasProbe"), gensym("aliasfile"), gensym("aliasfile")};
    EXPECT_EQ(nametab_makealias(&entry), c);
}

TEST_F(NameTable, TheLoaderLoadsTheFileTheTableNames)
{
    write("realabstraction.zovpat", zovtest::patcherText({"loadprobe fromtable"}));
    addFolderToSearchPath();
    // No file is called "shortname", so this entry has to lead the loader to the patcher.
    nametab_add(gensym("shortname"), gensym("realabstraction"), gensym(""));
    t_object *made = static_cast<t_object *>(newload(gensym("shortname"), 0, nullptr));
    ASSERT_NE(made, nullptr);
    keep(made);
    ASSERT_EQ(probes().size(), 1u);
    EXPECT_EQ(probes()[0].name, "fromtable");
}

} // namespace
