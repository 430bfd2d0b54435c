/* Real panels under the test display: a test's steps run from the message loop while the
   panel's modal loop waits, as a user's keys would arrive. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <X11/Xlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "files/filedialogs.h"
#include "files/fileformats.h"
#include "files/filesstartup.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "panels/filedialogpanels.h"
#include "panels/filepanel.h"
#include "time/timestartup.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t fourcc(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

/* Runs the step on the open panel once one is up, from the message loop. */
class PanelDriver : private juce::Timer {
public:
    explicit PanelDriver(std::function<void(zov::panels::FilePanel &)> step) : step_(std::move(step))
    {
        startTimer(20);
    }
    ~PanelDriver() override { stopTimer(); }
    bool ran() const { return ran_; }

private:
    void timerCallback() override
    {
        auto *modal = juce::Component::getCurrentlyModalComponent();
        auto *window = dynamic_cast<juce::DialogWindow *>(modal);
        auto *panel = window ? dynamic_cast<zov::panels::FilePanel *>(window->getContentComponent()) : nullptr;
        if (!panel || ran_)
            return;
        ran_ = true;
        stopTimer();
        step_(*panel);
    }

    std::function<void(zov::panels::FilePanel &)> step_;
    bool ran_ = false;
};

juce::TextEditor *nameBox(zov::panels::FilePanel &panel)
{
    for (auto *child : panel.browser().getChildren()) {
        if (auto *editor = dynamic_cast<juce::TextEditor *>(child))
            return editor;
    }
    return nullptr;
}

void typeAndReturn(zov::panels::FilePanel &panel, const juce::String &text)
{
    juce::TextEditor *editor = nameBox(panel);
    ASSERT_NE(editor, nullptr);
    editor->setText(text, false);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
}

void escape(zov::panels::FilePanel &panel)
{
    auto *window = panel.findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE(window, nullptr);
    static_cast<juce::Component *>(window)->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
}

/* The toolkit asks for the window manager's atoms only if they exist, which they do once a
   window manager runs; the bare test display has none, and a new window would then name
   atom 0. The connection stays open: the server forgets its atoms when its last client goes. */
Display *makeWindowManagerAtoms()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    for (const char *name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                             "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                             "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                             "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL"})
        XInternAtom(display, name, False);
    XSync(display, False);
    return display;
}

/* The toolkit's windowing for the suite, ended before the program's static objects go. */
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        atomKeeper_ = makeWindowManagerAtoms(); // before the toolkit opens the display
        juce::initialiseJuce_GUI();
    }
    void TearDown() override
    {
        juce::shutdownJuce_GUI();
        if (atomKeeper_)
            XCloseDisplay(atomKeeper_);
    }

private:
    Display *atomKeeper_ = nullptr;
};
::testing::Environment *const g_toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

class FilePanels : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::start_files();
        zov::time::startScheduling(); // the panels' cancel-key hold ends through a scheduled call
        zov::panels::installFilePanels(false);
    }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::files::setDialogSuppress(0);
        folder = fs::temp_directory_path() / ("zov-panels-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        t_fsref ref;
        ASSERT_TRUE(zov::files::fsrefFromRealPath(folder.string(), true, &ref));
        folderId = path_fromfsref(&ref);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    short folderId = 0;
    char name[2048] = "";
    short path = 0;
    uint32_t type = 0;
};

TEST_F(FilePanels, OpenTakesATypedNameAndReturn)
{
    std::ofstream(folder / "Notes.TXT") << "x";
    PanelDriver driver([](zov::panels::FilePanel &panel) { typeAndReturn(panel, "Notes.TXT"); });
    const uint32_t types[] = {fourcc("TEXT")};
    EXPECT_EQ(jdialog_getfile(name, &path, &type, types, 1, folderId, nullptr, "Open"), 0);
    EXPECT_TRUE(driver.ran());
    EXPECT_STREQ(name, "Notes.TXT");
    EXPECT_EQ(path, folderId);
}

TEST_F(FilePanels, EscapeCancels)
{
    PanelDriver driver([](zov::panels::FilePanel &panel) { escape(panel); });
    EXPECT_EQ(jdialog_getfile(name, &path, &type, nullptr, -1, folderId, nullptr, nullptr), 1);
    PanelDriver again([](zov::panels::FilePanel &panel) { escape(panel); });
    EXPECT_EQ(jdialog_savefile(name, &path, &type, nullptr, 0, folderId, "a", nullptr, nullptr, 1), -1);
    PanelDriver folderDriver([](zov::panels::FilePanel &panel) { escape(panel); });
    EXPECT_EQ(jdialog_choosefolder(&path, folderId), 1);
}

TEST_F(FilePanels, SaveOffersTheTypesAndAddsThePickedTypesSuffix)
{
    const uint32_t types[] = {fourcc("JSON"), fourcc("TEXT")};
    t_symbol *jsonSuffix = nullptr;
    t_symbol *textSuffix = nullptr;
    fileformat_typetofirstsuffix(fourcc("JSON"), &jsonSuffix);
    fileformat_typetofirstsuffix(fourcc("TEXT"), &textSuffix);
    ASSERT_TRUE(jsonSuffix && textSuffix);
    int offered = 0;
    PanelDriver driver([&](zov::panels::FilePanel &panel) {
        offered = panel.typeBox().getNumItems();
        panel.typeBox().setSelectedItemIndex(1);
        typeAndReturn(panel, "song");
    });
    std::strcpy(name, "untitled");
    type = fourcc("JSON");
    EXPECT_EQ(jdialog_savefile(name, &path, &type, types, 2, folderId, name, nullptr, nullptr, 1), 0);
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(std::string(name), std::string("song") + (textSuffix->s_name[0] == '.' ? "" : ".") + textSuffix->s_name);
    EXPECT_EQ(type, fourcc("TEXT"));
    EXPECT_EQ(path, folderId);
}

TEST_F(FilePanels, ChooseFolderTakesTheFolderShown)
{
    fs::create_directories(folder / "inner");
    PanelDriver driver([](zov::panels::FilePanel &panel) {
        panel.browser().setRoot(panel.browser().getRoot().getChildFile("inner"));
        panel.okButton().triggerClick();
    });
    EXPECT_EQ(jdialog_choosefolder(&path, folderId), 0);
    t_fsref ref;
    ASSERT_TRUE(zov::files::fsrefFromRealPath((folder / "inner").string(), true, &ref));
    EXPECT_EQ(path, path_fromfsref(&ref));
}

TEST_F(FilePanels, SuppressedOrHeadlessShowsNothing)
{
    zov::files::setDialogSuppress(1);
    EXPECT_EQ(jdialog_getfile(name, &path, &type, nullptr, 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(jdialog_choosefolder(&path, 0), -1);
    EXPECT_EQ(jdialog_savefile(name, &path, &type, nullptr, 0, 0, nullptr, nullptr, nullptr, 1), -1);
    zov::files::setDialogSuppress(0);
    zov::panels::installFilePanels(true);
    EXPECT_EQ(jdialog_getfile(name, &path, &type, nullptr, 0, 0, nullptr, nullptr), -1);
    zov::panels::installFilePanels(false);
}

TEST(FilePanel, AutomaticSuffixKeepsANameWithOneOfTheTypesSuffixes)
{
    zov::panels::PanelRequest request;
    request.mode = zov::panels::PanelMode::save;
    request.types = {{fourcc("JPEG"), "JPEG", {".jpg", ".jpeg"}}};
    zov::panels::FilePanel panel(request);
    const juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory);
    struct Case {
        const char *typed, *saved;
    };
    const Case cases[] = {{"a", "a.jpg"}, {"a.JPEG", "a.JPEG"}, {"a.jpg", "a.jpg"}, {"a.png", "a.png.jpg"}};
    for (const Case &c : cases)
        EXPECT_EQ(panel.fileToSave(dir.getChildFile(c.typed)).getFileName(), c.saved) << c.typed;
}

} // namespace
