/* The file browser's snippet actions on real files: renaming and re-describing, the user's copy
   of a factory snippet, opening, duplicating, deleting, copying; and hostile names, which stay inside the
   user snippet folder. */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "docs/snippets/snippetactions.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "zov/patcher.h"
#include "snippettest.h"
#include "zov/dictionary.h"

namespace zovtest {
namespace {

// Starts each test with two user snippets and one factory snippet on disk, each with a database
// row. Tests pick a snippet by its row id: 1 is Loop, 2 is Beat, 3 is the factory's Pulse.
class SnippetActions : public SnippetTest {
protected:
    void SetUp() override
    {
        SnippetTest::SetUp();
        user = userFolder();
        writeSnippet(user, "Loop.zovsnip", "Loop");
        writeSnippet(user, "Beat.zovsnip", "Beat");
        writeSnippet(factory, "Pulse.zovsnip", "Pulse");
        addRow(1, "Loop.zovsnip", user, "Loop");
        addRow(2, "Beat.zovsnip", user, "Beat");
        addRow(3, "Pulse.zovsnip", factory, "Pulse");
    }
    void TearDown() override
    {
        // The requests are freed here and not in the tests, so a test can pass request(...) inline
        // or read the dictionary after the action has changed it.
        for (t_dictionary *d : requests_)
            object_free(d);
        SnippetTest::TearDown();
    }
    /* A snippet dictionary selecting the row by id, with the given text entries. */
    t_dictionary *request(long id, std::initializer_list<std::pair<const char *, const char *>> entries = {})
    {
        t_dictionary *d = dictionary_new();
        dictionary_appendlong(d, gensym("id"), id);
        for (auto [key, value] : entries)
            dictionary_appendstring(d, gensym(key), value);
        requests_.push_back(d);
        return d;
    }
    static std::string entry(t_dictionary *d, const char *key)
    {
        const char *text = nullptr;
        // A missing key and a null string both give "<absent>", which keeps a null pointer out of
        // the std::string.
        return dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE && text ? text : "<absent>";
    }
    /* A value of the file's patcher dictionary ("snippetinfo/name" reaches into the info). */
    static std::string inFile(const std::string &path, const std::string &key)
    {
        // Each part of the key goes one level down: "snippetinfo/name" reads patcher, then
        // snippetinfo, then name. A missing level gives a void value, and so does every step after
        // it, which ends as "<absent>".
        juce::var v = juce::JSON::parse(juce::String(read(path)))["patcher"];
        for (const juce::String &part : juce::StringArray::fromTokens(juce::String(key), "/", "")) {
            // The copy holds its own reference to the child. Assigning v[...] straight to v could
            // release the parent while its child is still being read.
            const juce::var inner = v[juce::Identifier(part)];
            v = inner;
        }
        return v.isVoid() ? "<absent>" : v.toString().toStdString();
    }
    std::vector<std::string> userFiles() const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(user))
            out.push_back(e.path().filename().string());
        // Directory order is unspecified. In the sorted list "Beat 1.zovsnip" precedes
        // "Beat.zovsnip", because a space sorts before a dot.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string user;
    std::vector<t_dictionary *> requests_;
};

TEST_F(SnippetActions, EditRenamesTheUsersFileAndWritesTheNewDescription)
{
    // Tags and description are expected both at the patcher's top level and in snippetinfo, the
    // type in snippetinfo alone.
    t_dictionary *r = request(1, {{"name", "Groove"}, {"tags", "drums"}, {"description", "a groove"}, {"type", "x"}});
    ASSERT_EQ(snippet_edit_frombrowser(r), 0);
    // Loop.zovsnip has to be gone: the edit renames the file and leaves no second one behind.
    EXPECT_EQ(userFiles(), (std::vector<std::string>{"Beat.zovsnip", "Groove.zovsnip"}));
    const std::string file = user + "/Groove.zovsnip";
    EXPECT_EQ(inFile(file, "snippetinfo/name"), "Groove");
    EXPECT_EQ(inFile(file, "snippetinfo/tags"), "drums");
    EXPECT_EQ(inFile(file, "tags"), "drums");
    EXPECT_EQ(inFile(file, "snippetinfo/description"), "a groove");
    EXPECT_EQ(inFile(file, "description"), "a groove");
    EXPECT_EQ(inFile(file, "snippetinfo/type"), "x");
    EXPECT_EQ(inFile(file, "type"), "<absent>");
    EXPECT_EQ(entry(r, "name"), "Groove"); // unchanged: the name was free
    // Starts at -1, so the 0 below must have been read from the dictionary, where the edit
    // replaced the request's id of 1.
    t_atom_long id = -1;
    EXPECT_EQ(dictionary_getlong(r, gensym("id"), &id), ZOV_ERR_NONE);
    EXPECT_EQ(id, 0); // the program's file database gives no ids
}

TEST_F(SnippetActions, EditToATakenNameNumbersItAndSaysSo)
{
    t_dictionary *r = request(1, {{"name", "Beat"}});
    ASSERT_EQ(snippet_edit_frombrowser(r), 0);
    EXPECT_EQ(userFiles(), (std::vector<std::string>{"Beat 1.zovsnip", "Beat.zovsnip"}));
    // The numbered name is written back into the request, which is how the caller learns that
    // "Beat" became "Beat 1".
    EXPECT_EQ(entry(r, "name"), "Beat 1");
    EXPECT_EQ(inFile(user + "/Beat.zovsnip", "snippetinfo/name"), "Beat");
}

TEST_F(SnippetActions, EditWithTheSameNameKeepsTheFileAndWritesTheTags)
{
    // The snippet's own file must not count as taking the name, or this edit would give "Loop 1".
    ASSERT_EQ(snippet_edit_frombrowser(request(1, {{"name", "Loop"}, {"tags", "kept"}})), 0);
    EXPECT_EQ(userFiles(), (std::vector<std::string>{"Beat.zovsnip", "Loop.zovsnip"}));
    EXPECT_EQ(inFile(user + "/Loop.zovsnip", "snippetinfo/tags"), "kept");
}

TEST_F(SnippetActions, EditingAFactorySnippetWritesTheUsersCopyBesideTheirOwn)
{
    // Occupies the name in the user folder, so the copy of the factory snippet has to become
    // "Pulse 1" and leave this file alone.
    writeSnippet(user, "Pulse.zovsnip", "Pulse of mine");
    const std::string original = read(factory + "/Pulse.zovsnip");
    // Without a name entry the edit starts from the snippet's present name, Pulse, and numbers
    // that.
    ASSERT_EQ(snippet_edit_frombrowser(request(3, {{"tags", "edited"}})), 0);
    EXPECT_EQ(read(factory + "/Pulse.zovsnip"), original);
    EXPECT_EQ(inFile(user + "/Pulse.zovsnip", "snippetinfo/name"), "Pulse of mine");
    EXPECT_EQ(inFile(user + "/Pulse 1.zovsnip", "snippetinfo/tags"), "edited");
    EXPECT_EQ(inFile(user + "/Pulse 1.zovsnip", "snippetinfo/name"), "Pulse 1");
}

TEST_F(SnippetActions, HostileNamesStayInTheUserFolder)
{
    // Slashes turn into dashes, which makes "../../escaped" one plain file name, "..-..-escaped".
    // A bare ".." has no slash to replace and names no file, so it is refused.
    struct Case {
        const char *name;
        long result;
        const char *file;
    } cases[] = {
        {"../../escaped", 0, "..-..-escaped.zovsnip"},
        {"..", -1, nullptr},
        {"/abs", 0, "-abs.zovsnip"},
    };
    for (const Case &c : cases) {
        // A successful edit renames Loop.zovsnip away, so it is written again for the next case to
        // find under id 1.
        writeSnippet(user, "Loop.zovsnip", "Loop");
        EXPECT_EQ(snippet_edit_frombrowser(request(1, {{"name", c.name}})), c.result) << c.name;
        if (c.file) {
            EXPECT_TRUE(exists(user + "/" + c.file)) << c.name;
        }
    }
    EXPECT_FALSE(exists(library + "/escaped.zovsnip"));
    EXPECT_FALSE(exists(library + "/../escaped.zovsnip"));
}

TEST_F(SnippetActions, DeleteRemovesOnlyTheUsersOwnFiles)
{
    // A factory snippet is refused and stays on disk. An id without a row, 99 below, gives the
    // same -1.
    EXPECT_EQ(snippet_delete_frombrowser(request(3)), -1);
    EXPECT_TRUE(exists(factory + "/Pulse.zovsnip"));
    EXPECT_EQ(snippet_delete_frombrowser(request(2)), 0);
    EXPECT_EQ(userFiles(), (std::vector<std::string>{"Loop.zovsnip"}));
    EXPECT_EQ(snippet_delete_frombrowser(request(99)), -1);
}

TEST_F(SnippetActions, DuplicateSavesACopyInTheUserFolder)
{
    // Duplicating a snippet already called "Copy of Beat" is expected to number it as "Copy of
    // Beat 1", not to put a second "Copy of" in front.
    writeSnippet(user, "Copy of Beat.zovsnip", "Copy of Beat");
    addRow(4, "Copy of Beat.zovsnip", user, "Copy of Beat");
    // Written, but without a database id the page hears of a failure.
    EXPECT_EQ(snippet_duplicate_frombrowser(request(1)), -1);
    EXPECT_EQ(snippet_duplicate_frombrowser(request(3)), -1);
    EXPECT_EQ(snippet_duplicate_frombrowser(request(4)), -1);
    EXPECT_EQ(userFiles(), (std::vector<std::string>{"Beat.zovsnip", "Copy of Beat 1.zovsnip", "Copy of Beat.zovsnip",
                                                     "Copy of Loop.zovsnip", "Copy of Pulse.zovsnip", "Loop.zovsnip"}));
    EXPECT_EQ(inFile(user + "/Copy of Loop.zovsnip", "snippetinfo/name"), "Copy of Loop");
    EXPECT_EQ(inFile(user + "/Copy of Beat 1.zovsnip", "snippetinfo/name"), "Copy of Beat 1");
}

TEST_F(SnippetActions, OpeningAFactorySnippetOpensTheUsersCopy)
{
    // Patchers that were open before the test are remembered, so the loop below checks and frees
    // only the new ones.
    const std::vector<t_object *> before = zov::patcher::topLevelPatchers();
    ASSERT_EQ(snippet_open_frombrowser(request(3)), 0);
    ASSERT_EQ(snippet_open_frombrowser(request(1)), 0);
    EXPECT_EQ(snippet_open_frombrowser(request(99)), -1);
    std::vector<std::string> opened;
    for (t_object *p : zov::patcher::topLevelPatchers()) {
        if (std::find(before.begin(), before.end(), p) != before.end())
            continue;
        t_symbol *file = jpatcher_get_filename(p);
        // The factory file and the user's copy share a file name, so only the folder id tells
        // which one was opened.
        const bool inUser = reinterpret_cast<t_jpatcher *>(p)->vol == folderId(user);
        opened.push_back(std::string(file ? file->s_name : "") + (inUser ? "@user" : "@elsewhere"));
        object_free(p);
    }
    std::sort(opened.begin(), opened.end());
    // Exactly two entries: the unknown id 99 must not have opened a patcher.
    EXPECT_EQ(opened, (std::vector<std::string>{"Loop.zovsnip@user", "Pulse.zovsnip@user"}));
    EXPECT_TRUE(exists(factory + "/Pulse.zovsnip"));
}

TEST_F(SnippetActions, CopyNeedsAFileWithAPatcher)
{
    // Valid JSON, so the copy below fails for the missing patcher entry and not for a parse error.
    std::ofstream(user + "/Broken.zovsnip") << R"({ "nopatcher" : 1 })";
    addRow(5, "Broken.zovsnip", user, "Broken");
    EXPECT_EQ(snippet_copy_frombrowser(request(1)), 0);
    auto *clipboard = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    ASSERT_TRUE(clipboard);
    t_dictionary *copied = nullptr;
    // The clipboard hands its dictionary back through the pointer, and the test frees it.
    object_method(clipboard, gensym("todictionary"), &copied);
    ASSERT_TRUE(copied);
    t_object *patcher = nullptr;
    // The patcher belongs to the copied dictionary, so freeing copied is enough.
    EXPECT_EQ(dictionary_getdictionary(copied, gensym("patcher"), &patcher), ZOV_ERR_NONE);
    object_free(copied);
    object_free(clipboard);
    EXPECT_EQ(snippet_copy_frombrowser(request(5)), -1);
    EXPECT_EQ(snippet_copy_frombrowser(request(99)), -1);
}

} // namespace
} // namespace zovtest
