/* The hand-made dialogs under the test display: the name-and-password dialog (the remember
   toggle shown only when asked, Return confirming with both texts, Escape and Cancel leaving
   the caller's buffers and flag alone, texts cut on a character boundary) and the one-line text
   question. Each test's steps run from the message loop while the dialog's modal loop waits. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <functional>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "files/filedialogs.h"
#include "files/filesstartup.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "panels/filedialogpanels.h"
#include "kernel/linklist.h"
#include "object/objects.h"
#include "panels/filepanel.h"
#include "panels/nameandpassword.h"
#include "panels/nativedialogwindow.h"
#include "panels/textdialog.h"
#include "modaldriver.h"
#include "time/timestartup.h"

namespace {

using zov::panels::NameAndPasswordContentComponent;

class Dialogs : public ::testing::Test {
protected:
    // Runs once for each suite on this fixture, so again for SeveralItems, and the three calls
    // must bear repeating. The panels end their hold on the cancel key through a scheduled call,
    // so scheduling must run before one opens. With true in place of false the file panels would
    // refuse to show.
    static void SetUpTestSuite()
    {
        zov::start_files();
        zov::time::startScheduling();
        zov::panels::installFilePanels(false);
    }
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        // Empties the sink, so the password check further down sees only its own test's lines.
        zov::ConsoleSink::instance().take();
        zov::files::setDialogSuppress(0);
        std::strcpy(name, "alice");
        std::strcpy(password, "old secret");
    }
    void TearDown() override { zov::files::setDialogSuppress(0); }

    // The dialogs get these buffers without a size, to read the starting texts and to write the
    // answers. 512 bytes leave room for 511 of text and the closing zero.
    char name[512];
    char password[512];
};

TEST_F(Dialogs, RememberToggleShowsOnlyWhenAskedAndStartsAsTheFlag)
{
    struct Case {
        bool withFlag;
        char flag;
        bool shown, ticked;
    } cases[] = {{false, 0, false, false}, {true, 0, true, false}, {true, 1, true, true}};
    for (const Case &k : cases) {
        // Both start as the opposite of what is expected, so a step that did not run cannot pass.
        bool shown = !k.shown, ticked = !k.ticked;
        // The driver has to exist before the call below, which does not return until the step has
        // ended the dialog.
        zovtest::ModalDriver<NameAndPasswordContentComponent> driver([&](NameAndPasswordContentComponent &c) {
            shown = c.rememberToggle().isVisible();
            ticked = c.rememberToggle().getToggleState();
            c.cancelButton().triggerClick();
        });
        char flag = k.flag;
        const long answer = k.withFlag ? jdialog_getnameandpasswordandremember(name, password, &flag)
                                       : jdialog_getnameandpassword(name, password);
        ASSERT_TRUE(driver.ran());
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(shown, k.shown) << k.withFlag << " " << int(k.flag);
        if (k.shown) {
            EXPECT_EQ(ticked, k.ticked) << int(k.flag);
        }
        EXPECT_EQ(flag, k.flag) << "a cancelled dialog leaves the flag";
    }
}

TEST_F(Dialogs, ReturnInThePasswordFieldConfirmsBothTextsAsTyped)
{
    char flag = 0;
    zovtest::ModalDriver<NameAndPasswordContentComponent> driver([&](NameAndPasswordContentComponent &c) {
        EXPECT_EQ(c.nameEditor().getText(), "alice") << "the fields start with the buffers' texts";
        c.nameEditor().setText("bob", true);
        // Clearing first leaves only the inserted text, entered at the caret as typing would be;
        // without it the old secret would stay in the field.
        c.passwordEditor().setText({}, true);
        c.passwordEditor().insertTextAtCaret(juce::String::fromUTF8("p\xc3\xa4ss"));
        c.rememberToggle().triggerClick();
        c.passwordEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    EXPECT_EQ(jdialog_getnameandpasswordandremember(name, password, &flag), 1);
    ASSERT_TRUE(driver.ran());
    EXPECT_STREQ(name, "bob");
    EXPECT_STREQ(password, "p\xc3\xa4ss");
    EXPECT_EQ(flag, 1);
    // Looks for the password's plain tail, which would show however the accented letter before it
    // was written. A line with the word "password" would fail as well.
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        EXPECT_EQ(line.text.find("ss"), std::string::npos) << "the password is never posted: " << line.text;
}

TEST_F(Dialogs, EscapeInAFieldCancelsAndLeavesTheBuffers)
{
    char flag = 1;
    zovtest::ModalDriver<NameAndPasswordContentComponent> driver([&](NameAndPasswordContentComponent &c) {
        c.passwordEditor().setText("typed but cancelled", true);
        // The toggle starts ticked from the flag and is clicked off, so a flag written back on
        // cancel would show as 0.
        c.rememberToggle().triggerClick();
        c.passwordEditor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    });
    EXPECT_EQ(jdialog_getnameandpasswordandremember(name, password, &flag), 0);
    ASSERT_TRUE(driver.ran());
    EXPECT_STREQ(name, "alice");
    EXPECT_STREQ(password, "old secret");
    EXPECT_EQ(flag, 1);
}

TEST_F(Dialogs, TheSymbolsReachTheDialogs)
{
    using Plain = long (*)(char *, char *);
    using Remembering = long (*)(char *, char *, char *);
    // A caller that has only the name gets the function from s_thing, a pointer of another type,
    // so each cast must name the function's exact signature.
    EXPECT_EQ(reinterpret_cast<Plain>(gensym("name+password")->s_thing), &jdialog_getnameandpassword);
    EXPECT_EQ(reinterpret_cast<Remembering>(gensym("name+password+remember")->s_thing),
              &jdialog_getnameandpasswordandremember);
}

TEST(Credentials, LongTextsAreCutOnACharacterBoundary)
{
    // kept is the length after the cut: at most 511 bytes, since the last of 512 holds the closing
    // zero. A letter that would pass the limit is dropped whole: 510 + 2 is 512, so 510 stay,
    // while 509 + 2 is 511 and fits.
    struct Case {
        std::string text;
        size_t kept;
    } cases[] = {
        {std::string(600, 'a'), 511},
        {std::string(511, 'a'), 511},
        {std::string(510, 'a') + "\xc3\xa4", 510},        // a two-byte letter across the cut
        {std::string(509, 'a') + "\xc3\xa4", 511},        // ends exactly at the cut
        {std::string(508, 'a') + "\xf0\x9f\x8e\xb5", 508}, // a four-byte character across it
        {"", 0},
    };
    for (const Case &k : cases) {
        char buffer[zov::panels::kCredentialBytes];
        // Filled with x, so each zero found later was written by the copy. The empty text shows
        // that the last byte is cleared too, not just the one after the text.
        std::memset(buffer, 'x', sizeof buffer);
        zov::panels::copyCredential(buffer, k.text.data(), k.text.size());
        EXPECT_EQ(std::strlen(buffer), k.kept) << k.text.size();
        EXPECT_EQ(std::string(buffer), k.text.substr(0, k.kept));
        EXPECT_EQ(buffer[sizeof buffer - 1], '\0');
    }
}

TEST_F(Dialogs, TextQuestionAnswersTheFieldOnOkOnly)
{
    struct Case {
        const char *button;
        short answer;
    } cases[] = {{"OK", 1}, {"Cancel", 0}};
    for (const Case &k : cases) {
        zovtest::ModalDriver<juce::AlertWindow> driver([&](juce::AlertWindow &alert) {
            EXPECT_EQ(alert.getTextEditorContents("text"), "start");
            alert.getTextEditor("text")->setText(juce::String::fromUTF8("typed \xc3\xa9"), true);
            alert.triggerButtonClick(k.button);
        });
        char *text = nullptr;
        EXPECT_EQ(jdialog_showtext("Name it", "start", 0, &text), k.answer) << k.button;
        ASSERT_TRUE(driver.ran());
        if (k.answer) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, "typed \xc3\xa9");
            // On OK the text is allocated for the caller, who frees it with sysmem_freeptr; on
            // cancel there is nothing to free.
            sysmem_freeptr(text);
        } else {
            EXPECT_EQ(text, nullptr) << "cancel leaves the out text";
        }
    }
}

TEST_F(Dialogs, SuppressedTextQuestionShowsNothing)
{
    // No driver is needed: were the dialog to open, its modal loop would have nobody to answer it
    // and the call would not return. The answer 0 is the same as for Cancel.
    zov::files::setDialogSuppress(1);
    char *text = nullptr;
    EXPECT_EQ(jdialog_showtext("Name it", "start", 0, &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

} // namespace

namespace {

class SeveralItems : public Dialogs {
protected:
    void SetUp() override
    {
        Dialogs::SetUp();
        // Must follow the base SetUp, which sets the flag to 0.
        zov::files::setDialogSuppress(1); // never suppressed: the panel shows all the same
        folder = std::filesystem::temp_directory_path() / ("zov-several-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "sub");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a panel lists it.
        std::ofstream(folder / "notes.txt") << "x";
    }
    void TearDown() override
    {
        Dialogs::TearDown();
        std::filesystem::remove_all(folder);
    }
    /* The panel run with the step; its answer and the list's records. */
    long choose(std::function<void(zov::panels::FilePanel &)> step, std::vector<t_chosenfile> &records)
    {
        zovtest::ModalDriver<zov::panels::FilePanel> driver(std::move(step));
        // A pointer that is neither null nor a list: the call has to overwrite it on cancel too,
        // or the loop below would follow it.
        t_linklist *list = reinterpret_cast<t_linklist *>(1);
        const long answer = jdialog_choosefilesandfolders(&list, 0);
        EXPECT_TRUE(driver.ran());
        for (t_atom_long i = 0; list && i < linklist_getsize(list); ++i)
            records.push_back(*static_cast<t_chosenfile *>(linklist_getindex(list, i)));
        if (list)
            object_free(list);
        else
            EXPECT_NE(answer, 0) << "a choice comes with its list";
        return answer;
    }
    std::filesystem::path folder;
};

TEST_F(SeveralItems, AFileOrAFolderComesBackAsARecordOfItsKind)
{
    struct Case {
        const char *item;
        bool folderKind;
    } cases[] = {{"notes.txt", false}, {"sub", true}};
    for (const Case &k : cases) {
        std::vector<t_chosenfile> records;
        const juce::File item(juce::String((folder / k.item).string()));
        EXPECT_EQ(choose([&](zov::panels::FilePanel &p) { p.accept(item); }, records), 0) << k.item;
        ASSERT_EQ(records.size(), 1u) << k.item;
        EXPECT_STREQ(records[0].name, k.item);
        EXPECT_NE(records[0].path, 0);
        // The kind is four letters packed high byte first, 0x666F6C64 for a folder; for a file
        // only a different value is asked for.
        EXPECT_EQ(records[0].type == ('f' << 24 | 'o' << 16 | 'l' << 8 | 'd'), k.folderKind) << k.item;
    }
}

TEST_F(SeveralItems, CancelGivesNoList)
{
    std::vector<t_chosenfile> records;
    auto escape = [](zov::panels::FilePanel &p) {
        auto *window = p.findParentComponentOfClass<juce::DialogWindow>();
        ASSERT_NE(window, nullptr);
        // keyPressed is called through the Component base, where it is public; being virtual, it
        // still reaches the window's own handling of Escape.
        static_cast<juce::Component *>(window)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    };
    EXPECT_EQ(choose(escape, records), 1);
    EXPECT_TRUE(records.empty());
}

} // namespace
