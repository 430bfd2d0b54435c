/* The real program as a person meets it: `Zov` started from a folder laid out as an
   installation, on an Xvfb of this program's own (1600 x 1200), with a patcher of a 1,000-box
   chain of object boxes and cords in a 1200 x 900 window, driven through XTest.

   "Painted" is decided by the X server's damage reports on the program's windows: after an
   input, the window is painted at the last damage before a quiet spell (no damage for a while,
   longer than any gap inside one paint). The quiet spell only ends the wait; the figure is
   the time from the input to that last damage. Each figure is the median of its runs, beside
   the CPU time the program used over the same span (its threads' scheduler counts).

   - start to painted: spawn to the last damage of the patcher window
   - what an expose costs: a window of this program covering the patcher window is taken away,
     and the program paints what it uncovers (locked and unlocked)
   - one full repaint: Ctrl+E locks or unlocks the view, which repaints all of it
   - one wheel notch: a wheel step down over the canvas to the scrolled picture
   - resident memory: with the 1,000 boxes in a window, with an empty patcher in a window, and
     with the 1,000 boxes headless
   - a drag of 100 selected boxes: a rubber band selects 10 x 10 boxes, then each step of a
     drag of one of them, motion to painted
   - the Object Explorer opened: Ctrl+Shift+B over an empty patcher making and showing the
     floating Explorer (its first opening in each run), the key press to the last damage of its
     window (the aim: under 150 ms). The window is watched from when it is first seen mapped:
     a paint before that would be missed, so the figure is the end of its painting
   - the documentation window opened: Help > Documentation chosen from the console's bar, its
     first opening in each run, over the local page the program ships in its support folder (a
     fixture page here). The figure is the click on the item to the window's last damage, with
     the marks on the way: the web host process seen started (the program starts it on the
     first page it shows) and its engine's web process, the window seen with its title, its first damage, and the page's
     link seen on the screen (the page's first paint); then the window closed with Ctrl+W and
     opened again the same way, whether the web host still ran, and its click to painted.
     Beside it, the nearest peer: WebKitGTK in a plain window (the web benchmark's peer
     program) started cold on the same page, the spawn to its last damage */
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "processfigures.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zovtest::journeys::Program;
using zovbench::cpuMilliseconds;
using zovbench::residentMiB;

constexpr int kBoxes = 1000;
constexpr int kColumns = 20;
constexpr int kLeft = 30, kTop = 60;        /* the first box, canvas units */
constexpr int kPitchX = 58, kPitchY = 40;   /* box to box */
constexpr int kBoxWidth = 50, kBoxHeight = 22;
constexpr int kWindowWidth = 1200, kWindowHeight = 900;
constexpr auto kHangGuard = std::chrono::seconds(30);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

/* Each run's wall and CPU milliseconds, reported as their medians. */
struct Figures {
    std::vector<double> wall, cpu;

    void add(std::pair<double, double> run)
    {
        if (run.first >= 0) {
            wall.push_back(run.first);
            cpu.push_back(run.second);
        }
    }

    void report(benchmark::State &state, const std::string &name) const
    {
        state.counters[name + "_ms"] = median(wall);
        state.counters[name + "_cpu_ms"] = median(cpu);
        state.counters[name + "_runs"] = static_cast<double>(wall.size());
    }
};

/* One box of the patcher file. */
std::string boxJson(int id, const char *text, double x, double y, int inlets, int outlets)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "{\"box\":{\"zovclass\":\"newobj\",\"text\":\"%s\",\"patching_rect\":[%g,%g,%d,%d],"
                  "\"id\":\"obj-%d\",\"numinlets\":%d,\"numoutlets\":%d%s}}",
                  text, x, y, kBoxWidth, kBoxHeight, id, inlets, outlets, outlets ? ",\"outlettype\":[\"\"]" : "");
    return buffer;
}

std::string cordJson(int from, int to)
{
    return "{\"patchline\":{\"source\":[\"obj-" + std::to_string(from) + "\",0],\"destination\":[\"obj-" +
           std::to_string(to) + "\",0]}}";
}

/* [loadbang] into a chain of kBoxes [+ 1] into [print done]: headless, "done: <n>" says the
   whole chain was loaded and ran (its number does not matter). With boxes 0, an empty patcher of the same window. */
void writePatcher(const fs::path &file, int boxes, bool locked)
{
    std::string b, l;
    if (boxes > 0) {
        b = boxJson(0, "loadbang", kLeft, kTop - kPitchY + 10, 1, 1);
        for (int i = 1; i <= boxes; ++i) {
            int column = (i - 1) % kColumns, row = (i - 1) / kColumns;
            b += "," + boxJson(i, "+ 1", kLeft + column * kPitchX, kTop + row * kPitchY, 2, 1);
            l += (i > 1 ? "," : "") + cordJson(i - 1, i);
        }
        int last = boxes + 1;
        b += "," + boxJson(last, "print done", kLeft, kTop + (boxes / kColumns + 1) * kPitchY, 1, 0);
        l += "," + cordJson(boxes, last);
    }
    std::ofstream out(file);
    out << "{\"patcher\":{\"fileversion\":1,\"rect\":[40,40," << kWindowWidth << "," << kWindowHeight
        << "],\"bglocked\":0,\"openinpresentation\":0,\"default_fontsize\":12.0,\"default_fontface\":0,"
        << "\"default_fontname\":\"Arial\",\"gridonopen\":1,\"gridsize\":[15.0,15.0],\"gridsnaponopen\":0,"
        << "\"objectsnaponopen\":0,\"locked\":" << (locked ? 1 : 0) << ",\"boxes\":[" << b << "],\"lines\":[" << l
        << "],\"dependency_cache\":[]}}";
}

/* Waits until the program's output holds the text; false on the hang guard. */
bool waitForOutput(Program &program, const char *text)
{
    for (auto until = Clock::now() + kHangGuard; Clock::now() < until;) {
        if (program.output().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/* Damage on every top-level window of the program, as it is made. */
class Damages {
public:
    explicit Damages(Display *display) : display_(display)
    {
        int error = 0;
        XDamageQueryExtension(display_, &damageEvent_, &error);
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }

    /* Any window's damage, for lastDamageBeforeQuiet. */
    static constexpr Window kAnyWindow = ~Window{0};

    /* Reads the server's events until the window has had damage and then none has come to
       any window for `quiet` ms: the time of the window's last damage since the call (or,
       with none since, since the last settle). With window 0, returns at the first quiet
       spell, damage or not; with kAnyWindow, after any window's damage. */
    std::optional<Clock::time_point> lastDamageBeforeQuiet(Window window, int quiet)
    {
        std::optional<Clock::time_point> last;
        if (auto seen = last_.find(window); seen != last_.end())
            last = seen->second;
        Clock::time_point lastAny = Clock::now();
        const auto guard = lastAny + kHangGuard;
        for (;;) {
            if (auto damaged = pump()) {
                lastAny = *damaged;
                if (window == 0 || window == kAnyWindow)
                    last = *damaged;
                else if (auto seen = last_.find(window); seen != last_.end())
                    last = seen->second;
            }
            const auto now = Clock::now();
            if (now - lastAny >= std::chrono::milliseconds(quiet) && (last || window == 0))
                return last;
            if (now > guard)
                return std::nullopt;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 1);
        }
    }

    /* Drops the events so far: what follows belongs to the next input. */
    void settle(int quiet)
    {
        lastDamageBeforeQuiet(0, quiet);
        first_.clear();
        last_.clear();
    }

    /* Reads the events the server has sent, each window's damage timed as it is read: the
       time of the last damage read, if any. */
    std::optional<Clock::time_point> pump()
    {
        std::optional<Clock::time_point> damaged;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            const auto now = Clock::now();
            if (event.type == CreateNotify) {
                watch(event.xcreatewindow.window);
            } else if (event.type == DestroyNotify) {
                /* The server frees the damage with its window; the next program may be
                   given the same window ids. */
                damages_.erase(event.xdestroywindow.window);
                first_.erase(event.xdestroywindow.window);
                last_.erase(event.xdestroywindow.window);
            } else if (event.type == damageEvent_ + XDamageNotify) {
                auto *damage = reinterpret_cast<XDamageNotifyEvent *>(&event);
                XDamageSubtract(display_, damage->damage, None, None);
                first_.emplace(damage->drawable, now);
                last_[damage->drawable] = now;
                damaged = now;
            }
        }
        return damaged;
    }

    /* The window's first damage since the last settle. */
    std::optional<Clock::time_point> firstDamage(Window window) const
    {
        auto seen = first_.find(window);
        return seen == first_.end() ? std::nullopt : std::optional(seen->second);
    }

    void watch(Window window)
    {
        if (damages_.count(window))
            return;
        damages_[window] = XDamageCreate(display_, window, XDamageReportNonEmpty);
    }

private:
    Display *display_;
    int damageEvent_ = 0;
    std::map<Window, Damage> damages_;
    std::map<Window, Clock::time_point> first_, last_; /* since the last settle */
};

std::string titleOf(Display *display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return title;
}

/* The shown top-level window whose title starts with the patcher's name. */
Window findWindow(Display *display, const std::string &name)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                titleOf(display, children[i]).rfind(name, 0) == 0)
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

/* The process's child of that name (its command cut to 15 characters), from its threads'
   lists of children; 0 when it has none. */
pid_t childNamed(pid_t parent, const std::string &name)
{
    std::error_code error;
    for (const auto &task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string command;
            if (std::getline(comm, command) && command == name)
                return child;
        }
    }
    return 0;
}

Area areaOf(Display *display, Window window)
{
    XWindowAttributes a;
    Area area;
    Window child;
    if (XGetWindowAttributes(display, window, &a)) {
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &area.x, &area.y, &child);
        area.width = a.width;
        area.height = a.height;
    }
    return area;
}

/* The screen's y of canvas y 0: down the right part of the fourth column's first box (right of
   its text, where no box is above it), the canvas's light background starts below the menu bar
   and the box's dark frame is the first dark pixel after it (the grid and the cords are
   lighter). */
int canvasTop(Display *display, const Area &area)
{
    const int x = area.x + kLeft + 3 * kPitchX + kBoxWidth - 8;
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, area.y, 1, area.height, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    bool canvas = false;
    int top = -1;
    for (int y = 0; y < area.height && top < 0; ++y) {
        unsigned long p = XGetPixel(image, 0, y);
        int brightness = static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
        if (brightness > 200)
            canvas = true;
        else if (canvas && brightness < 130)
            top = area.y + y - kTop;
    }
    XDestroyImage(image);
    return top;
}

void moveTo(Display *display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
}

void button(Display *display, unsigned which, bool down)
{
    XTestFakeButtonEvent(display, which, down ? True : False, CurrentTime);
    XFlush(display);
}

/* One run of the program on the server: its folder, its files, the damage watcher. */
struct Session {
    Display *display = nullptr;
    fs::path folder;
    fs::path chain, chainLocked, empty;
    std::optional<Damages> damages;

    Session()
    {
        display = XOpenDisplay(nullptr);
        folder = fs::temp_directory_path() / ("zov-realprogram-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        chain = folder / "chain.zovpat";
        chainLocked = folder / "chainlocked.zovpat";
        empty = folder / "empty.zovpat";
        writePatcher(chain, kBoxes, false);
        writePatcher(chainLocked, kBoxes, true);
        writePatcher(empty, 0, false);
        damages.emplace(display);
    }
    ~Session()
    {
        damages.reset();
        if (display)
            XCloseDisplay(display);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    /* Starts the program with the file; the patcher window once painted, with the time from the
       spawn to its last damage (0 on the hang guard). */
    Window open(Program &program, const fs::path &file, double *startToPainted = nullptr, double *cpu = nullptr)
    {
        damages->settle(50);
        const auto begun = Clock::now();
        if (!program.start({file.string()}))
            return 0;
        Window window = 0;
        for (auto until = Clock::now() + kHangGuard; !window && Clock::now() < until;) {
            window = findWindow(display, file.stem().string());
            if (!window)
                damages->settle(5);
        }
        if (!window)
            return 0;
        damages->watch(window);
        auto last = damages->lastDamageBeforeQuiet(window, 1000);
        if (!last)
            return 0;
        if (startToPainted)
            *startToPainted = msSince(begun, *last);
        if (cpu)
            *cpu = cpuMilliseconds(program.processId());
        /* The console comes up over part of it: brought to the front, as a click would. */
        XRaiseWindow(display, window);
        XSync(display, False);
        damages->settle(300);
        return window;
    }

    /* Time from the input to the window's last damage, and the program's CPU over it. */
    std::pair<double, double> timed(Program &program, Window window, int quiet, const std::function<void()> &input)
    {
        damages->settle(quiet);
        const double cpuBefore = cpuMilliseconds(program.processId());
        const auto begun = Clock::now();
        input();
        auto last = damages->lastDamageBeforeQuiet(window, quiet);
        const double cpu = cpuMilliseconds(program.processId()) - cpuBefore;
        return {last ? msSince(begun, *last) : -1, cpu};
    }

    /* A click in the gap between the first two columns and rows, which holds no box, and the
       X focus: the keyboard goes to the window. */
    void focus(Window window)
    {
        Area area = areaOf(display, window);
        const int top = canvasTop(display, area);
        moveTo(display, area.x + kLeft + kBoxWidth + (kPitchX - kBoxWidth) / 2, top + kTop + kBoxHeight + 9);
        button(display, 1, true);
        button(display, 1, false);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        damages->settle(300);
    }

    /* Ctrl+Shift+B in the focused window, then the Explorer's window painted: the time from the
       key press to its last damage, and the program's CPU over it (-1 on the hang guard). */
    std::pair<double, double> openExplorer(Program &program)
    {
        damages->settle(300);
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L), shift = XKeysymToKeycode(display, XK_Shift_L),
                      b = XKeysymToKeycode(display, XK_b);
        const double cpuBefore = cpuMilliseconds(program.processId());
        const auto begun = Clock::now();
        for (KeyCode k : {control, shift, b})
            XTestFakeKeyEvent(display, k, True, CurrentTime);
        for (KeyCode k : {b, shift, control})
            XTestFakeKeyEvent(display, k, False, CurrentTime);
        XFlush(display);
        Window explorer = 0;
        for (auto until = Clock::now() + kHangGuard; !explorer && Clock::now() < until;)
            if (!(explorer = findWindow(display, "Object Explorer")))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!explorer)
            return {-1, 0};
        damages->watch(explorer);
        auto last = damages->lastDamageBeforeQuiet(explorer, 300);
        const double cpu = cpuMilliseconds(program.processId()) - cpuBefore;
        return {last ? msSince(begun, *last) : -1, cpu};
    }

    /* The documentation window's first opening: the marks, ms from the click on Help >
       Documentation; a mark not seen stays -1. */
    struct DocumentationMarks {
        double hostStarted = -1, webProcess = -1, titled = -1, firstDamage = -1, pageShown = -1, painted = -1,
               cpu = 0;
        bool hostBefore = false; /* the web host was running before the click */
        Window window = 0;
    };

    /* Ctrl+W in the documentation window; false when it stayed. */
    bool closeDocumentation(Window docs)
    {
        namespace j = zovtest::journeys;
        const std::optional<j::Rect> area = j::areaOf(docs);
        if (!area || !j::focusWindowAt(docs, area->centreX(), area->y + 10))
            return false;
        j::press("ctrl+w");
        return j::waitForNoWindow(titleOf(display, docs));
    }

    /* Help > Documentation from the console's bar, as the journeys choose it, and the marks of
       the window's opening; painted stays -1 when a step did not arrive. */
    DocumentationMarks openDocumentation(Program &program)
    {
        namespace j = zovtest::journeys;
        constexpr size_t kHelpMenu = 6; /* File, Edit, Arrange, Options, Window, Browse, Help */
        DocumentationMarks marks;
        const Window console = j::waitForWindow("Zov Console");
        const std::optional<j::Rect> area = console ? j::settledAreaOf(console) : std::nullopt;
        j::MenuBar bar;
        if (!area || !j::focusWindowAt(console, area->centreX(), area->centreY()) || !bar.find(console))
            return marks;
        const std::vector<Window> before = j::shownWindows();
        const std::vector<j::Rect> items = bar.openAndListItems(kHelpMenu);
        std::optional<j::Rect> menu;
        for (Window w : j::newWindows(before))
            if (std::optional<j::Rect> a = j::areaOf(w); a && items.size() == 2u && a->height >= items[1].bottom())
                menu = a;
        if (!menu) {
            bar.dismiss();
            return marks;
        }
        moveTo(display, menu->x + items[1].centreX(), menu->y + items[1].centreY());
        damages->settle(300);
        pid_t host = childNamed(program.processId(), "zov-webhost");
        marks.hostBefore = host != 0;
        const double cpuBefore = cpuMilliseconds(program.processId());
        const auto begun = Clock::now();
        button(display, 1, true);
        button(display, 1, false);
        /* Until the page's link is on the screen: the web host started with its page's web
           process (a web process left from an earlier page counts at once), the window shown. */
        Window docs = 0;
        for (auto until = Clock::now() + kHangGuard; marks.pageShown < 0 && Clock::now() < until;) {
            damages->pump();
            const double now = msSince(begun, Clock::now());
            if (!host && (host = childNamed(program.processId(), "zov-webhost")))
                marks.hostStarted = now;
            if (host && marks.webProcess < 0 && childNamed(host, "WebKitWebProces"))
                marks.webProcess = now;
            if (!docs && (docs = findWindow(display, "Documentation"))) {
                marks.titled = now;
                marks.window = docs;
                damages->watch(docs);
            }
            if (docs && showsPageLink(docs))
                marks.pageShown = now;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (marks.pageShown < 0)
            return marks;
        auto last = damages->lastDamageBeforeQuiet(docs, 500);
        marks.cpu = cpuMilliseconds(program.processId()) - cpuBefore;
        if (auto first = damages->firstDamage(docs))
            marks.firstDamage = msSince(begun, *first);
        if (last)
            marks.painted = msSince(begun, *last);
        return marks;
    }

    /* Whether the fixture page's link, a block of its own blue across the page's top left,
       shows down the window's left part. */
    bool showsPageLink(Window window)
    {
        const Area area = areaOf(display, window);
        const int height = std::min(area.height, 200);
        if (height <= 0)
            return false;
        XImage *image = XGetImage(display, DefaultRootWindow(display), area.x + 20, area.y, 1, height, AllPlanes, ZPixmap);
        if (!image)
            return false;
        int blue = 0;
        for (int y = 0; y < height; ++y)
            blue += (XGetPixel(image, 0, y) & 0xffffff) == 0x3060c0;
        XDestroyImage(image);
        return blue >= 40;
    }

    /* The web benchmark's peer started on the page, alone on the server: the spawn to its
       window's last damage (-1 on the hang guard). Told to load the page once, it ends after
       its first draw of the committed page, so its last damage is that first paint. */
    double peerPainted(const fs::path &page)
    {
        damages->settle(300);
        const std::string uri = "file://" + page.string();
        const auto begun = Clock::now();
        const pid_t peer = fork();
        if (peer == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(ZOV_BENCH_WEBPEER, ZOV_BENCH_WEBPEER, uri.c_str(), "1", static_cast<char *>(nullptr));
            _exit(127);
        }
        if (peer < 0)
            return -1;
        auto last = damages->lastDamageBeforeQuiet(Damages::kAnyWindow, 500);
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
        return last ? msSince(begun, *last) : -1;
    }

    /* A window of this program over the area, shown and painted, then taken away. */
    std::pair<double, double> uncover(Program &program, Window window)
    {
        Area area = areaOf(display, window);
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        Window cover = XCreateWindow(display, DefaultRootWindow(display), area.x, area.y, area.width, area.height, 0,
                                     CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                     &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        auto figures = timed(program, window, 300, [&] {
            XUnmapWindow(display, cover);
            XFlush(display);
        });
        XDestroyWindow(display, cover);
        XSync(display, False);
        return figures;
    }
};

Session *g_session = nullptr;

void BM_StartToPainted(benchmark::State &state)
{
    Figures start;
    for (auto _ : state) {
        for (int run = 0; run < 15; ++run) {
            Program program;
            double ms = -1, used = 0;
            g_session->open(program, g_session->chain, &ms, &used);
            start.add({ms, used});
        }
    }
    start.report(state, "painted");
}
BENCHMARK(BM_StartToPainted)->Iterations(1)->Unit(benchmark::kMillisecond);

/* The program paints what a window of this program uncovers: the toolkit's expose path. */
void BM_ExposeRepaint(benchmark::State &state)
{
    const bool locked = state.range(0) != 0;
    Figures expose;
    for (auto _ : state) {
        Program program;
        Window window = g_session->open(program, locked ? g_session->chainLocked : g_session->chain);
        for (int run = 0; window && run < 15; ++run)
            expose.add(g_session->uncover(program, window));
    }
    expose.report(state, locked ? "locked" : "unlocked");
}
BENCHMARK(BM_ExposeRepaint)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

/* Ctrl+E locks and unlocks the view: every box, cord and the background change, so the whole
   view is painted afresh. Each direction is timed, key press to painted. */
void BM_FullRepaint(benchmark::State &state)
{
    Display *display = g_session->display;
    Figures toLocked, toUnlocked;
    for (auto _ : state) {
        Program program;
        Window window = g_session->open(program, g_session->chain);
        if (!window)
            continue;
        g_session->focus(window);
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L), e = XKeysymToKeycode(display, XK_e);
        for (int run = 0; run < 30; ++run) {
            (run % 2 == 0 ? toLocked : toUnlocked).add(g_session->timed(program, window, 300, [&] {
                XTestFakeKeyEvent(display, control, True, CurrentTime);
                XTestFakeKeyEvent(display, e, True, CurrentTime);
                XTestFakeKeyEvent(display, e, False, CurrentTime);
                XTestFakeKeyEvent(display, control, False, CurrentTime);
                XFlush(display);
            }));
        }
    }
    toLocked.report(state, "locked");
    toUnlocked.report(state, "unlocked");
}
BENCHMARK(BM_FullRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

/* The floating Explorer's first opening over an empty patcher, once a run. */
void BM_ExplorerToPainted(benchmark::State &state)
{
    Figures opened;
    for (auto _ : state) {
        for (int run = 0; run < 10; ++run) {
            Program program;
            Window window = g_session->open(program, g_session->empty);
            if (!window)
                continue;
            g_session->focus(window);
            opened.add(g_session->openExplorer(program));
        }
    }
    opened.report(state, "painted");
}
BENCHMARK(BM_ExplorerToPainted)->Iterations(1)->Unit(benchmark::kMillisecond);

/* The documentation window's first opening in a program just started, on the fixture's local
   page, each mark's median, then its second opening once closed by hand; beside it, the plain
   WebKitGTK window started on the same page. */
void BM_DocumentationToPainted(benchmark::State &state)
{
    Figures painted, reopened;
    std::vector<double> host, webProcess, titled, first, shown, peer, reopenedWebProcess;
    int hostBefore = 0, hostRunning = 0;
    const fs::path page = fs::path(ZOV_BENCH_DOCS) / "unibrowser/docs/index.html";
    for (auto _ : state) {
        for (int run = 0; run < 10; ++run) {
            Program program;
            fs::copy(ZOV_BENCH_DOCS, program.folder() / "program/docs", fs::copy_options::recursive);
            if (!program.start())
                continue;
            const Session::DocumentationMarks marks = g_session->openDocumentation(program);
            if (marks.painted < 0)
                continue;
            painted.add({marks.painted, marks.cpu});
            for (auto [mark, into] : {std::pair{marks.hostStarted, &host}, std::pair{marks.webProcess, &webProcess},
                                      std::pair{marks.titled, &titled}, std::pair{marks.firstDamage, &first},
                                      std::pair{marks.pageShown, &shown}})
                if (mark >= 0)
                    into->push_back(mark);
            hostBefore += marks.hostBefore;
            /* Closed and opened again: the web host may be running by now. */
            if (g_session->closeDocumentation(marks.window)) {
                const Session::DocumentationMarks again = g_session->openDocumentation(program);
                if (again.painted >= 0) {
                    reopened.add({again.painted, again.cpu});
                    hostRunning += again.hostBefore;
                    if (again.webProcess >= 0)
                        reopenedWebProcess.push_back(again.webProcess);
                }
            }
            /* Quitting would leave the window to reopen at the next start of this folder. */
            kill(program.processId(), SIGKILL);
        }
        for (int run = 0; run < 10; ++run)
            if (double ms = g_session->peerPainted(page); ms >= 0)
                peer.push_back(ms);
    }
    painted.report(state, "painted");
    reopened.report(state, "reopened");
    state.counters["reopened_host_running_runs"] = hostRunning;
    state.counters["reopened_web_process_ms"] = median(reopenedWebProcess);
    state.counters["host_started_ms"] = median(host);
    state.counters["host_started_runs"] = static_cast<double>(host.size());
    state.counters["host_before_runs"] = hostBefore;
    state.counters["web_process_ms"] = median(webProcess);
    state.counters["titled_ms"] = median(titled);
    state.counters["first_damage_ms"] = median(first);
    state.counters["page_shown_ms"] = median(shown);
    state.counters["peer_painted_ms"] = median(peer);
    state.counters["peer_runs"] = static_cast<double>(peer.size());
}
BENCHMARK(BM_DocumentationToPainted)->Iterations(1)->Unit(benchmark::kMillisecond);

/* Wheel notches down over the middle of the canvas (the patcher is twice the window's height). */
void BM_WheelNotch(benchmark::State &state)
{
    Figures notch;
    for (auto _ : state) {
        Program program;
        Window window = g_session->open(program, g_session->chainLocked);
        Area area = areaOf(g_session->display, window);
        moveTo(g_session->display, area.x + area.width / 2, area.y + area.height / 2);
        for (int run = 0; window && run < 15; ++run) {
            notch.add(g_session->timed(program, window, 150, [&] {
                button(g_session->display, 5, true);
                button(g_session->display, 5, false);
            }));
        }
    }
    notch.report(state, "painted");
}
BENCHMARK(BM_WheelNotch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResidentMemory(benchmark::State &state)
{
    std::vector<double> chain, empty, headless;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            {
                Program program;
                if (g_session->open(program, g_session->chain))
                    chain.push_back(residentMiB(program.processId()));
            }
            {
                Program program;
                if (g_session->open(program, g_session->empty))
                    empty.push_back(residentMiB(program.processId()));
            }
            {
                Program program;
                if (program.start({g_session->chain.string()}, true) && waitForOutput(program, "done: "))
                    headless.push_back(residentMiB(program.processId()));
            }
        }
    }
    state.counters["window_1000_MiB"] = median(chain);
    state.counters["window_empty_MiB"] = median(empty);
    state.counters["headless_1000_MiB"] = median(headless);
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

/* A rubber band over 10 x 10 boxes of an unlocked patcher, then a drag of one of them in steps
   of 4 pixels: each step's motion to painted. */
void BM_DragHundredBoxes(benchmark::State &state)
{
    Display *display = g_session->display;
    Figures drag;
    for (auto _ : state) {
        Program program;
        Window window = g_session->open(program, g_session->chain);
        if (!window)
            continue;
        Area area = areaOf(display, window);
        const int top = canvasTop(display, area);
        if (top < 0)
            continue;
        const int left = area.x;
        auto screen = [&](int cx, int cy) { return std::pair{left + cx, top + cy}; };
        auto [x0, y0] = screen(kLeft - 12, kTop - 8);
        auto [x1, y1] = screen(kLeft + 9 * kPitchX + kBoxWidth / 2, kTop + 9 * kPitchY + kBoxHeight / 2);
        moveTo(display, x0, y0);
        button(display, 1, true);
        for (int i = 1; i <= 10; ++i)
            moveTo(display, x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10);
        button(display, 1, false);
        g_session->damages->settle(300);
        auto [bx, by] = screen(kLeft + 4 * kPitchX + kBoxWidth / 2, kTop + 4 * kPitchY + kBoxHeight / 2);
        moveTo(display, bx, by);
        button(display, 1, true);
        for (int step = 1; step <= 15; ++step)
            drag.add(g_session->timed(program, window, 150, [&] { moveTo(display, bx + 4 * step, by + 2 * step); }));
        button(display, 1, false);
        /* Quitting would ask whether to save the moved boxes. */
        kill(program.processId(), SIGKILL);
    }
    drag.report(state, "step");
}
BENCHMARK(BM_DragHundredBoxes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    pid_t server = zovtest::startOwnXvfb("1600x1200x24");
    if (server == 0) {
        std::fputs("realprogram: no Xvfb\n", stderr);
        return 1;
    }
    int result = 0;
    /* The journeys' menu walker reaches the server through the session's own connection. */
    if (!zovtest::xsession::attach()) {
        std::fputs("realprogram: the journeys' session cannot reach the Xvfb\n", stderr);
        zovtest::stopOwnXvfb(server);
        return 1;
    }
    {
        Session session;
        g_session = &session;
        if (!session.display) {
            std::fputs("realprogram: cannot open the display\n", stderr);
            result = 1;
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        g_session = nullptr;
    }
    zovtest::xsession::stop();
    zovtest::stopOwnXvfb(server);
    return result;
}
