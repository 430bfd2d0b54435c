/* Snippet files: free names (numbering, the untitled form, cuts on UTF-8 boundaries, names
   that give no file name), saving into the user folder made when missing, and finding a
   snippet's file by id or by name, with names that would change the SQL. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser/filedbinternal.h"
#include "docs/snippets/snippetfiles.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "juce_core/juce_core.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "snippettest.h"
#include "zov/dictionary.h"

namespace zovtest {
namespace {

class SnippetFiles : public SnippetTest {
protected:
    std::string verified(const std::string &name, const std::string &folder, long *code = nullptr)
    {
        char out[512];
        // Leaves no terminator in the buffer, so the call has to write one even when it refuses
        // the name.
        std::memset(out, 'x', sizeof out);
        const long result = snippet_verify_filename(name.c_str(), out, folderId(folder));
        if (code)
            *code = result;
        return out;
    }
    // Makes a name taken by writing a snippet file under it.
    void touch(const std::string &folder, const std::string &stem) { writeSnippet(folder, stem + ".zovsnip", stem); }
    // A null name or an id of 0 leaves that entry out, which lets a test offer only one of the
    // two.
    static t_dictionary *snippetNamed(const char *name, long id = 0)
    {
        t_dictionary *d = dictionary_new();
        if (name)
            dictionary_appendstring(d, gensym("name"), name);
        if (id)
            dictionary_appendlong(d, gensym("id"), id);
        return d;
    }
    /* snippet_locate's answer as "file@folder", or "-1". */
    std::string located(t_dictionary *snippet)
    {
        // Has no starting value, so snippet_locate must write an empty name when it fails; the
        // failure branch below reads name[0].
        char name[512];
        short folder = 0;
        const long code = snippet_locate(snippet, name, &folder);
        // Takes over the dictionary, so tests can build it inline; null is allowed as a case of
        // its own.
        if (snippet)
            object_free(snippet);
        // A failure that still leaves a name or folder gets a suffix, so it can't equal the
        // expected "-1".
        if (code != 0)
            return std::to_string(code) + (name[0] || folder ? " with outputs" : "");
        char text[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
        path_topathname(folder, "", text);
        path_nameconform(text, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT);
        std::string where = native;
        // Trailing slashes are cut so the path compares equal to the fixture's folders; a lone "/"
        // stays.
        while (where.size() > 1 && where.back() == '/')
            where.pop_back();
        return std::string(name) + "@" + (where == factory ? "factory" : where == userFolder(false) ? "user" : where);
    }
};

TEST_F(SnippetFiles, FreeNamesNumberTheNameOrTheUntitledForm)
{
    const std::string user = userFolder();
    for (const char *stem : {"Loop 12", "Loop 1", "Beat", "Untitled Snippet (from a)", "Untitled Snippet 1 (from a)",
                             "Bass 3x", "Bass 3x 1"})
        touch(user, stem);
    // A number at the end is dropped and counting restarts at 1: "Loop 12" becomes "Loop", "Loop
    // 1" is taken, so "Loop 2" is free. In "Bass 3x" the digit belongs to the name. The untitled
    // form takes its number before the bracket. A name that isn't taken comes back unchanged,
    // apart from the slash.
    struct Case {
        const char *name, *free;
    } cases[] = {
        {"Loop 12", "Loop 2"},
        {"Fresh", "Fresh"},
        {"Beat", "Beat 1"},
        {"Untitled Snippet (from a)", "Untitled Snippet 2 (from a)"},
        {"Bass 3x", "Bass 3x 2"},
        {"a/b", "a-b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verified(c.name, user), c.free) << c.name;
}

TEST_F(SnippetFiles, NamesThatGiveNoFileNameAreRefused)
{
    for (const char *name : {"", ".", ".."}) {
        // Starts at 0, so the -1 must come from the call.
        long code = 0;
        EXPECT_EQ(verified(name, userFolder(), &code), "") << name;
        EXPECT_EQ(code, -1) << name;
    }
}

TEST_F(SnippetFiles, LongNamesAreCutOnACharacterBoundaryToAWritableFileName)
{
    const std::string user = userFolder();
    // 600 bytes exceed both the 512 byte output buffer and the file name limit.
    std::string name;
    while (name.size() < 600)
        name += "\xc3\xa9"; // é: a cut after an odd byte would split one
    const std::string first = verified(name, user);
    // The extension takes 8 bytes, leaving 247 for the name. Each character here has two, so at
    // most 246 can be used without splitting one.
    EXPECT_LE(first.size() + std::strlen(".zovsnip"), 255u); // the file system's longest name
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(first.c_str(), static_cast<int>(first.size())));
    touch(user, first);
    ASSERT_TRUE(exists(user + "/" + first + ".zovsnip"));
    // The first result is now taken, so the name has to be cut again to make room for " 1" within
    // the same limit.
    const std::string second = verified(name, user);
    EXPECT_LE(second.size() + std::strlen(".zovsnip"), 255u);
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(second.c_str(), static_cast<int>(second.size())));
    EXPECT_EQ(second.substr(second.size() - 2), " 1");
}

TEST_F(SnippetFiles, SavingMakesTheLibraryAndUserFolderAndWritesBackTheFreeName)
{
    // Removes the user folder together with the library, so the first save has to create both.
    std::filesystem::remove_all(library);
    ASSERT_EQ(snippet_getuserfolder(), 0);
    auto save = [](const char *name) {
        t_dictionary *file = dictionary_new();
        t_dictionary *patcher = dictionary_new();
        t_dictionary *info = dictionary_new();
        if (name)
            dictionary_appendstring(info, gensym("name"), name);
        // Each dictionary passes to the one it is appended to, so freeing file releases all three;
        // info stays usable until then.
        dictionary_appenddictionary(patcher, gensym("snippetinfo"), reinterpret_cast<t_object *>(info));
        dictionary_appenddictionary(file, gensym("patcher"), reinterpret_cast<t_object *>(patcher));
        const long id = snippet_savetouserfolder(file, info);
        const char *written = nullptr;
        dictionary_getstring(info, gensym("name"), &written);
        // Copies the text before the free below, since written points into info.
        const std::string result = std::to_string(id) + ":" + (written ? written : "<none>");
        object_free(file);
        return result;
    };
    EXPECT_EQ(save("Groove"), "0:Groove"); // the program's file database gives no ids
    EXPECT_NE(snippet_getuserfolder(), 0);
    EXPECT_EQ(save("Groove"), "0:Groove 1");
    // Only numbering changes the stored name. The slash stays in it, although the file is called
    // in-out.zovsnip.
    EXPECT_EQ(save("in/out"), "0:in/out");
    // An empty or absent name returns the same 0 as a save, and the info is left as it was.
    EXPECT_EQ(save(""), "0:");
    EXPECT_EQ(save(nullptr), "0:<none>");
    for (const char *file : {"Groove.zovsnip", "Groove 1.zovsnip", "in-out.zovsnip"})
        EXPECT_TRUE(exists(userFolder(false) + "/" + file)) << file;
    // The numbered name has to be in the file too, so it must be set before the file is written.
    EXPECT_NE(read(userFolder(false) + "/Groove 1.zovsnip").find("\"Groove 1\""), std::string::npos);
    EXPECT_EQ(snippet_pathisreadonly(folderId(userFolder(false))), 0);
    EXPECT_EQ(snippet_pathisreadonly(folderId(factory)), 1);
}

TEST_F(SnippetFiles, LocatesByIdFirstThenByTheExactName)
{
    const std::string user = userFolder();
    writeSnippet(factory, "Pulse.zovsnip", "Pulse");
    writeSnippet(user, "Pulse.zovsnip", "Pulse");
    writeSnippet(user, "q.zovsnip", "say \"hi\"");
    addRow(4, "Pulse.zovsnip", factory, "Pulse");
    addRow(9, "Pulse.zovsnip", user, "Pulse mine");
    addRow(12, "q.zovsnip", user, "say \"hi\"");
    // The name belongs to row 9 and the id to row 4; the factory file shows that the id wins.
    EXPECT_EQ(located(snippetNamed("Pulse mine", 4)), "Pulse.zovsnip@factory");
    EXPECT_EQ(located(snippetNamed(nullptr, 9)), "Pulse.zovsnip@user");
    EXPECT_EQ(located(snippetNamed("Pulse mine")), "Pulse.zovsnip@user");
    EXPECT_EQ(located(snippetNamed("say \"hi\"")), "q.zovsnip@user");
    // Pasted into the SQL unescaped, this would match any row that has a name.
    EXPECT_EQ(located(snippetNamed("x\" OR _name IS NOT \"")), "-1");
    EXPECT_EQ(located(snippetNamed(nullptr)), "-1");
    EXPECT_EQ(located(nullptr), "-1");
    // The file name occurs in both folders, so the folder has to take part in the match to give 9
    // and not 4.
    EXPECT_EQ(snippet_file_to_dbid("Pulse.zovsnip", folderId(user)), 9);
    EXPECT_EQ(snippet_file_to_dbid("q.zovsnip\" OR \"\" = \"", folderId(user)), 0);
    // A snippet named just "Pulse" doesn't count for the object; the row named "Pulse Example"
    // added below does.
    EXPECT_EQ(snippet_exists_forobjectname("Pulse"), 0);
    addRow(13, "Pulse.zovsnip", factory, "Pulse Example");
    EXPECT_EQ(snippet_exists_forobjectname("Pulse"), 1);
}

TEST_F(SnippetFiles, WithoutAFileDatabaseNothingIsFound)
{
    // Takes the database away from the program, so the id, name and file lookups below have to
    // fail quietly, with -1 or 0.
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    addRow(9, "Pulse.zovsnip", userFolder(), "Pulse");
    EXPECT_EQ(located(snippetNamed("Pulse", 9)), "-1");
    EXPECT_EQ(snippet_file_to_dbid("Pulse.zovsnip", folderId(userFolder())), 0);
    EXPECT_EQ(snippet_exists_forobjectname("Pulse"), 0);
}

} // namespace
} // namespace zovtest
