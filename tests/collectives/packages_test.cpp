/* Packages: the descriptions found in the packages folder, the folders of a kind, the files of
   a kind, the search path they join, translations and safe mode. */
#include "collectivetest.h"

#include "collectives/packages.h"
#include "data/dictionary.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "kernel/atomarray.h"
#include "object/atomaccessors.h"

namespace {

// Keys come in the dictionary's own order, so the tests can check the order of entries as well as
// their presence. The key array is given back through dictionary_freekeys. A failed call or a
// dictionary without keys gives an empty vector.
std::vector<std::string> keysOf(t_dictionary *d)
{
    std::vector<std::string> out;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) == ZOV_ERR_NONE && keys) {
        for (long i = 0; i < count; ++i)
            out.push_back(keys[i]->s_name);
        dictionary_freekeys(d, count, keys);
    }
    return out;
}

// The result still belongs to the outer dictionary, so the tests free only that one and must not
// use the child afterwards. It is null when the key holds no dictionary.
t_dictionary *child(t_dictionary *d, const char *key)
{
    t_object *value = nullptr;
    dictionary_getdictionary(d, gensym(key), &value);
    return reinterpret_cast<t_dictionary *>(value);
}

// The list stores path numbers directly in its pointer slots, not pointers to them. This helper
// also frees the list, so it must be given one that nobody else uses, such as a freshly created
// list.
std::vector<short> pathsOf(t_linklist *list)
{
    std::vector<short> out;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        out.push_back(static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, i))));
    object_free(list);
    return out;
}

// The safe mode query is a plain function pointer and cannot capture anything, so its answer has
// to live outside the fixture.
bool g_safe = false;

/* Three packages beside the application: one described, one not, and one named like a
   built-in entry; help folders in two of them ("Help" in one does not count). */
class Packages : public ::testing::Test {
protected:
    // The folders are made once for the whole suite and the tests leave them alone. Beta holds
    // both "help" and "Help", which needs a file system that tells case apart.
    static void SetUpTestSuite()
    {
        const std::string root = zovtest::real("/Applications/Zov 7/packages");
        zovtest::makeFolders(root + "/Alpha/help");
        zovtest::makeFolders(root + "/Alpha/patchers");
        zovtest::makeFolders(root + "/Beta/help");
        zovtest::makeFolders(root + "/Beta/Help");
        zovtest::makeFolders(root + "/Beta/snippets");
        zovtest::makeFolders(root + "/Zov");
        zovtest::writeFile(root + "/Alpha/package-info.json", R"({"name": "Alpha pkg", "version": "1"})");
        zovtest::writeFile(root + "/Alpha/help/x.zovhelp", "{}");
        zovtest::writeFile(root + "/Alpha/help/b.zovhelp", "{}");
        zovtest::writeFile(root + "/Beta/help/x.zovhelp", "{}");
        zovtest::writeFile(root + "/Beta/help/A.zovhelp", "{}");
        zovtest::writeFile(root + "/Beta/help/notes.txt", "");
        zovtest::writeFile(root + "/Beta/Help/y.zovhelp", "{}");
        zovtest::writeFile(root + "/Beta/snippets/only-a-snippet.zovpat", "{}");
        zovtest::writeFile(root + "/Zov/package-info.json", R"({"description": "own"})");
    }
    // The query is installed and the old state reset before the paths are set up and the packages
    // are read, so each test starts from the same descriptions. The console is cleared again at
    // the end because a later test compares its complete contents, and lines from this setup would
    // get in the way.
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_safe = false;
        // The plus sign turns the lambda into an ordinary function pointer, which works only while
        // it captures nothing.
        zov::collectives::setSafeModeQuery(+[] { return g_safe; });
        zov::collectives::resetPackages();
        packages_initpaths();
        packages_path_build();
        zov::ConsoleSink::instance().clear();
    }
    void TearDown() override { zov::collectives::setSafeModeQuery(nullptr); }

    static short folder(const std::string &boot) { return zovtest::folderId(zovtest::real(boot)); }
};

TEST_F(Packages, EachPackageIsDescribedOnceInTheOrderFound)
{
    // The caller gets a copy and frees it. Packages found on disk come first and the built-in
    // entries follow; "Zov" appears once, at the place of the package found.
    t_dictionary *infos = packages_cloneinfo();
    EXPECT_EQ(keysOf(infos),
              (std::vector<std::string>{"Alpha", "Beta", "Zov", "Sivo", "Vorlen", "Zov for Uvra", "Ulk"}));
    // The keys of package-info.json stay in front, and the folder's "path" and "vol" are added
    // behind them.
    EXPECT_EQ(keysOf(child(infos, "Alpha")), (std::vector<std::string>{"name", "version", "path", "vol"}));
    EXPECT_EQ(keysOf(child(infos, "Beta")), (std::vector<std::string>{"name", "path", "vol"}))
        << "no package-info.json: named after its folder";
    EXPECT_EQ(keysOf(child(infos, "Zov")), (std::vector<std::string>{"description", "path", "vol"}))
        << "a package named like a built-in entry keeps its own description";
    EXPECT_EQ(keysOf(child(infos, "Ulk")), std::vector<std::string>{"name"});
    t_symbol *path = nullptr;
    dictionary_getsym(child(infos, "Beta"), gensym("path"), &path);
    EXPECT_EQ(std::string(path->s_name), zovtest::real("/Applications/Zov 7/packages/Beta"));
    object_free(infos);

    // A result of 0 means that no package folder has this name.
    EXPECT_EQ(packages_getpackagepath("Beta"), folder("/Applications/Zov 7/packages/Beta"));
    EXPECT_EQ(packages_getpackagepath("beta"), 0) << "exact case";
    EXPECT_EQ(packages_getpackagepath("Ulk"), 0) << "built-in entries have no folder";
}

TEST_F(Packages, TheFoldersOfAKindAreMatchedExactlyAndJoinTheSearchPath)
{
    const short alphaHelp = folder("/Applications/Zov 7/packages/Alpha/help");
    const short betaHelp = folder("/Applications/Zov 7/packages/Beta/help");
    EXPECT_EQ(pathsOf(packages_createsubpathlist("help", 0)), (std::vector<short>{alphaHelp, betaHelp}))
        << "Beta's \"Help\" is not the kind \"help\"";
    const short given = folder("/Applications/Zov 7/packages/Alpha/patchers");
    // A folder passed by the caller goes in front of those of the packages.
    EXPECT_EQ(pathsOf(packages_createsubpathlist("help", given)), (std::vector<short>{given, alphaHelp, betaHelp}));
    EXPECT_EQ(pathsOf(packages_createsubpathlist(".", 0)).size(), 3u) << "the package folders themselves";

    // The lookup takes a writable name, so it gets a buffer of full path size instead of a
    // literal.
    char name[MAX_PATH_CHARS] = "x.zovhelp";
    short found = 0;
    uint32_t type = 0;
    EXPECT_EQ(locatefile_extended(name, &found, &type, nullptr, 0), 0);
    // Alpha and Beta both have an x.zovhelp; the folder that joined the search path first wins.
    EXPECT_EQ(found, alphaHelp);
    std::strcpy(name, "only-a-snippet.zovpat");
    EXPECT_NE(locatefile_extended(name, &found, &type, nullptr, 0), 0) << "snippets do not join the search path";
}

TEST_F(Packages, TheFilesOfAKindAreOnePerNameSortedByTheirFirstLetter)
{
    t_linklist *list = nullptr;
    t_dictionary *contents = nullptr;
    EXPECT_EQ(packages_getsubpathcontents("help", ".zovhelp", 0, &list, &contents), 0);
    // The copy of x.zovhelp in Beta is reported and left out. Neither notes.txt, which has another
    // extension, nor the file in "Help" is taken up.
    EXPECT_EQ(zovtest::consoleTexts(),
              std::vector<std::string>{"multiple help files named 'x.zovhelp', only the first one will be used"});
    std::vector<std::string> files;
    for (t_atom_long i = 0; i < linklist_getsize(list); ++i)
        files.push_back(static_cast<t_symbol *>(linklist_getindex(list, i))->s_name);
    // The list goes package by package: b and x from Alpha, then A from Beta.
    EXPECT_EQ(files, (std::vector<std::string>{"b.zovhelp", "x.zovhelp", "A.zovhelp"}));
    // The dictionary mixes the packages instead, and its keys lose the extension: A, b, x.
    EXPECT_EQ(keysOf(contents), (std::vector<std::string>{"A", "b", "x"}));
    t_atom_long path = 0;
    dictionary_getlong(child(contents, "x"), gensym("path"), &path);
    EXPECT_EQ(path, folder("/Applications/Zov 7/packages/Alpha/help")) << "the first package's file";
    // Both results belong to the caller.
    object_free(list);
    object_free(contents);
    // Either result may be left out by passing null, and the call still succeeds.
    EXPECT_EQ(packages_getsubpathcontents("help", ".zovhelp", 0, nullptr, nullptr), 0);
}

TEST_F(Packages, ThePackagesObjectAnswersThePathsOfAKind)
{
    t_object *x = packages_new();
    ASSERT_NE(x, nullptr);
    t_atom kind, result;
    atom_setsym(&kind, gensym("help"));
    // The result starts as a number, so the type check below passes only if the method really
    // stored an object.
    atom_setlong(&result, 0);
    object_method_typed(x, gensym("getsubpaths"), 1, &kind, &result);
    ASSERT_EQ(atom_gettype(&result), ATOM_OBJECT);
    auto *paths = static_cast<t_atomarray *>(atom_getobj(&result));
    long count = 0;
    t_atom *items = nullptr;
    // The items are read while the array is alive, and only the array is freed, not the items.
    atomarray_getatoms(paths, &count, &items);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::string(atom_getsym(items)->s_name), zovtest::real("/Applications/Zov 7/packages/Alpha/help"));
    object_free(paths);
    object_free(x);
}

TEST_F(Packages, SafeModeHasNoPackagesAndATranslationDescribesItsOwn)
{
    // The query is asked when the list is made, so the switch works at once without reading the
    // packages again. It has to be off again before the rebuild below.
    g_safe = true;
    EXPECT_TRUE(pathsOf(packages_createsubpathlist("help", 0)).empty());
    g_safe = false;

    const std::string translated = zovtest::real("/Translations/fr/packages/Alpha");
    zovtest::makeFolders(translated);
    zovtest::writeFile(translated + "/package-info.json", R"({"name": "Alpha traduit"})");
    zovtest::makeFolders(zovtest::real("/Translations/fr/packages/Extra"));
    // The translation shows up in the descriptions after the rebuild that follows. Alpha keeps its
    // place but takes the name from the translated folder; Extra exists only there and comes
    // behind the application's packages, before the built-in entries.
    packages_settranslation(gensym("fr"), folder("/Translations/fr"));
    packages_path_build();
    t_dictionary *infos = packages_cloneinfo();
    EXPECT_EQ(keysOf(infos),
              (std::vector<std::string>{"Alpha", "Beta", "Zov", "Extra", "Sivo", "Vorlen", "Zov for Uvra", "Ulk"}));
    t_symbol *name = nullptr;
    dictionary_getsym(child(infos, "Alpha"), gensym("name"), &name);
    EXPECT_STREQ(name->s_name, "Alpha traduit");
    object_free(infos);
}

} // namespace
