/* The glue framework's binding against test frameworks that record each call they receive. */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apibind/gluebinding.h"
#include "apibind/installers.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "testconsole.h"

namespace fs = std::filesystem;
using zov::apibind::InstalledName;

namespace {

/* As a test framework records it (glue/recorder.h). */
struct GlueCall {
    // The fields must keep the order and types of glue_call in recorder.h: recorded() reads the
    // framework's array through this struct, and the compiler cannot notice a mismatch.
    const char *entry;
    void *address;
    long value;
};

// A copy that owns its entry name. The recorded names are literals inside the framework's code and
// go away when it is unmapped, while these can still be compared and printed.
struct Call {
    std::string entry;
    void *address;
    long value;
    bool operator==(const Call &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show calls when a comparison
// fails.
void PrintTo(const Call &call, std::ostream *out) { *out << call.entry << "(" << call.address << ", " << call.value << ")"; }

std::vector<InstalledName> table()
{
    std::size_t count = 0;
    const InstalledName *names = zov::apibind::installedNames(&count);
    return {names, names + count};
}

// One name per line, blank lines skipped. A file that cannot be opened gives an empty set, not an
// error, so a caller that depends on the content has to check the size.
std::set<std::string> namesIn(const char *file)
{
    std::set<std::string> names;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.insert(line);
    return names;
}

std::set<std::string> pendingNames()
{
    return namesIn(ZOV_TEST_PENDING);
}

// Gives each test an empty private and system folder of its own and points the binding at them. A
// test places a framework, calls machoglue_init and reads back what the framework recorded.
class GlueBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs that run at the same time out of
        // each other's folders.
        root = fs::temp_directory_path() / ("zov-glue-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "private");
        fs::create_directories(root / "system");
        zov::apibind::FrameworkFolders folders{(root / "private").string(), (root / "system").string()};
        zov::apibind::setFrameworkFoldersForTests(&folders);
    }

    void TearDown() override
    {
        // Closed first, while the folders are still in place, so that no framework stays bound
        // into the next test.
        machoglue_close();
        zov::apibind::setFrameworkFoldersForTests(nullptr);
        fs::remove_all(root);
    }

    /* The framework's code placed in one of the two folders; its path. */
    fs::path place(const char *folder, const char *code)
    {
        fs::path framework = root / folder / zov::apibind::glueFrameworkName;
        fs::create_directories(framework);
        // copy_file throws when the target exists, so a test that places a second framework in the
        // same folder must remove the first.
        fs::copy_file(code, framework / zov::apibind::glueCodeName);
        return framework / zov::apibind::glueCodeName;
    }

    /* What the loaded framework recorded, read through a second reference to it. */
    std::vector<Call> recorded(const fs::path &code)
    {
        // RTLD_NOLOAD returns a handle only if the code is already loaded. Reading the record
        // therefore cannot load a framework the binding passed over; that case gives an empty
        // list.
        void *handle = dlopen(code.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return {};
        auto calls = reinterpret_cast<int (*)(const GlueCall **)>(dlsym(handle, "glue_calls"));
        std::vector<Call> out;
        if (calls) {
            const GlueCall *record = nullptr;
            int count = calls(&record);
            for (int i = 0; i < count; ++i)
                out.push_back({record[i].entry, record[i].address, record[i].value});
        }
        // Gives back the reference taken above; otherwise the framework would stay mapped after
        // machoglue_close.
        dlclose(handle);
        return out;
    }

    fs::path root;
};

// Looks for the path in the process's memory map, which also shows code that was loaded without
// being bound. The test's own folder name makes the path unique.
bool mapped(const fs::path &code)
{
    std::ifstream maps("/proc/self/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(code.string()) != std::string::npos;
}

/* The counts of the 32 lists, in the order the installers run. */
const std::size_t listSizes[zov::apibind::installerCount] = {74, 58, 57, 50, 28, 6,  61,  33,  46,  49,  37,
                                                             80, 85, 42, 10, 2,  24,  21,  101, 91,  188, 146,
                                                             61, 171, 130, 104, 63, 74, 3,  2,   33,  4};

} // namespace

TEST(InstalledNames, ListsHaveTheirCountsInInstallerOrderAndNoNameTwice)
{
    std::vector<InstalledName> names = table();
    ASSERT_EQ(names.size(), 1934u);
    std::vector<std::size_t> sizes(zov::apibind::installerCount, 0);
    int last = 0;
    std::set<std::string> seen;
    for (const InstalledName &n : names) {
        // Equal numbers are fine, since a list has many names; only a step back fails. As last
        // starts at 0, a negative number also stops the test before it is used as an index.
        ASSERT_GE(n.installer, last) << n.name << " is out of its installer's order";
        last = n.installer;
        ++sizes[n.installer];
        EXPECT_TRUE(seen.insert(n.name).second) << n.name << " is installed twice";
        EXPECT_LE(std::strlen(n.name), 48u) << n.name;
    }
    EXPECT_EQ(sizes, std::vector<std::size_t>(std::begin(listSizes), std::end(listSizes)));
    // Indexes start at 0 while the names count from 1, so the last of the 32 is index 31.
    EXPECT_STREQ(zov::apibind::installerName(0), "machoglue_link1_basic");
    EXPECT_STREQ(zov::apibind::installerName(31), "machoglue_link32_eventcontext");
    EXPECT_EQ(seen.count("machoglue_init"), 0u);
}

TEST(InstalledNames, EachAddressIsTheProgramsFunctionOfThatNameOrPending)
{
    std::set<std::string> pending = pendingNames();
    Dl_info self;
    // The load address of the module holding machoglue_init stands for the program itself; each
    // installed function must lie in the same module.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&machoglue_init), &self), 0);
    const void *programBase = self.dli_fbase;
    for (const InstalledName &n : table()) {
        SCOPED_TRACE(n.name);
        if (pending.count(n.name)) {
            /* when the function lands it must leave pending.txt */
            EXPECT_EQ(n.address, nullptr);
            continue;
        }
        ASSERT_NE(n.address, nullptr);
        /* the program's C++ overload, not the C library's function of the same name; the
           program is first in the lookup order, before every library */
        const char *symbol = std::strcmp(n.name, "clock_gettime") == 0 ? "_Z13clock_gettimev" : n.name;
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol), n.address);
        Dl_info info;
        ASSERT_NE(dladdr(n.address, &info), 0);
        // The lookup above is not enough: for a name only a library defines, the table and dlsym
        // could agree on the library's function.
        EXPECT_EQ(info.dli_fbase, programBase);
    }
    // The other direction: a misspelt or dropped name in pending.txt would otherwise stay there
    // unnoticed, as the loop above only asks about installed names.
    for (const std::string &name : pending) {
        bool listed = false;
        for (const InstalledName &n : table())
            listed = listed || name == n.name;
        EXPECT_TRUE(listed) << name << " in pending.txt is no installed name";
    }
}

/* The public headers declare every function of the interface the program has: a name stays in
   sdk-pending.txt only while it has no function. */
TEST(InstalledNames, ThePublicHeadersLeaveOutOnlyTheFunctionsNotBuilt)
{
    const std::set<std::string> undeclared = namesIn(ZOV_TEST_SDK_PENDING);
    const std::set<std::string> pending = pendingNames();
    const std::set<std::string> exported = namesIn(ZOV_TEST_EXPORTED);
    // Also catches an unreadable list, which namesIn would return as empty.
    ASSERT_EQ(exported.size(), 259u);
    std::set<std::string> installed;
    for (const InstalledName &n : table())
        installed.insert(n.name);
    Dl_info self;
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&machoglue_init), &self), 0);
    // True only for a symbol inside the program's own module; a library function of the same name
    // does not count.
    auto programHas = [&](const std::string &name) {
        void *address = dlsym(RTLD_DEFAULT, name.c_str());
        Dl_info info;
        return address != nullptr && dladdr(address, &info) != 0 && info.dli_fbase == self.dli_fbase;
    };
    for (const std::string &name : undeclared) {
        SCOPED_TRACE(name);
        // The installed table decides first, through pending.txt. A name that is only exported has
        // no such list, so the running program is asked, and a name in neither place is an error.
        if (installed.count(name))
            EXPECT_EQ(pending.count(name), 1u) << "has a function: declare it in include/zov";
        else if (exported.count(name))
            EXPECT_FALSE(programHas(name)) << "has a function: declare it in include/zov";
        else
            ADD_FAILURE() << "in sdk-pending.txt but neither installed nor exported";
    }
}

TEST_F(GlueBinding, FullFrameworkGetsAbiSetFirstThenEveryBuiltNameInTableOrder)
{
    fs::path code = place("private", ZOV_TEST_FULLGLUE);
    machoglue_init();
    // The version call comes before any address and carries the value 1; its address field stays
    // null, as the framework's abi_set records it.
    std::vector<Call> expected{{"abi_set", nullptr, 1}};
    for (const InstalledName &n : table())
        if (n.address)
            expected.push_back({std::string("fset_") + n.name, n.address, 0});
    EXPECT_EQ(recorded(code), expected);
    // Ties the null addresses in the table to pending.txt: with 10 names pending, 1 + 1934 - 10 =
    // 1925 calls are expected.
    EXPECT_EQ(expected.size(), 1 + 1934 - pendingNames().size());
}

/* With either kind of symbol hash table the framework's code carries. */
TEST_F(GlueBinding, FrameworkOfferingSomeEntriesGetsExactlyThose)
{
    // Taken from the table because the function may still be pending. Its address is then null and
    // only two calls are expected.
    void *eventcontextSet = nullptr;
    for (const InstalledName &n : table())
        if (std::strcmp(n.name, "eventcontext_set") == 0)
            eventcontextSet = n.address;
    // The order is the table's, not that of someglue.c, where eventcontext_set comes first.
    // Neither abi_set, which the framework lacks, nor its entry for a name no installer has may
    // appear.
    std::vector<Call> expected{{"fset_gensym", reinterpret_cast<void *>(&gensym), 0},
                               {"fset_post", reinterpret_cast<void *>(&post), 0}};
    if (eventcontextSet)
        expected.push_back({"fset_eventcontext_set", eventcontextSet, 0});
    for (const char *code : {ZOV_TEST_SOMEGLUE, ZOV_TEST_SYSVGLUE}) {
        SCOPED_TRACE(code);
        fs::remove_all(root / "private");
        fs::path placed = place("private", code);
        machoglue_init();
        EXPECT_EQ(recorded(placed), expected);
        // Closed within the round, because the next one puts another build at the same path and
        // the loader could take that path for the code still loaded.
        machoglue_close();
    }
}

TEST_F(GlueBinding, EntryPointsOfLibrariesTheFrameworkUsesAreNotItsOwn)
{
    fs::path code = place("private", ZOV_TEST_BORROWEDGLUE);
    machoglue_init();
    // dlsym on a library's handle also searches the libraries it depends on, so a plain lookup
    // would find the helper's fset_gensym and add a second call here.
    EXPECT_EQ(recorded(code), (std::vector<Call>{{"fset_post", reinterpret_cast<void *>(&post), 0}}));
}

TEST_F(GlueBinding, EntriesThatAreVariablesAreSkipped)
{
    fs::path code = place("private", ZOV_TEST_DATAGLUE);
    machoglue_init();
    // dlsym finds variables as readily as functions, so the binding has to tell them apart. Of the
    // framework's three symbols only fset_gensym is left to call.
    EXPECT_EQ(recorded(code), (std::vector<Call>{{"fset_gensym", reinterpret_cast<void *>(&gensym), 0}}));
}

TEST_F(GlueBinding, PrivateFolderWinsAndTheSystemCopyIsNeverOpened)
{
    fs::path mine = place("private", ZOV_TEST_SOMEGLUE);
    fs::path system = place("system", ZOV_TEST_FULLGLUE);
    machoglue_init();
    EXPECT_EQ(zov::apibind::boundFrameworkFolder(), mine.parent_path().string());
    EXPECT_TRUE(mapped(mine));
    // Stronger than comparing the bound folder: a system copy that was opened and then ignored
    // would still be mapped.
    EXPECT_FALSE(mapped(system));
}

TEST_F(GlueBinding, SystemFolderIsUsedWhenThePrivateOneHasNone)
{
    fs::path system = place("system", ZOV_TEST_SOMEGLUE);
    machoglue_init();
    EXPECT_EQ(zov::apibind::boundFrameworkFolder(), system.parent_path().string());
    // The framework has four entry points, but one carries a name that is not in the table.
    EXPECT_EQ(recorded(system).size(), 3u);
}

/* Start-up goes on silently whatever is found; close releases what was held and unmaps it. */
TEST_F(GlueBinding, DamagedFrameworksBindNothingPostNothingAndAreReleased)
{
    // Each layout fails at a different step: no folder, a path that is not a folder, a link to
    // nothing, code the loader refuses, and code whose symbols cannot all be bound.
    enum Layout { Nothing, FileForFolder, BrokenLink, NotLoadable, Undefined };
    struct Case {
        const char *what;
        Layout layout;
        bool held;
    };
    // held tells whether the framework folder counts as bound although its code did not load. That
    // is so once a real folder with a code file is there, and it lasts until machoglue_close.
    const Case cases[] = {{"no framework", Nothing, false},
                          {"a file in place of the folder", FileForFolder, false},
                          {"a broken link", BrokenLink, false},
                          {"code of another kind", NotLoadable, true},
                          {"undefined symbols", Undefined, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "private");
        fs::create_directories(root / "private");
        fs::path framework = root / "private" / zov::apibind::glueFrameworkName;
        if (c.layout == FileForFolder)
            std::ofstream(framework.string()) << "not a folder";
        if (c.layout == BrokenLink)
            fs::create_symlink(root / "nowhere", framework);
        if (c.layout == NotLoadable) {
            fs::create_directories(framework);
            // The literal is split because E is a hex digit: written in one piece, the escape
            // would run on into the E of ELF.
            std::ofstream(framework / zov::apibind::glueCodeName) << "\x7f" "ELF\x02\x01\x01 of another machine";
        }
        fs::path code;
        if (c.layout == Undefined)
            code = place("private", ZOV_TEST_UNDEFINEDGLUE);
        // Called only for its effect, so that lines from before this round do not count in the
        // check after machoglue_init.
        zovtest::consoleLines();
        machoglue_init();
        EXPECT_EQ(zov::apibind::boundFrameworkFolder().empty(), !c.held);
        EXPECT_FALSE(zov::apibind::glueCodeLoaded());
        EXPECT_TRUE(zovtest::consoleLines().empty());
        // The path is set for one layout only. An empty path would be found in any text, and
        // mapped would wrongly answer true.
        if (!code.empty()) {
            EXPECT_FALSE(mapped(code));
        }
        machoglue_close();
        EXPECT_TRUE(zov::apibind::boundFrameworkFolder().empty());
    }
}

TEST_F(GlueBinding, CloseUnloadsTheFramework)
{
    fs::path code = place("private", ZOV_TEST_FULLGLUE);
    machoglue_init();
    ASSERT_TRUE(mapped(code));
    machoglue_close();
    EXPECT_FALSE(mapped(code));
    EXPECT_TRUE(zov::apibind::boundFrameworkFolder().empty());
    // A second close with nothing bound must do no harm; TearDown closes once more after it.
    machoglue_close();
}

TEST_F(GlueBinding, ExternalLoadedLaterPostsThroughThePointerSetAtStartUp)
{
    place("private", ZOV_TEST_FULLGLUE);
    machoglue_init();
    // RTLD_NOW makes the external's use of glue_address resolve here, so a missing framework
    // symbol shows as a null handle with a message and not as a crash in the call below.
    void *external = dlopen(ZOV_TEST_GLUECLIENT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(external, nullptr) << dlerror();
    auto say = reinterpret_cast<int (*)(const char *)>(dlsym(external, "glueclient_post"));
    ASSERT_NE(say, nullptr);
    zovtest::consoleLines();
    // The answer is 1 only if glue_address found the pointer that machoglue_init passed to
    // fset_post; the text then travels through that pointer to the program's console.
    EXPECT_EQ(say("posted by an external"), 1);
    std::vector<std::string> texts = zovtest::consoleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "posted by an external"), texts.end());
    dlclose(external);
}
