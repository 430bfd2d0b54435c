/* The toolkit application: the program's entry into the toolkit's message loop. Its
   initialisation runs the start-up, makes the application-loop object and opens the files named
   on the command line; a quit request from the system or a quit signal runs the quit sequence;
   its shutdown runs the shut-down. */
#ifndef ZOV_APP_APPLICATION_H
#define ZOV_APP_APPLICATION_H

#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {
class ZovLookAndFeel;
}

namespace zov::app {

/* How the process was launched, decided in main before the toolkit starts. */
struct LaunchOptions {
    bool headless = false;  /* "--headless", or no X display opened */
    bool safeMode = false;  /* "--safemode" */
    long modifiers = 0;     /* classic modifier bits held at launch */
    std::string folder;     /* the working folder at launch: relative file names start there */
};

/* Reads the options from the arguments and, unless "--headless" was given, probes the X
   display once (whether it opens, and the keys held). */
LaunchOptions readLaunchOptions(int argc, char **argv);
const char *usageText();
bool wantsHelp(int argc, char **argv);

/* Whether this process runs headless: it never touches X, console lines go to standard output
   and alerts to the system log, answered as dismissed. */
bool headless();
/* For tests, which make no application object: answers headless() gives from now on. */
void setHeadlessForTests(bool on);

struct AlertRequest;
/* The windowed program's alert shower (setAlertShower): a modal toolkit alert whose buttons take
   the request's Return and Escape keys; answers the pressed button's index. */
int toolkitAlert(const AlertRequest &request);

/* Opens the files named in the arguments in order: a text naming a file is used as it is;
   otherwise blanks and quotes around it are trimmed off. "/sms" or "zfu_<number>" ends the list;
   words starting with "-" are skipped; a relative name is made absolute against the launch
   folder. A name that resolves to no path id is reported on the system log. */
using FileOpener = long (*)(const char *filename, short path);
void processCommandLine(const std::vector<std::string> &args, const std::string &launchFolder, FileOpener open);

class ZovApplication final : public juce::JUCEApplication, private juce::FocusChangeListener {
public:
    explicit ZovApplication(LaunchOptions options);
    ~ZovApplication() override;

    void initialise(const juce::String &commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted(const juce::String &commandLine) override;
    void systemRequestedQuit() override;

    /* A colour or URL dragged in from another program becomes the program's own drag of it
       (jdrag_color_tostring, jdrag_url_tostring), so drop targets see its drag object. */
    juce::String translateColourIntoDragDescription(juce::Colour colour) override;
    juce::String translateURLIntoDragDescription(const juce::String &url) override;

    /* The application menu's texts, in the interface language. */
    juce::String getServicesMenuItem() const;
    juce::String getHideApplicationMenuItem() const;
    juce::String getHideOthersMenuItem() const;
    juce::String getShowAllMenuItem() const;
    juce::String getQuitApplicationMenuItem() const;

    /* The program's look and feel, from the view layer's toolkit start-up until its quit task. */
    static zov::toolkit::ZovLookAndFeel *lookAndFeel;

    /* The process's command line as one text, kept for the remote-object server. */
    const std::string &commandLine() const { return commandLine_; }

private:
    void earlyInitialize();
    void processArguments();
    void globalFocusChanged(juce::Component *focused) override;

    LaunchOptions options_;
    bool inactive_ = false;
    bool startupBegun_ = false;
    bool webEngineSubprocess_ = false;
    int signalFd_ = -1;
    std::string commandLine_;
};

} // namespace zov::app

#endif
