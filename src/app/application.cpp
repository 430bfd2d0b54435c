/* The launch options read in main are --headless, --safemode and --help; processCommandLine
   reads the command line. Files on the command line are made absolute against the launch
   folder. An argument is trimmed of blanks and quotes only when the text as given names no
   file; names longer than a path may be are reported, not opened.

   Headless (--headless, or no X display opens at launch), nothing touches X, and scripts/run
   needs no X server wrapper. The key and mouse queries answer "nothing held, no pointer"
   through the time layer's input source without asking the toolkit, so a loadbang's key check
   never creates the toolkit's desktop (which opens the window system and runs a
   desktop-settings child process). Quit signals write to a self-pipe watched on the message
   loop. */

#include "app/application.h"
#include "web/remote/server.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/console.h"
#include "app/consolewindow.h"
#include "app/preferences.h"
#include "app/pendingsteps.h"
#include "window/jwind.h"
#include "object/translationlookup.h"
#include "files/patcherload.h"
#include "app/quit.h"
#include "app/startup.h"
#include "app/zovapplication.h"
#include "app/zovobject.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "kernel/sysinfo.h"
#include "platform/quitsignals.h"
#include "platform/xdisplay.h"
#include "time/inputstate.h"
#include "toolkit/dragitems.h"
#include "toolkit/toolkitlife.h"
#include "web/engine/webengine.h"

namespace zov::app {

namespace {

std::atomic<bool> g_headless{false};
std::atomic<long> g_launchModifiers{0};

/* Headless, nothing is held and there is no pointer: the key and mouse queries (a loadbang
   asks for the command key) answer so without reaching the toolkit's desktop, whose first use
   opens the window system and asks the desktop settings for its theme in a child process. */
long noModifiers() { return 0; }
bool noKeyDown(long) { return false; }
bool noMouseDown() { return false; }
void noPointer(int, int) {}

bool namesFile(const std::string &text)
{
    struct stat info;
    return !text.empty() && stat(text.c_str(), &info) == 0;
}

std::string trimmed(const std::string &text)
{
    static constexpr const char *around = " \t\r\n\"'";
    std::string::size_type first = text.find_first_not_of(around);
    if (first == std::string::npos)
        return std::string();
    std::string::size_type last = text.find_last_not_of(around);
    return text.substr(first, last - first + 1);
}

bool endsTheList(const std::string &arg)
{
    long number = 0;
    char rest = 0;
    return arg == "/sms" || std::sscanf(arg.c_str(), "zfu_%ld%c", &number, &rest) == 1;
}

bool skipped(const std::string &arg)
{
    long a = 0;
    long b = 0;
    return std::sscanf(arg.c_str(), "-psn_%ld_%ld", &a, &b) == 2 || (!arg.empty() && arg[0] == '-');
}

} // namespace

int toolkitAlert(const AlertRequest &request)
{
    juce::AlertWindow window(juce::JUCEApplication::getInstance()
                                 ? juce::JUCEApplication::getInstance()->getApplicationName()
                                 : juce::String("Zov"),
                             juce::String::fromUTF8(request.message.c_str()), juce::MessageBoxIconType::WarningIcon);
    if (!request.explanation.empty())
        window.addTextBlock(juce::String::fromUTF8(request.explanation.c_str()));
    for (std::size_t i = 0; i < request.buttons.size() && i < 3; ++i) {
        const int index = static_cast<int>(i);
        const juce::KeyPress key = index == request.returnButton   ? juce::KeyPress(juce::KeyPress::returnKey)
                                   : index == request.escapeButton ? juce::KeyPress(juce::KeyPress::escapeKey)
                                                                   : juce::KeyPress();
        window.addButton(juce::String::fromUTF8(request.buttons[i].c_str()), index + 1, key);
    }
    int index = 0;
    for (juce::Component *child : window.getChildren()) {
        if (auto *button = dynamic_cast<juce::TextButton *>(child); button && index < 3)
            button->setEnabled(request.enabled[index++]);
    }
    return window.runModalLoop() - 1;
}

bool headless() { return g_headless.load(); }

void setHeadlessForTests(bool on) { g_headless.store(on); }

const char *usageText()
{
    return "usage: Zov [--headless] [--safemode] [file ...]\n"
           "  --headless  run without a display: console lines go to standard output\n"
           "  --safemode  start without packages\n";
}

bool wantsHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return true;
    }
    return false;
}

LaunchOptions readLaunchOptions(int argc, char **argv)
{
    LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            options.headless = true;
        else if (std::strcmp(argv[i], "--safemode") == 0)
            options.safeMode = true;
    }
    if (!options.headless) {
        zov::platform::XDisplayProbe probe = zov::platform::probeXDisplay();
        options.headless = !probe.opened;
        options.modifiers = classicModifiersFromX(probe.modifiers);
    }
    char folder[4096];
    if (getcwd(folder, sizeof folder))
        options.folder = folder;
    return options;
}

void processCommandLine(const std::vector<std::string> &args, const std::string &launchFolder, FileOpener open)
{
    auto absolute = [&launchFolder](const std::string &name) {
        return !name.empty() && name[0] != '/' && !launchFolder.empty() ? launchFolder + "/" + name : name;
    };
    for (const std::string &given : args) {
        std::string arg = namesFile(absolute(given)) ? given : trimmed(given);
        if (endsTheList(arg))
            return;
        if (skipped(arg))
            continue;
        std::string full = absolute(arg);
        short path = 0;
        char filename[MAX_PATH_CHARS] = "";
        if (arg.empty() || full.size() >= MAX_PATH_CHARS || path_frompathname(full.c_str(), &path, filename) != 0) {
            cpost("Zov: unable to open %s\n", arg.c_str());
            continue;
        }
        open(filename, path);
    }
}

zov::toolkit::ZovLookAndFeel *ZovApplication::lookAndFeel = nullptr;

ZovApplication::ZovApplication(LaunchOptions options) : options_(std::move(options))
{
    g_headless.store(options_.headless);
    g_launchModifiers.store(options_.modifiers);
}

ZovApplication::~ZovApplication() = default;

/* Pages render in a web host process of their own, so this process is never one of the
   engine's children; start-up only reads the proxy preference for the host. */
void ZovApplication::earlyInitialize() { webEngineSubprocess_ = zov_cef_startup() >= 0; }

bool ZovApplication::moreThanOneInstanceAllowed()
{
    earlyInitialize();
    return true;
}

void ZovApplication::initialise(const juce::String &)
{
    /* First, so that a quit signal during start-up waits for the loop instead of ending the
       process half-way; this replaces the toolkit's own handler, which skips the quit
       sequence. */
    signalFd_ = zov::platform::installQuitSignals();
    if (signalFd_ >= 0) {
        juce::LinuxEventLoop::registerFdCallback(signalFd_, [this](int) {
            if (zov::platform::takeQuitSignals() > 0)
                systemRequestedQuit();
        });
    }
    if (webEngineSubprocess_) {
        quit();
        return;
    }
    /* Start-up's posts wait for the console, made once the application object exists. */
    console_install();
    if (options_.headless) {
        zov::time::setInputSource({&noModifiers, &noKeyDown, &noMouseDown, nullptr, &noPointer});
    } else {
        zov::toolkit::start();
        juce::Desktop::getInstance().addFocusChangeListener(this);
        setAlertShower(&toolkitAlert);
    }
    installAlerts();
    StartupQueries queries;
    queries.launchModifiers = []() -> long { return g_launchModifiers.load(); };
    setStartupQueries(queries);
    if (options_.safeMode)
        setSafeMode(true);

    juce::StringArray args = getCommandLineParameterArray();
    commandLine_ = args.joinIntoString(" ").toStdString();
    zov::remote::setCommandLine(commandLine_);

    startupBegun_ = true;
    if (zov_startup() != 0) {
        quit();
        return;
    }
    zovapplication_init();
    jzovwindow_getinstance();
    if (!options_.headless)
        consolewindow_install();
    processArguments();
    zov_startup_phase2();
    // Shown after the files of the command line, so that it comes up in front of them.
    if (!options_.headless && preferences_getchar("zovatstartup"))
        showConsoleWindow();
}

void ZovApplication::processArguments()
{
    std::vector<std::string> args;
    for (const juce::String &arg : getCommandLineParameterArray())
        args.push_back(arg.toStdString());
    processCommandLine(args, options_.folder, &dropload);
}

void ZovApplication::anotherInstanceStarted(const juce::String &commandLine)
{
    std::vector<std::string> args;
    for (const juce::String &arg : juce::StringArray::fromTokens(commandLine, true))
        args.push_back(arg.unquoted().toStdString());
    processCommandLine(args, options_.folder, &dropload);
}

void ZovApplication::systemRequestedQuit()
{
    if (t_object *zov = zovObject())
        typedmess(zov, gensym("quit"), 0, nullptr);
}

juce::String ZovApplication::translateColourIntoDragDescription(juce::Colour colour)
{
    return juce::String::fromUTF8(jdrag_color_tostring(nullptr, colour.getFloatRed(), colour.getFloatGreen(),
                                                       colour.getFloatBlue(), colour.getFloatAlpha()));
}

juce::String ZovApplication::translateURLIntoDragDescription(const juce::String &url)
{
    return juce::String::fromUTF8(jdrag_url_tostring(url.toRawUTF8()));
}

void ZovApplication::shutdown()
{
    zov_cef_shutdown();
    if (signalFd_ >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(signalFd_);
    if (!options_.headless) {
        juce::Desktop::getInstance().removeFocusChangeListener(this);
        /* A fade still running (a drag image let go just before the quit) keeps a window of
           its own in the desktop's animator, which would be freed only after the display
           has closed. */
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
        zov::toolkit::stop();
    }
    zovapplication_free();
    if (startupBegun_)
        zov_shutdown();
    /* Lines posted while quitting are not lost: the last drain comes after everything else. */
    console_drainall();
    console_uninstall();
}

const juce::String ZovApplication::getApplicationName()
{
    const char *name = zov::applicationName();
    return juce::String::fromUTF8(name && *name ? name : "Zov");
}

const juce::String ZovApplication::getApplicationVersion() { return "6.0"; }

static juce::String menuText(const char *text) { return juce::String::fromUTF8(str_tr(text)); }

juce::String ZovApplication::getServicesMenuItem() const { return menuText("Services"); }
juce::String ZovApplication::getHideApplicationMenuItem() const
{
    return menuText("Hide") + " " + const_cast<ZovApplication *>(this)->getApplicationName();
}
juce::String ZovApplication::getHideOthersMenuItem() const { return menuText("Hide Others"); }
juce::String ZovApplication::getShowAllMenuItem() const { return menuText("Show All"); }
juce::String ZovApplication::getQuitApplicationMenuItem() const
{
    return menuText("Quit") + " " + const_cast<ZovApplication *>(this)->getApplicationName();
}

void ZovApplication::globalFocusChanged(juce::Component *)
{
    const bool foreground = juce::Process::isForegroundProcess();
    if (foreground && inactive_) {
        inactive_ = false;
        jwind_notifyprocessactive(1);
    } else if (!foreground && !inactive_) {
        inactive_ = true;
        juce::PopupMenu::dismissAllActiveMenus();
        jwind_notifyprocessactive(0);
    }
}

} // namespace zov::app
