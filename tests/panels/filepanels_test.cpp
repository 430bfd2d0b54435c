/* Real panels under the test display: a test's steps run from the message loop while the
   panel's modal loop waits, as a user's keys would arrive. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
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
#include "waiting.h"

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
    /* Runs the step once the panel is the modal component and `ready` says so. */
    explicit PanelDriver(std::function<void(zov::panels::FilePanel &)> step,
                         std::function<bool()> ready = [] { return true; })
        : step_(std::move(step)), ready_(std::move(ready))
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
        if (!panel || ran_ || !ready_())
            return;
        ran_ = true;
        stopTimer();
        step_(*panel);
    }

    std::function<void(zov::panels::FilePanel &)> step_;
    std::function<bool()> ready_;
    bool ran_ = false;
};

void typeAndReturn(zov::panels::FilePanel &panel, const juce::String &text)
{
    juce::TextEditor *editor = panel.nameField();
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

/* Presses a button of the alert that comes up over the panel, from the nested modal loop. */
class AlertDriver : private juce::Timer {
public:
    explicit AlertDriver(juce::String button) : button_(std::move(button)) { startTimer(20); }
    ~AlertDriver() override { stopTimer(); }
    int answered() const { return answered_; }
    juce::String title() const { return message_; }

private:
    void timerCallback() override
    {
        auto *alert = dynamic_cast<juce::AlertWindow *>(juce::Component::getCurrentlyModalComponent());
        // A clicked alert stays the modal component until its loop has ended, which on a loaded
        // machine can outlast a tick: it must not count as asked twice.
        if (!alert || alert == last_.getComponent())
            return;
        last_ = alert;
        ++answered_;
        message_ = alert->getName();
        alert->triggerButtonClick(button_);
    }

    juce::String button_;
    juce::Component::SafePointer<juce::AlertWindow> last_;
    int answered_ = 0;
    juce::String message_;
};

std::string readFile(const fs::path &file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

TEST_F(FilePanels, SaveAsksBeforeReplacingAFile)
{
    const uint32_t types[] = {fourcc("TEXT")};
    t_symbol *suffix = nullptr;
    fileformat_typetofirstsuffix(fourcc("TEXT"), &suffix);
    ASSERT_TRUE(suffix);
    const std::string existing = std::string("song") + (suffix->s_name[0] == '.' ? "" : ".") + suffix->s_name;
    std::ofstream(folder / existing) << "old";

    // Cancel in the question keeps the panel up and the file as it was; Escape then ends it.
    auto refuse = std::make_unique<AlertDriver>("Cancel");
    PanelDriver driver([&](zov::panels::FilePanel &panel) { typeAndReturn(panel, "song"); });
    // Escape only once the question has been answered: sent while it is still up, it would
    // reach the question instead and leave the panel waiting.
    PanelDriver leave([&](zov::panels::FilePanel &panel) { escape(panel); },
                      [&] { return refuse->answered() == 1; });
    std::strcpy(name, "untitled");
    EXPECT_NE(jdialog_savefile(name, &path, &type, types, 1, folderId, name, nullptr, nullptr, 1), 0);
    EXPECT_EQ(refuse->answered(), 1);
    EXPECT_EQ(refuse->title(), "Replace?");
    EXPECT_EQ(readFile(folder / existing), "old");
    refuse.reset();

    // Replace answers the name; a name that exists nowhere asks nothing.
    auto replace = std::make_unique<AlertDriver>("Replace");
    PanelDriver again([&](zov::panels::FilePanel &panel) { typeAndReturn(panel, "song"); });
    std::strcpy(name, "untitled");
    EXPECT_EQ(jdialog_savefile(name, &path, &type, types, 1, folderId, name, nullptr, nullptr, 1), 0);
    EXPECT_EQ(replace->answered(), 1);
    EXPECT_EQ(std::string(name), existing);
    EXPECT_EQ(path, folderId);
    replace.reset();

    AlertDriver unasked("Cancel");
    PanelDriver fresh([&](zov::panels::FilePanel &panel) { typeAndReturn(panel, "newsong"); });
    EXPECT_EQ(jdialog_savefile(name, &path, &type, types, 1, folderId, name, nullptr, nullptr, 1), 0);
    EXPECT_EQ(unasked.answered(), 0);
    EXPECT_EQ(std::string(name), "new" + existing);
}

/* The panel up now, or null. */
zov::panels::FilePanel *openPanel()
{
    auto *window = dynamic_cast<juce::DialogWindow *>(juce::Component::getCurrentlyModalComponent());
    return window ? dynamic_cast<zov::panels::FilePanel *>(window->getContentComponent()) : nullptr;
}

/* Whether keys typed now would go into the open panel's name field: its window holds the X focus
   and the field the toolkit's keyboard focus. Other programs on a shared display take the X focus
   when they like: the panel's window is then given it back, as a person clicks the panel before
   typing, and the answer waits for the next look. */
bool fieldTakesKeys()
{
    zov::panels::FilePanel *panel = openPanel();
    juce::ComponentPeer *peer = panel ? panel->getPeer() : nullptr;
    if (!peer)
        return false;
    if (!peer->isFocused()) {
        peer->grabFocus();
        return false;
    }
    juce::TextEditor *field = panel->nameField();
    return field && field->hasKeyboardFocus(false);
}

/* A window of the test's own holding the keyboard, as the patcher window where Ctrl+S was
   pressed holds it when the save panel opens. */
class FrontWindow : public juce::DocumentWindow {
public:
    FrontWindow() : juce::DocumentWindow("front", juce::Colours::white, 0)
    {
        setUsingNativeTitleBar(true);
        setBounds(40, 40, 300, 200);
        setVisible(true);
        const auto until = std::chrono::steady_clock::now() + zovtest::GENEROUS;
        while (getPeer() && !getPeer()->isFocused() && std::chrono::steady_clock::now() < until) {
            toFront(true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        }
    }
};

/* The save panel takes typing at once: its name field has the keyboard with the proposed name
   selected, still has it right after the toolkit hands the keyboard to the panel's window itself
   (as it does when the window's X focus arrives after the field took the keyboard, or when the
   window behind a modal one is clicked), before the next key is handled, and a typed full path
   saves with one Return, into a folder other than the one shown. A panel still up after the hang
   guard is cancelled, so a lost step fails. */
TEST_F(FilePanels, SaveTakesTypingAtOnceAndAFullPathWithOneReturn)
{
    fs::create_directories(folder / "elsewhere");
    FrontWindow front;
    const auto deadline = std::chrono::steady_clock::now() + zovtest::GENEROUS;
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    bool hadFocus = false, keptFocus = false;
    juce::String selected;
    const juce::String typed = juce::String((folder / "elsewhere" / "song.txt").string());
    PanelDriver driver(
        [&](zov::panels::FilePanel &panel) {
            juce::TextEditor *field = panel.nameField();
            ASSERT_NE(field, nullptr);
            hadFocus = field->hasKeyboardFocus(false);
            selected = field->getHighlightedText();
            panel.findParentComponentOfClass<juce::DialogWindow>()->grabKeyboardFocus();
            keptFocus = field->hasKeyboardFocus(false);
            typeAndReturn(panel, typed);
        },
        [&] { return fieldTakesKeys() || late(); });
    PanelDriver guard([](zov::panels::FilePanel &panel) { escape(panel); }, late);
    const uint32_t types[] = {fourcc("TEXT")};
    std::strcpy(name, "untitled.txt");
    EXPECT_EQ(jdialog_savefile(name, &path, &type, types, 1, folderId, name, nullptr, nullptr, 1), 0);
    EXPECT_TRUE(hadFocus) << "the name field never had the keyboard";
    EXPECT_EQ(selected, "untitled.txt");
    EXPECT_TRUE(keptFocus) << "the panel's window kept the keyboard it was handed: typing reaches nothing";
    EXPECT_STREQ(name, "song.txt");
    t_fsref ref;
    ASSERT_TRUE(zov::files::fsrefFromRealPath((folder / "elsewhere").string(), true, &ref));
    EXPECT_EQ(path, path_fromfsref(&ref));
}

TEST_F(FilePanels, OpenChoosesAPackageAsAFile)
{
    fs::create_directories(folder / "Thing.zvo" / "Contents");
    fs::create_directories(folder / "Other.app" / "Contents");
    fs::create_directories(folder / "Plain");
    const uint32_t types[] = {fourcc("iLaX")};
    struct Shown {
        bool thing, other, plain;
    } shown{};
    PanelDriver driver([&](zov::panels::FilePanel &panel) {
        const juce::File root = panel.browser().getRoot();
        // The listing: a package is shown when it matches, like a file; a folder always.
        shown = {panel.browser().isDirectorySuitable(root.getChildFile("Thing.zvo")),
                 panel.browser().isDirectorySuitable(root.getChildFile("Other.app")),
                 panel.browser().isDirectorySuitable(root.getChildFile("Plain"))};
        EXPECT_FALSE(panel.packageContentsBox().isVisible());
        typeAndReturn(panel, "Thing.zvo");
    });
    EXPECT_EQ(jdialog_getfile(name, &path, &type, types, 1, folderId, nullptr, "Open"), 0);
    EXPECT_TRUE(shown.thing);
    EXPECT_FALSE(shown.other);
    EXPECT_TRUE(shown.plain);
    EXPECT_STREQ(name, "Thing.zvo");
    EXPECT_EQ(path, folderId);

    // A double click chooses it too, where it would enter a folder.
    PanelDriver clicked([&](zov::panels::FilePanel &panel) {
        panel.browser().fileDoubleClicked(panel.browser().getRoot().getChildFile("Thing.zvo"));
    });
    name[0] = 0;
    EXPECT_EQ(jdialog_getfile(name, &path, &type, types, 1, folderId, nullptr, "Open"), 0);
    EXPECT_STREQ(name, "Thing.zvo");

    // A plain folder is entered, not chosen: Escape then cancels.
    bool entered = false;
    PanelDriver plain([&](zov::panels::FilePanel &panel) {
        panel.browser().fileDoubleClicked(panel.browser().getRoot().getChildFile("Plain"));
        entered = panel.browser().getRoot().getFileName() == "Plain";
        escape(panel);
    });
    EXPECT_EQ(jdialog_getfile(name, &path, &type, nullptr, -1, folderId, nullptr, nullptr), 1);
    EXPECT_TRUE(entered);
}

TEST_F(FilePanels, ShowPackageContentsTurnsPackagesIntoFolders)
{
    fs::create_directories(folder / "Dev.app" / "Contents");
    const uint32_t types[] = {fourcc("azvd"), fourcc("APPL")};
    bool visible = false, enteredAfter = false, listedBefore = false;
    PanelDriver driver([&](zov::panels::FilePanel &panel) {
        visible = panel.packageContentsBox().isVisible();
        const juce::File package = panel.browser().getRoot().getChildFile("Dev.app");
        listedBefore = panel.browser().isDirectorySuitable(package);
        panel.packageContentsBox().setToggleState(true, juce::sendNotificationSync);
        panel.browser().fileDoubleClicked(package);
        enteredAfter = panel.browser().getRoot().getFileName() == "Dev.app";
        escape(panel);
    });
    EXPECT_EQ(jdialog_getfile(name, &path, &type, types, 2, folderId, nullptr, nullptr), 1);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(listedBefore);
    EXPECT_TRUE(enteredAfter);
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
