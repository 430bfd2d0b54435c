/*
 * Checks template lookup, defaults, attribute application and saving against real folders on disk.
 * The fixture keeps the absolute path of its templates folder in root; tests drop files there and
 * ask the templates functions for them by symbol. Defaults persist between calls, filed under a
 * class name, so the order of setting, reading and clearing inside a test matters. Saving writes
 * to the user's library folder instead of root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/templates.h"

namespace {

using zovtest::LoaderTest;

/* A "templates" folder in the support folder, where the package layer's stand-in finds it,
   and the user's library folder, both removed afterwards. */
class Templates : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        short created = 0;
        ASSERT_EQ(path_createfolder(path_getsupportpath(), "templates", &created), 0);
        char real[2048];
        ASSERT_EQ(path_toabsolutesystempath(created, "", real), 0);
        root = real;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(root);
        // A zero id means there is no library folder, so there is nothing to remove.
        if (short library = templates_getlibrarypath()) {
            char real[2048];
            if (path_toabsolutesystempath(library, "", real) == 0)
                std::filesystem::remove_all(real);
        }
        LoaderTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next call looks for the file.
    void put(const std::string &name, const std::string &text) { std::ofstream(root + "/" + name) << text; }
    std::vector<std::string> names()
    {
        // Starting at -1 keeps the loop from running if the call leaves the count alone. The array
        // is the caller's to free but the symbols in it are not, so the names are copied out and
        // only the array is released.
        long count = -1;
        t_symbol **list = nullptr;
        templates_getfilenames(&count, &list);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(list[i]->s_name);
        if (list)
            sysmem_freeptr(list);
        return out;
    }
    std::string root;
};

TEST_F(Templates, ListsFindsAndRemembersDefaults)
{
    EXPECT_TRUE(names().empty());
    put("foo.zovpat", "{}");
    put("bar.zovpat", "{}");
    put("notes.xyz", "x");
    EXPECT_EQ(names(), (std::vector<std::string>{"<none>", "bar", "foo"}));

    char name[2048];
    short path = 0;
    t_symbol *x = gensym("foo");
    EXPECT_EQ(templates_find(&x, name, &path), 0);
    EXPECT_STREQ(name, "foo.zovpat");
    t_symbol *full = gensym("bar.zovpat");
    EXPECT_EQ(templates_find(&full, name, &path), 0);
    EXPECT_STREQ(name, "bar.zovpat");
    t_symbol *absent = gensym("absent");
    EXPECT_EQ(templates_find(&absent, name, &path), -1);
    t_symbol *climbing = gensym("../foo");
    EXPECT_EQ(templates_find(&climbing, name, &path), -1);

    // Defaults are kept per class, so setting one for box leaves dsp.gen with the empty symbol.
    // Equal texts give the same symbol pointer, which is why comparing pointers is enough here.
    templates_setdefaultname(gensym("foo"), gensym("box"));
    EXPECT_EQ(templates_getdefaultname(gensym("box")), gensym("foo"));
    EXPECT_EQ(templates_getdefaultname(gensym("dsp.gen")), gensym(""));
    templates_setdefaultname(gensym("<none>"), gensym("box"));
    EXPECT_EQ(templates_getdefaultname(gensym("box")), gensym(""));
    EXPECT_EQ(templates_loaddefault(gensym("box")), 0);
    EXPECT_EQ(templates_load(gensym("foo"), path), 0);
}

/* The "no template" entry is shown in the interface language, and it is that translated entry
   that clears a default. */
TEST_F(Templates, TheNoneEntryIsTranslated)
{
    t_hashtab *table = hashtab_new(0);
    hashtab_storeflags(table, gensym("<none>"), reinterpret_cast<t_object *>(gensym("<keine>")), 1);
    zov::publishTranslationTable(table);
    put("foo.zovpat", "{}");
    const std::vector<std::string> listed = names();
    templates_setdefaultname(gensym("foo"), gensym("box"));
    templates_setdefaultname(gensym("<keine>"), gensym("box"));
    // Read while the table is still published, because the clearing depends on the translated
    // text. The table is then withdrawn before it is freed, so the shared translation lookup is
    // not left pointing at freed memory, and the checks come last.
    t_symbol *cleared = templates_getdefaultname(gensym("box"));
    zov::publishTranslationTable(nullptr);
    object_free(table);
    EXPECT_EQ(listed, (std::vector<std::string>{"<keine>", "foo"}));
    EXPECT_EQ(cleared, gensym(""));
}

TEST_F(Templates, ApplyingSetsSavedAndRenamedAttributesAndGridStates)
{
    // Some keys go by another name in the patcher: bgcolor sets locked_bgcolor and
    // default_fontsize sets fontsize. The key notanattribute matches nothing and must not make the
    // call fail.
    put("look.zovpat", R"({"patcher": {"bgcolor": [0.1, 0.2, 0.3, 1.0], "default_fontsize": 17.0,
        "gridonopen": 2, "gridsnaponopen": 1, "rect": [1, 2, 3, 4], "notanattribute": 5}})");
    t_jpatcher *p = zovtest::newPatcher();
    ASSERT_NE(p, nullptr);
    t_symbol *name = gensym("look");
    EXPECT_EQ(templates_applyattributes(p, &name), 0);
    t_jrgba bg{};
    object_attr_getcolor(reinterpret_cast<t_object *>(p), gensym("locked_bgcolor"), &bg);
    EXPECT_DOUBLE_EQ(bg.red, 0.1);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(reinterpret_cast<t_object *>(p), gensym("fontsize")), 17.0);
    // Grid states are stored one lower than the file gives them: 2 becomes 1 and 1 becomes 0.
    EXPECT_EQ(p->gridonopen, 1);
    EXPECT_EQ(p->gridsnaponopen, 0);
    t_symbol *absent = gensym("absent");
    EXPECT_EQ(templates_applyattributes(p, &absent), -1);
    object_free(p);
}

TEST_F(Templates, SavingWritesIntoTheLibraryAndRefusesOtherNames)
{
    t_jpatcher *p = zovtest::newPatcher();
    ASSERT_NE(p, nullptr);
    t_symbol *name = gensym("mine");
    // The last argument, 1, also makes the saved template the default for the patcher's class
    // namespace, which is checked below. The refused saves pass 0.
    ASSERT_EQ(templates_savepatcher(p, &name, 1), 0);
    const short library = templates_getlibrarypath();
    ASSERT_NE(library, 0);
    EXPECT_TRUE(path_exists(library, "mine.zovpat"));
    EXPECT_EQ(templates_getdefaultname(p->classnamespace), gensym("mine"));
    char real[2048];
    ASSERT_EQ(path_toabsolutesystempath(library, "", real), 0);
    EXPECT_NE(std::string(real).find("/Packages/Zov/templates"), std::string::npos) << real;

    const std::string tooLong(260, 'n');
    // Each of these would be no plain file name: empty, a folder reference, a path, a name with a
    // colon, or one of 260 characters. Each must fail with -1 and exactly one console message.
    for (const char *refused : {"", ".", "..", "../escape", "a/b", "a:b", tooLong.c_str()}) {
        // Drops messages left from earlier steps, so the count below belongs to this save alone.
        zovtest::consoleTexts();
        t_symbol *s = gensym(refused);
        EXPECT_EQ(templates_savepatcher(p, &s, 0), -1) << refused;
        EXPECT_EQ(zovtest::consoleTexts().size(), 1u) << refused;
    }
    // The -1 alone would not show that nothing was written, so the place where "../escape" would
    // have landed, beside the library folder, is checked too.
    EXPECT_FALSE(std::filesystem::exists(std::string(real) + "/../escape.zovpat"));
    object_free(p);
}

} // namespace
