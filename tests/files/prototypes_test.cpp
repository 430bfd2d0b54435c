/*
 * Lays out prototype files on disk, has prototype_init5 scan them, and checks what the lookups by
 * class and by name then answer. Each test first writes its files below root and then scans, and
 * the lookups work on what that scan found. The fixture empties the prototype table before and
 * after each test, so one test's names can't turn up in the next. Dictionaries and message buffers
 * that a lookup hands out belong to the test, which frees them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "data/dictionary.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/prototypes.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"

namespace {

using zovtest::LoaderTest;

/* Writes a file, making its folders first. */
void writeFileAndFolders(const std::string &realPath, const std::string &text)
{
    std::filesystem::create_directories(std::filesystem::path(realPath).parent_path());
    zovtest::writeFile(realPath, text);
}

/* An "object-prototypes" folder in the support folder, where the package layer's stand-in
   finds it, removed afterwards. */
class Prototypes : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        zov::files::forgetPrototypes();
        short created = 0;
        // The folder comes back as a path id in created; std::filesystem needs a real path, so the
        // next call turns the id into one, and root keeps it.
        ASSERT_EQ(path_createfolder(path_getsupportpath(), "object-prototypes", &created), 0);
        char real[2048];
        ASSERT_EQ(path_toabsolutesystempath(created, "", real), 0);
        root = real;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(root);
        zov::files::forgetPrototypes();
        LoaderTest::TearDown();
    }
    std::string root;
};

TEST_F(Prototypes, FindsClassFoldersAndReadsThem)
{
    // Three layouts are covered: a class folder below "zov", one below "z4u", and one directly in
    // the root. The outer folder isn't taken for a class itself, which is why "zov" has no
    // prototypes below.
    writeFileAndFolders(root + "/zov/toggle/big.zovproto", R"({"box": {"size": 40}})");
    writeFileAndFolders(root + "/z4u/dial/round.zovproto", R"({"box": {}})");
    writeFileAndFolders(root + "/slider/one.zovproto", R"({"box": {"first": 1}})");
    writeFileAndFolders(root + "/slider/deeper/one.zovproto", R"({"box": {"second": 2}})");
    writeFileAndFolders(root + "/slider/plain.zovpat", "slider 1 2 3;");
    writeFileAndFolders(root + "/slider/notes.xyz", "not a prototype");
    prototype_init5();

    ASSERT_EQ(zov::files::prototypesOf(gensym("toggle")).size(), 1u);
    EXPECT_EQ(zov::files::prototypesOf(gensym("toggle"))[0].p_name, gensym("big"));
    EXPECT_EQ(zov::files::prototypesOf(gensym("dial")).size(), 1u);
    EXPECT_TRUE(zov::files::prototypesOf(gensym("zov")).empty());
    // The same name twice gives one prototype, the first found (a folder's entries in listing
    // order, subfolders walked where they come).
    const auto slider = zov::files::prototypesOf(gensym("slider"));
    // Five files lie under the three class folders' "slider" and its neighbours, but two names
    // remain here: "one" counts once, "plain" comes from the .zovpat file, and notes.xyz is passed
    // over.
    ASSERT_EQ(slider.size(), 2u);
    EXPECT_EQ(slider[0].p_name, gensym("one"));
    EXPECT_EQ(slider[1].p_name, gensym("plain"));

    t_dictionary *d = nullptr;
    // A null class looks the name up without regard to class: "big" is found though it lies under
    // "toggle".
    ASSERT_EQ(prototype_getdictionary(nullptr, gensym("big"), &d), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("box")));
    object_free(d);
    ASSERT_EQ(prototype_getdictionary(gensym("slider"), gensym("one"), &d), 0);
    t_object *box = nullptr;
    dictionary_getdictionary(d, gensym("box"), &box);
    // The folder lists "deeper" before "one.zovproto", so the deeper file was found first.
    EXPECT_TRUE(box && dictionary_hasentry(reinterpret_cast<t_dictionary *>(box), gensym("second")));
    object_free(d);

    // Without ".zovproto" no dictionary, but a message buffer.
    EXPECT_EQ(prototype_getdictionary(gensym("slider"), gensym("plain"), &d), -1);
    // d still held the freed dictionary's address before this call, so null here shows that a
    // failing lookup also writes its output.
    EXPECT_EQ(d, nullptr);
    t_binbuf *b = nullptr;
    EXPECT_EQ(prototype_getbinbuf(gensym("slider"), gensym("plain"), &b), 0);
    ASSERT_NE(b, nullptr);
    object_free(b);
    EXPECT_EQ(prototype_getbinbuf(gensym("slider"), gensym("absent"), &b), -1);
    EXPECT_EQ(prototype_getdictionary(nullptr, gensym("absent"), &d), -1);
    // Class and name must both fit: "big" exists, but not for the class "nothing".
    EXPECT_EQ(prototype_getnamed(gensym("nothing"), gensym("big")), nullptr);
}

TEST_F(Prototypes, MessagesToTheSwallowingNameAreSwallowed)
{
    writeFileAndFolders(root + "/toggle/a.zovproto", "{}");
    prototype_init5();
    auto *swallower = static_cast<t_object *>(gensym("#XXX")->s_thing);
    ASSERT_NE(swallower, nullptr);
    EXPECT_EQ(object_classname(swallower), gensym("protoxxx"));
    // Takes out what the console holds so far, so that the check at the end sees only texts caused
    // by the message.
    zovtest::consoleTexts();
    t_atom a;
    atom_setlong(&a, 3);
    typedmess(swallower, gensym("whatever"), 1, &a);
    EXPECT_TRUE(zovtest::consoleTexts().empty());
}

TEST_F(Prototypes, LoopsAndOddEntriesEndTheScan)
{
    writeFileAndFolders(root + "/toggle/a.zovproto", "{}");
    // The link points back to its own parent, so the path toggle/again/again/... has no end. The
    // scan has to stop by itself, and a.zovproto still counts once.
    std::filesystem::create_directory_symlink(root + "/toggle", root + "/toggle/again");
    // Opening a FIFO for reading normally blocks until a writer comes, so a scan that opened this
    // entry would hang the test.
    ASSERT_EQ(mkfifo((root + "/toggle/pipe.xyz").c_str(), 0600), 0);
    prototype_init5();
    EXPECT_EQ(zov::files::prototypesOf(gensym("toggle")).size(), 1u);
}

} // namespace
