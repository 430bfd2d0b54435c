/*
 * Runs an X session for the tests and talks to it: start launches a server and, if asked, openbox,
 * while attach uses the server that DISPLAY already names. Xlib and XTest are loaded at run time
 * into the table g_x, and g_input is the one connection shared by input injection, root-window
 * reads and grab probes, which the public calls test for null before using. The first start or
 * attach settles the outcome for later ones, and stop closes the connections before it ends the
 * processes.
 */
#include "xsession.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "waiting.h"
#include "xvfb.h"

namespace zovtest::xsession {

namespace {

/* Xlib's and XTest's calls by their C signatures, with opaque display handles. */
struct XCalls {
    // The function pointers below lead into these two libraries, so the handles are kept open and
    // never closed.
    void *xlib = nullptr;
    void *xtst = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    int (*sync)(void *, int) = nullptr;
    unsigned long (*rootWindow)(void *) = nullptr;
    unsigned long (*stringToKeysym)(const char *) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;
    unsigned long (*internAtom)(void *, const char *, int) = nullptr;
    unsigned long (*selectionOwner)(void *, unsigned long) = nullptr;
    int (*getProperty)(void *, unsigned long, unsigned long, long, long, int, unsigned long, unsigned long *, int *,
                       unsigned long *, unsigned long *, unsigned char **) = nullptr;
    int (*free)(void *) = nullptr;
    int (*queryPointer)(void *, unsigned long, unsigned long *, unsigned long *, int *, int *, int *, int *,
                        unsigned *) = nullptr;
    int (*queryExtension)(void *, int *, int *, int *, int *) = nullptr;
    int (*fakeKey)(void *, unsigned, int, unsigned long) = nullptr;
    int (*fakeButton)(void *, unsigned, int, unsigned long) = nullptr;
    int (*fakeMotion)(void *, int, int, int, unsigned long) = nullptr;
    unsigned long (*createWindow)(void *, unsigned long, int, int, unsigned, unsigned, unsigned, unsigned long,
                                  unsigned long) = nullptr;
    int (*mapWindow)(void *, unsigned long) = nullptr;
    int (*destroyWindow)(void *, unsigned long) = nullptr;
    int (*autoRepeatOn)(void *) = nullptr;
    int (*autoRepeatOff)(void *) = nullptr;
    int (*setRepeatRate)(void *, unsigned, unsigned, unsigned) = nullptr;
    XImage *(*getImage)(void *, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*windowAttributes)(void *, unsigned long, XWindowAttributes *) = nullptr;
    int (*translate)(void *, unsigned long, unsigned long, int, int, int *, int *, unsigned long *) = nullptr;
    int (*inputFocus)(void *, unsigned long *, int *) = nullptr;
    int (*grabKeyboard)(void *, unsigned long, int, int, int, unsigned long) = nullptr;
    int (*ungrabKeyboard)(void *, unsigned long) = nullptr;
    int (*grabPointer)(void *, unsigned long, int, unsigned, int, int, unsigned long, unsigned long,
                       unsigned long) = nullptr;
    int (*ungrabPointer)(void *, unsigned long) = nullptr;

    bool load()
    {
        // A library handle from an earlier call means the symbols were looked up then, and they
        // are not bound again.
        if (xlib)
            return fakeMotion != nullptr;
        // RTLD_NOW makes unresolved symbols fail here rather than at a first call, and RTLD_LOCAL
        // keeps these names out of the symbol lookup of libraries loaded later.
        xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!xlib || !xtst)
            return false;
        bind(xlib, openDisplay, "XOpenDisplay");
        bind(xlib, closeDisplay, "XCloseDisplay");
        bind(xlib, sync, "XSync");
        bind(xlib, rootWindow, "XDefaultRootWindow");
        bind(xlib, stringToKeysym, "XStringToKeysym");
        bind(xlib, keysymToKeycode, "XKeysymToKeycode");
        bind(xlib, internAtom, "XInternAtom");
        bind(xlib, selectionOwner, "XGetSelectionOwner");
        bind(xlib, getProperty, "XGetWindowProperty");
        bind(xlib, free, "XFree");
        bind(xlib, queryPointer, "XQueryPointer");
        bind(xlib, createWindow, "XCreateSimpleWindow");
        bind(xlib, mapWindow, "XMapWindow");
        bind(xlib, destroyWindow, "XDestroyWindow");
        bind(xlib, autoRepeatOn, "XAutoRepeatOn");
        bind(xlib, autoRepeatOff, "XAutoRepeatOff");
        bind(xlib, setRepeatRate, "XkbSetAutoRepeatRate");
        bind(xlib, getImage, "XGetImage");
        bind(xlib, windowAttributes, "XGetWindowAttributes");
        bind(xlib, translate, "XTranslateCoordinates");
        bind(xlib, inputFocus, "XGetInputFocus");
        bind(xlib, grabKeyboard, "XGrabKeyboard");
        bind(xlib, ungrabKeyboard, "XUngrabKeyboard");
        bind(xlib, grabPointer, "XGrabPointer");
        bind(xlib, ungrabPointer, "XUngrabPointer");
        bind(xtst, queryExtension, "XTestQueryExtension");
        bind(xtst, fakeKey, "XTestFakeKeyEvent");
        bind(xtst, fakeButton, "XTestFakeButtonEvent");
        bind(xtst, fakeMotion, "XTestFakeMotionEvent");
        // bind leaves null for a name the library lacks, so a single missing call makes the load
        // fail. A new member belongs in this list as well as in the bindings.
        return openDisplay && closeDisplay && sync && rootWindow && stringToKeysym && keysymToKeycode && internAtom &&
               selectionOwner && getProperty && free && queryPointer && queryExtension && fakeKey && fakeButton &&
               fakeMotion && createWindow && mapWindow && destroyWindow && autoRepeatOn && autoRepeatOff &&
               setRepeatRate && getImage && windowAttributes && translate && inputFocus && grabKeyboard &&
               ungrabKeyboard && grabPointer && ungrabPointer;
    }

    // F is deduced from the member, so the cast takes whatever signature is declared above; the
    // compiler cannot check that signature against the real function.
    template <typename F> static void bind(void *library, F &function, const char *name)
    {
        function = reinterpret_cast<F>(dlsym(library, name));
    }
};

XCalls g_x;
pid_t g_server = 0;
pid_t g_manager = 0;
// Set by the first start or attach and not cleared by stop, so a session that was stopped cannot
// be started again in the same process.
bool g_tried = false;
bool g_started = false;
std::string g_display;
void *g_input = nullptr; /* the harness's own connection: input and root-window reads */
void *g_atoms = nullptr; /* keeps the window manager's atoms named when there is no input connection */

/* Starts a program with DISPLAY set, its output streams on /dev/null (or stdout on a pipe). */
pid_t spawn(const std::vector<std::string> &argv, int stdoutFd, int stderrFd = -1)
{
    // The pointers lead into the strings of argv, which live until the exec. The list is built
    // before the fork, so the child has nothing to allocate.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // The kernel sends the child SIGTERM when its parent dies, so a test that crashes does not
        // leave programs running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int null = ::open("/dev/null", O_RDWR);
        // A descriptor made by dup2 does not inherit close-on-exec: streams 0 to 2 survive the
        // exec while the pipe ends opened by run are closed by it.
        dup2(null, 0);
        dup2(stdoutFd >= 0 ? stdoutFd : null, 1);
        dup2(stderrFd >= 0 ? stderrFd : null, 2);
        execvp(args[0], args.data());
        // Reached only when the exec failed; run turns 127 into -1. _exit skips static
        // destructors, so the child does not run g_atExit and stop its parent's session.
        _exit(127);
    }
    // A failed fork gives -1, which becomes 0, the value that means no child throughout.
    return child > 0 ? child : 0;
}

void stopChild(pid_t &child)
{
    // kill treats 0 and negative numbers as process groups, so only a real id may reach it. The
    // wait has no time limit and lasts until the child has ended.
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    child = 0;
}

/* A 32-bit property of the root window (window ids, cardinals), empty when absent. */
std::vector<unsigned long> rootCardinals(const char *name)
{
    std::vector<unsigned long> values;
    if (!g_input)
        return values;
    unsigned long type = 0, count = 0, after = 0;
    int format = 0;
    unsigned char *data = nullptr;
    // The length is counted in 32-bit units, so at most 1024 values are read. Xlib hands format 32
    // over as an array of unsigned long, even where long has 64 bits, hence the cast below.
    if (g_x.getProperty(g_input, g_x.rootWindow(g_input), g_x.internAtom(g_input, name, False), 0, 1024, False,
                        AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto *longs = reinterpret_cast<unsigned long *>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        g_x.free(data);
    return values;
}

/* The window manager has taken the screen once it owns WM_S0 and names its check window. */
bool managerAnnounced()
{
    g_x.sync(g_input, False);
    return g_x.selectionOwner(g_input, g_x.internAtom(g_input, "WM_S0", False)) != 0 &&
           !rootCardinals("_NET_SUPPORTING_WM_CHECK").empty();
}

/* Whether the window manager lists the window among its clients. */
bool managesProbe(unsigned long probe)
{
    for (unsigned long w : rootCardinals("_NET_CLIENT_LIST"))
        if (w == probe)
            return true;
    return false;
}

/* Waits for the condition while the window manager lives; false on the hang guard or its end. */
bool whileManagerLives(const std::function<bool()> &holds)
{
    bool ended = false;
    const bool held = eventually([&] {
        if (holds())
            return true;
        // WNOHANG gives 0 while the manager runs and its id once it has ended, which also reaps
        // it. Returning true then stops the waiting early, and ended tells this case from success.
        ended = waitpid(g_manager, nullptr, WNOHANG) == g_manager;
        return ended;
    });
    return held && !ended;
}

/* Openbox announces itself before it handles map requests, and a window mapped in between
   stays unmanaged. A window mapped before it starts is one it takes on as it starts, with the
   server grabbed: once it lists a probe mapped beforehand among its clients, it manages every
   window mapped later. */
bool startManager()
{
    const unsigned long probe = g_x.createWindow(g_input, g_x.rootWindow(g_input), 0, 0, 10, 10, 0, 0, 0);
    g_x.mapWindow(g_input, probe);
    // Xlib buffers requests: without this round trip the manager could start before the server has
    // seen the probe mapped.
    g_x.sync(g_input, False);
    g_manager = spawn({"openbox", "--sm-disable"}, -1);
    const bool managing = g_manager != 0 && whileManagerLives(managerAnnounced) &&
                          whileManagerLives([&] {
                              g_x.sync(g_input, False);
                              return managesProbe(probe);
                          });
    g_x.destroyWindow(g_input, probe);
    g_x.sync(g_input, False);
    /* One that never came to manage is stopped; one that ended was reaped already, and its
       number may be another process's by now. */
    if (!managing) {
        // waitpid gives 0 only for a child still running; for one that whileManagerLives has
        // reaped it gives -1, and no signal is sent.
        if (g_manager != 0 && waitpid(g_manager, nullptr, WNOHANG) == 0)
            stopChild(g_manager);
        g_manager = 0;
    }
    return managing;
}

// Static destruction calls stop at a normal exit, so the session ends even if the test program
// never stops it.
struct AtExit {
    ~AtExit() { stop(); }
} g_atExit;

std::string trim(const std::string &s)
{
    // Both searches fail together on an empty or blank string, so testing b is enough. For "
    // ab\n", b is 2 and e is 3, which gives a length of 2.
    size_t b = s.find_first_not_of(" \t\n");
    size_t e = s.find_last_not_of(" \t\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* The input connection to the server DISPLAY names, with XTest. */
bool openInput()
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    g_display = name;
    g_input = g_x.openDisplay(name);
    // The call needs places for these four numbers, but only its answer, whether the server has
    // XTest, is used.
    int event = 0, error = 0, major = 0, minor = 0;
    return g_input && g_x.queryExtension(g_input, &event, &error, &major, &minor);
}

} // namespace

bool start(bool windowManager)
{
    if (g_tried)
        return g_started;
    // Set before the steps that can fail, so a failed start is not repeated and later calls get
    // the same false.
    g_tried = true;
    if (!g_x.load())
        return false;
    g_server = startOwnXvfb();
    if (g_server == 0 || !openInput())
        return false;
    // This must follow openInput, because the probe window and the property reads go through
    // g_input.
    if (windowManager && !startManager())
        return false;
    g_started = true;
    return true;
}

bool attach()
{
    if (g_tried)
        return g_started;
    // Shares the mark with start, so whichever is called first decides. No process is started
    // here, and stop then has only connections to close.
    g_tried = true;
    g_started = g_x.load() && openInput();
    return g_started;
}

bool windowManagerWanted()
{
    const char *session = std::getenv("ZOV_X_SESSION");
    // An unset variable or another value means the bare server.
    return session && std::string(session) == "openbox";
}

bool startFromEnvironment() { return start(windowManagerWanted()); }

bool started() { return g_started; }

// True only for a manager started here; one already running on an attached server is not counted.
bool hasWindowManager() { return g_manager > 0; }

std::string display() { return g_display; }

bool internWindowManagerAtoms()
{
    if (!g_x.load())
        return false;
    void *connection = g_input;
    if (!connection) {
        // An X server may reset when its last client leaves and forget its atoms, so this
        // connection is left open for stop to close. Later calls use it again.
        if (!g_atoms)
            g_atoms = g_x.openDisplay(nullptr);
        connection = g_atoms;
    }
    if (!connection)
        return false;
    for (const char *name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
          "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS"})
        g_x.internAtom(connection, name, False);
    // The False above asks for names the server lacks to be created, not merely looked up.
    g_x.sync(connection, False);
    return true;
}

void stop()
{
    // Connections go first: closing one after its server has died would run into Xlib's fatal I/O
    // error. Each handle and id is cleared, so a second call, such as the one from g_atExit, does
    // nothing.
    if (g_atoms)
        g_x.closeDisplay(g_atoms);
    g_atoms = nullptr;
    if (g_input)
        g_x.closeDisplay(g_input);
    g_input = nullptr;
    stopChild(g_manager);
    if (g_server > 0)
        stopOwnXvfb(g_server);
    g_server = 0;
    g_started = false;
}

ToolResult run(const std::vector<std::string> &argv)
{
    ToolResult result;
    int out[2], err[2];
    /* Only the program may hold the pipes: a program that leaves a child behind (xclip
       serving a selection) must not keep the reader below from their ends. */
    if (argv.empty() || pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    pid_t child = spawn(argv, out[1], err[1]);
    // With its own copies of the write ends open, the reader below would never see the end of the
    // output.
    close(out[1]);
    close(err[1]);
    /* Both read as they fill, so that neither pipe blocks the program while the other waits. */
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && poll(ends, 2, -1) > 0)
        for (int i = 0; i < 2; ++i) {
            // poll skips negative descriptors, which is how a finished end drops out. A hang-up
            // alone also sets revents, and the read then returns 0.
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
                continue;
            }
            // End of file and a read error both finish this pipe; the loop ends when both are
            // finished.
            close(ends[i].fd);
            ends[i].fd = -1;
            --open;
        }
    // An end is still open here only if poll itself failed.
    for (const pollfd &end : ends)
        if (end.fd >= 0)
            close(end.fd);
    int status = 0;
    // A program that exits with 3 gives 3. One ended by a signal, or never forked, leaves the
    // status that ToolResult began with.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    return result;
}

std::string hexId(WindowId window)
{
    std::ostringstream s;
    // For example, 4194307 becomes "0x400003".
    s << "0x" << std::hex << window;
    return s.str();
}

std::string xprop(WindowId window, const std::string &property)
{
    ToolResult r = run({"xprop", "-id", hexId(window), "-notype", property});
    if (r.status != 0)
        return {};
    /* "NAME = value", "NAME: window id # 0x..." or "NAME:  not found." */
    std::string line = trim(r.out);
    if (line.find("not found") != std::string::npos || line.find("no such atom") != std::string::npos)
        return {};
    // The first " = " splits the line, so "NAME = a = b" gives "a = b". This form is tried before
    // the colon because a value may contain colons of its own.
    size_t at = line.find(" = ");
    if (at != std::string::npos)
        return trim(line.substr(at + 3));
    at = line.find(':');
    // "NAME: window id # 0x400003" gives "window id # 0x400003", so the caller has to pick out the
    // number.
    return at == std::string::npos ? std::string() : trim(line.substr(at + 1));
}

bool wmctrl(const std::vector<std::string> &args)
{
    // The arguments go to the program as they are, with no shell between, so a title with spaces
    // needs no quoting.
    std::vector<std::string> argv{"wmctrl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).status == 0;
}

std::vector<WindowId> managedWindows()
{
    std::vector<WindowId> windows;
    std::istringstream lines(run({"wmctrl", "-l"}).out);
    std::string line;
    // Only lines that begin with a window id count. "0x00400003  0 ..." is cut at its first space
    // and read in base 16, where the 0x prefix is allowed, giving 4194307. Without output the list
    // is empty.
    while (std::getline(lines, line))
        if (line.rfind("0x", 0) == 0)
            windows.push_back(std::stoul(line.substr(0, line.find(' ')), nullptr, 16));
    return windows;
}

WindowId activeWindow()
{
    std::vector<unsigned long> active = rootCardinals("_NET_ACTIVE_WINDOW");
    // 0 means no active window, and also that there is no connection or that the property is
    // absent.
    return active.empty() ? 0 : active.front();
}

bool inputAvailable() { return g_input != nullptr; }

void sync()
{
    // Returns once the server has handled what was sent. The events this causes may still be on
    // their way to the program under test, so callers must wait for the effect.
    if (g_input)
        g_x.sync(g_input, False);
}

void moveTo(int x, int y)
{
    if (!g_input)
        return;
    // Screen -1 means the one the pointer is on; x and y are absolute positions in its root
    // window.
    g_x.fakeMotion(g_input, -1, x, y, CurrentTime);
    sync();
}

void button(int number, bool down)
{
    if (!g_input)
        return;
    g_x.fakeButton(g_input, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    sync();
}

void buttons(int number, const std::vector<bool> &downs)
{
    if (!g_input)
        return;
    // The whole row is sent before one round trip, so the events follow each other closely: true,
    // false, true, false makes a double click.
    for (bool down : downs)
        g_x.fakeButton(g_input, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    sync();
}

void click(int number)
{
    button(number, true);
    button(number, false);
}

void key(const std::string &keysym, bool down)
{
    if (!g_input)
        return;
    // The code names a physical key and no modifiers: "A" and "a" usually share one, so Shift has
    // to be pressed separately, as in stroke("shift+a"). A name the keyboard does not have gives
    // 0, and nothing is sent.
    unsigned code = g_x.keysymToKeycode(g_input, g_x.stringToKeysym(keysym.c_str()));
    if (code == 0)
        return;
    g_x.fakeKey(g_input, code, down ? True : False, CurrentTime);
    sync();
}

void stroke(const std::string &combination)
{
    std::vector<std::string> keys;
    std::istringstream parts(combination);
    std::string part;
    // "+" only separates, so the plus key has to be written by its keysym name, "plus". Parts
    // other than the four short names go to key unchanged.
    while (std::getline(parts, part, '+')) {
        if (part == "ctrl")
            part = "Control_L";
        else if (part == "shift")
            part = "Shift_L";
        else if (part == "alt")
            part = "Alt_L";
        else if (part == "super")
            part = "Super_L";
        keys.push_back(part);
    }
    for (const std::string &k : keys)
        key(k, true);
    // Released in reverse, so the modifiers are still down when the last key goes up:
    // "ctrl+shift+t" releases t, Shift_L, Control_L.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        key(*k, false);
}

bool setAutoRepeat(bool on, unsigned delayMs, unsigned intervalMs)
{
    if (!g_input)
        return false;
    // The setting belongs to the server, not to this connection, so it holds for the other clients
    // too. Switching off ignores both times.
    if (!on) {
        g_x.autoRepeatOff(g_input);
        sync();
        return true;
    }
    g_x.autoRepeatOn(g_input);
    const unsigned coreKeyboard = 0x100; /* XkbUseCoreKbd */
    bool set = g_x.setRepeatRate(g_input, coreKeyboard, delayMs, intervalMs) != 0;
    sync();
    return set;
}

std::vector<unsigned> screenPixels(int x, int y, int width, int height)
{
    std::vector<unsigned> pixels;
    if (!g_input || width <= 0 || height <= 0)
        return pixels;
    g_x.sync(g_input, False);
    // The rectangle must lie within the screen; otherwise the server answers with an X error,
    // which Xlib's default handler makes fatal.
    XImage *image = g_x.getImage(g_input, g_x.rootWindow(g_input), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    // Pixels are stored row by row: at width 10, column 3 of row 2 is element 23. The mask keeps
    // the low 24 bits, so unused high bits cannot spoil a comparison.
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The image's own accessors: Xlib's pixel macros call them, and nothing more is loaded.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(static_cast<unsigned>(image->f.get_pixel(image, column, row)) & 0xffffffu);
    // Frees the pixel data together with the image.
    image->f.destroy_image(image);
    return pixels;
}

bool windowArea(WindowId window, int &x, int &y, int &width, int &height)
{
    if (!g_input)
        return false;
    XWindowAttributes attributes{};
    unsigned long child = 0;
    /* A window gone since it was listed answers through the status, and an X error that
       Xlib's default handler makes fatal: a caller that asks of another program's windows
       links tests/xerrors.cpp. */
    if (g_x.windowAttributes(g_input, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;
    // A window manager may put the window inside a frame, and its own x and y are then relative to
    // that frame; translating its corner gives the place on the screen.
    if (!g_x.translate(g_input, window, g_x.rootWindow(g_input), 0, 0, &x, &y, &child))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

WindowId keyboardWindow()
{
    if (!g_input)
        return 0;
    unsigned long focus = 0;
    int revert = 0;
    g_x.inputFocus(g_input, &focus, &revert);
    constexpr unsigned long pointerRoot = 1;
    // With this special value, keys go to the window under the pointer, so the root's child there
    // is the answer, or 0 over the bare root. Other values, 0 for no focus included, are returned
    // as they are.
    if (focus != pointerRoot)
        return focus;
    unsigned long root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    g_x.queryPointer(g_input, g_x.rootWindow(g_input), &root, &child, &x, &y, &wx, &wy, &mask);
    return child;
}

namespace {

/* A grab of our own succeeds unless another client holds one (or holds it frozen); it is let
   go at once. The server's answer: success, already grabbed, frozen, ... */
constexpr int grabModeAsync = 1, alreadyGrabbed = 1, grabSuccess = 0;

int tryPointerGrab()
{
    // Asynchronous modes keep the probe from freezing input, and the empty event mask asks for no
    // pointer events.
    const int answer = g_x.grabPointer(g_input, g_x.rootWindow(g_input), 0, 0, grabModeAsync, grabModeAsync, 0, 0, 0);
    if (answer == grabSuccess)
        g_x.ungrabPointer(g_input, 0);
    // Makes sure the release has reached the server; left in Xlib's buffer, it would keep the
    // pointer grabbed by this probe.
    g_x.sync(g_input, 0);
    return answer;
}

} // namespace

std::string grabbedElsewhere()
{
    if (!g_input)
        return "";
    std::string held;
    const int keys = g_x.grabKeyboard(g_input, g_x.rootWindow(g_input), 0, grabModeAsync, grabModeAsync, 0);
    if (keys == grabSuccess)
        g_x.ungrabKeyboard(g_input, 0);
    else if (keys == alreadyGrabbed)
        held = "the keyboard";
    // Only "already grabbed" counts as held here; a frozen device is not reported. The sync in
    // this probe also sends the keyboard release above. With both held the text is "the keyboard
    // and the pointer".
    if (tryPointerGrab() == alreadyGrabbed)
        held += held.empty() ? "the pointer" : " and the pointer";
    return held;
}

// Stricter than grabbedElsewhere: a frozen pointer is not free either. Without a connection the
// answer is true, so a wait on it ends at once.
bool pointerFree() { return !g_input || tryPointerGrab() == grabSuccess; }

bool pointer(int &x, int &y)
{
    if (!g_input)
        return false;
    unsigned long root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    // Also false when the pointer is on another screen than this root window.
    return g_x.queryPointer(g_input, g_x.rootWindow(g_input), &root, &child, &x, &y, &wx, &wy, &mask) != 0;
}

} // namespace zovtest::xsession
