/*
 * Runs the file dialog calls against scripted panels instead of real ones. The fixture installs
 * three functions that log what they were asked in g_calls and answer from g_script, so a test
 * sets the script, makes its settings, opens a dialog and then checks both the outputs and the
 * logged request. Folders remembered under a key are read back through dialogFolders(). The log
 * and the script are globals shared by the tests, which is why SetUp resets both.
 */
#include "files/filedialogs.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/dialogfolders.h"
#include "filestest.h"

namespace {

using zovtest::code;
using zovtest::FilesTest;

/* What the panel was asked, and what it answers. */
struct Call {
    char which; // 'o' open, 's' save, 'f' folder
    long count;
    std::vector<uint32_t> types;
    short start;
    uint32_t type;
    std::string prompt, message;
    long autosuffix;
};

// A result of 0 stands for a choice made. With another result the scripted panels write nothing to
// their outputs, so a test can see what the dialog call itself does on a cancel.
struct Script {
    long result = 0;
    short path = 0;
    uint32_t type = 0;
    const char *name = "chosen.txt";
} g_script;

std::vector<Call> g_calls;

// The message comes before the prompt here, but after it in scriptedSave. Both are const char *,
// so a swapped pair would still compile and just land in the wrong field of Call.
long scriptedOpen(char *name, short *path, uint32_t *type, const uint32_t *types, long count, short start,
                  const char *message, const char *prompt)
{
    // The types may be null and the count -1, so the list is copied only when there is something
    // to copy. The incoming *type is logged before the answer below overwrites it.
    g_calls.push_back({'o', count, types && count > 0 ? std::vector<uint32_t>(types, types + count) : std::vector<uint32_t>{},
                       start, *type, prompt, message, 0});
    if (g_script.result == 0) {
        std::strcpy(name, g_script.name);
        *path = g_script.path;
        *type = g_script.type;
    }
    return g_script.result;
}

long scriptedSave(char *name, short *path, uint32_t *type, const uint32_t *types, long count, short start,
                  const char *prompt, const char *message, long autosuffix)
{
    // There is no null check as in scriptedOpen: the save call has to hand over a real list of
    // count entries, even when its own caller gave none.
    g_calls.push_back({'s', count, std::vector<uint32_t>(types, types + count), start, *type, prompt, message, autosuffix});
    if (g_script.result == 0) {
        std::strcpy(name, g_script.name);
        *path = g_script.path;
        // A script type of 0 leaves the incoming type standing, as if the user had not touched the
        // type menu. scriptedOpen copies the 0 out instead.
        if (g_script.type)
            *type = g_script.type;
    }
    return g_script.result;
}

long scriptedFolder(short *path, short start)
{
    // A folder request has no types and no texts, so those fields get empty values.
    g_calls.push_back({'f', 0, {}, start, 0, "", "", 0});
    if (g_script.result == 0)
        *path = g_script.path;
    return g_script.result;
}

class FileDialogs : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        zov::files::DialogPanels panels;
        panels.openFile = &scriptedOpen;
        panels.saveFile = &scriptedSave;
        panels.chooseFolder = &scriptedFolder;
        zov::files::setDialogPanels(panels);
        zov::files::setDialogSuppress(0);
        zov::files::setDialogToFilePath(true);
        // Folders left by an earlier test would otherwise turn up as start folders here.
        zov::files::clearDialogFolders();
        g_calls.clear();
        g_script = Script{};
        // Has to follow the reset above, which puts the path back to 0.
        g_script.path = a;
    }
    void TearDown() override
    {
        zov::files::setDialogPanels({});
        zov::files::clearDialogFolders();
    }
    // Member initializers run when the fixture object is constructed, before SetUp, so SetUp can
    // already use the id.
    short a = zovtest::folderId(zovtest::real("/Users/someone"));
    short b = zovtest::folderId(zovtest::real("/Applications"));
    char name[2048] = "";
    short path = 0;
    uint32_t type = 0;
};

TEST_F(FileDialogs, SuppressedDialogsAnswerOneAndStoreNothing)
{
    zov::files::setDialogSuppress(1);
    // With a key set, the empty folder list at the end shows that a suppressed dialog leaves no
    // record even where a shown one would.
    dialog_setkey(code("mopn"));
    uint32_t types[] = {code("TEXT")};
    short binary = 0;
    EXPECT_EQ(open_dialog(name, &path, &type, types, 1), 1);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, types, 1), 1);
    EXPECT_EQ(saveas_dialog(name, &path, &binary), 1);
    EXPECT_EQ(getfolder(&path), 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(zov::files::dialogFolders().empty());
}

TEST_F(FileDialogs, OpenStartsInTheKeysFolderAndRemembersTheChoice)
{
    open_promptset("Pick one");
    open_messageset("a message");
    dialog_setkey(code("mopn"));
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    EXPECT_STREQ(name, "chosen.txt");
    EXPECT_EQ(path, a);

    // The same key again starts where the first one ended; a count of 0 is passed as -1.
    g_script.path = b;
    // The key holds for one dialog and has to be set again. The last open in this test leaves it
    // out and starts in folder 0.
    dialog_setkey(code("mopn"));
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    // Nothing was remembered for the key yet, so the first start is 0. The first answer was a,
    // which becomes the second start, and the second answer b then replaces a in the record.
    EXPECT_EQ(g_calls[0].start, 0);
    EXPECT_EQ(g_calls[0].count, -1);
    EXPECT_EQ(g_calls[0].prompt, "Pick one");
    EXPECT_EQ(g_calls[0].message, "a message");
    EXPECT_EQ(g_calls[1].start, a);
    short remembered = 0;
    EXPECT_EQ(fileutils_getdialogpath(code("mopn"), &remembered), 0);
    EXPECT_EQ(remembered, b);

    // Without a key, nothing is remembered and the start folder is none.
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(g_calls[2].start, 0);
    // Three dialogs ran, but the first two share one key and the third had none, which leaves one
    // record.
    EXPECT_EQ(zov::files::dialogFolders().size(), 1u);
}

TEST_F(FileDialogs, ACancelledOpenKeepsItsStartFolderMarkedCancelled)
{
    // Gives the key a start folder, since the cancelled panel writes no path. The a found in the
    // record afterwards must therefore come from the start folder.
    fileutils_savedialogpath(code("mopn"), a, 0);
    g_script.result = 1;
    dialog_setkey(code("mopn"));
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 1);
    const auto records = zov::files::dialogFolders();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].d_path, a);
    EXPECT_EQ(records[0].d_cancelled, 1);
    // The next dialog of the key starts there again.
    dialog_setkey(code("mopn"));
    open_dialog(name, &path, &type, nullptr, 0);
    EXPECT_EQ(g_calls[1].start, a);
}

TEST_F(FileDialogs, SaveAsUsesAndClearsItsOneDialogSettings)
{
    uint32_t types[] = {code("JSON"), code("TEXT")};
    saveasdialog_pathset(b, 0);
    saveas_setselectedtype(code("TEXT"));
    saveas_promptset("Save it");
    saveas_autoextension(0);
    dialog_setkey(code("save"));
    // The caller's variable says JSON while the preselected type is TEXT, so the TEXT in the log
    // can only come from the preselection.
    type = code("JSON");
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, types, 2), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].start, b);
    EXPECT_EQ(g_calls[0].type, code("TEXT"));
    EXPECT_EQ(g_calls[0].prompt, "Save it");
    EXPECT_EQ(g_calls[0].autosuffix, 0);
    EXPECT_EQ(g_calls[0].count, 2);

    // The start folder, the preselected type and the key lasted one dialog; without a
    // preselected type the type output is cleared; the prompt stays.
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, types, 2), 0);
    EXPECT_EQ(g_calls[1].start, 0);
    EXPECT_EQ(g_calls[1].type, 0u);
    EXPECT_EQ(g_calls[1].prompt, "Save it");
    const auto records = zov::files::dialogFolders();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].d_key, code("save"));
    // The folder is the answer of the first save. The second ran without a key and added no
    // record.
    EXPECT_EQ(records[0].d_path, a);

    // A cancelled save-as with a key records folder 0, cancelled.
    g_script.result = 1;
    dialog_setkey(code("save"));
    EXPECT_NE(saveasdialog_extended(name, &path, &type, types, 2), 0);
    // This differs from a cancelled open, which keeps its start folder: here the remembered a is
    // replaced by 0.
    EXPECT_EQ(zov::files::dialogFolders()[0].d_path, 0);
    EXPECT_EQ(zov::files::dialogFolders()[0].d_cancelled, 1);
}

TEST_F(FileDialogs, SaveStartFolderFollowsTheSetting)
{
    uint32_t types[] = {code("TEXT")};
    // With the setting off, the second argument of saveasdialog_pathset decides: with 0 the folder
    // b is ignored and the dialog starts in 0, with 1 it starts in b. SetUp turns the setting on
    // for the other tests.
    zov::files::setDialogToFilePath(false);
    saveasdialog_pathset(b, 0);
    saveasdialog_extended(name, &path, &type, types, 1);
    saveasdialog_pathset(b, 1);
    saveasdialog_extended(name, &path, &type, types, 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].start, 0);
    EXPECT_EQ(g_calls[1].start, b);
}

TEST_F(FileDialogs, SaveAsForPatchersReportsTheBinaryChoice)
{
    struct Case {
        uint32_t chosen;
        short binaryOut;
    };
    for (const Case c : {Case{code("zovb"), 2}, Case{code("TEXT"), 0}}) {
        g_calls.clear();
        g_script.type = c.chosen;
        // Starts at 1, which neither case expects, so both the 2 and the 0 must have been written
        // by the call.
        short binary = 1;
        EXPECT_EQ(saveas_dialog(name, &path, &binary), 0);
        EXPECT_EQ(binary, c.binaryOut);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].types, (std::vector<uint32_t>{code("zovb"), code("TEXT")}));
    }
    // Without the flag, only text is offered; a count of 0 in the extended form is the same.
    g_calls.clear();
    // Back to 0, so that the scripted panel no longer changes the type.
    g_script.type = 0;
    EXPECT_EQ(saveas_dialog(name, &path, nullptr), 0);
    EXPECT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    ASSERT_EQ(g_calls.size(), 2u);
    for (const Call &call : g_calls)
        EXPECT_EQ(call.types, std::vector<uint32_t>{code("TEXT")});
}

TEST_F(FileDialogs, ChooseFolderRemembersUnderFold)
{
    EXPECT_EQ(getfolder(&path), 0);
    EXPECT_EQ(path, a);
    g_script.result = 1;
    EXPECT_EQ(getfolder(&path), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].start, a);
    const auto records = zov::files::dialogFolders();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].d_key, code("fold"));
    // The second panel was cancelled, yet the record still says 0: a cancelled folder choice does
    // not mark the record, unlike a cancelled open or save.
    EXPECT_EQ(records[0].d_cancelled, 0);
}

TEST_F(FileDialogs, NoPanelOrAnotherThreadShowsNothing)
{
    zov::files::setDialogPanels({});
    dialog_setkey(code("mopn"));
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 1);
    EXPECT_TRUE(zov::files::dialogFolders().empty());

    // Puts the scripted panels back and empties the log. Without this the thread check below would
    // pass merely because no panel is installed.
    FileDialogs::SetUp();
    short result = 0;
    // The join comes before result is read, so the two threads do not touch it at the same time.
    std::thread([&] { result = getfolder(&path); }).join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(consoleTexts().size(), 1u);
}

} // namespace
