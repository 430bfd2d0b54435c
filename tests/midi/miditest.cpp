/*
 * Gives MIDI tests a registry with one fake driver, whose handlers write most of what they are
 * asked to do into a shared log instead of touching hardware. A global environment points the home
 * folder at a temporary directory and starts the libraries; the first test's SetUp then builds the
 * registry and driver, which stay for the whole process. Tests make ports on that driver, push
 * bytes in through the scheduler, and read the results from the log or from preference files.
 */
#include "midi/miditest.h"

#include "midi/fakesequencer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "files/pathnames.h"
#include "app/zovobject.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "midi/midistartup.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "time/scheduler.h"

namespace zovtest {

namespace {

std::mutex g_driverLogLock;
FakeDriverLog g_driverLog; /* guarded by g_driverLogLock */
bool g_allowDeletion = true;
// Also serves as the mark of ownership: removeAllPorts picks out the ports whose p_driver is this
// object.
t_object *g_driver = nullptr;

void record(const std::string &call)
{
    std::lock_guard<std::mutex> hold(g_driverLogLock);
    g_driverLog.calls.push_back(call);
}

// The log keeps the port's pointer, not a copy, so an entry's port may be followed only while that
// port exists.
void fakeOutput(t_object *, t_midiport *port, long count, unsigned char b0, unsigned char b1, unsigned char b2)
{
    std::lock_guard<std::mutex> hold(g_driverLogLock);
    g_driverLog.sent.push_back({port, count, b0, b1, b2});
}

void fakeInfo(t_mididriver *x)
{
    x->d_accept = 1;
    x->d_output = &fakeOutput;
}

void fakeSetup(t_mididriver *, t_sysmidi *) { record("setup"); }
void fakeOpenPorts(t_mididriver *) { record("openports"); }
void fakeStop(t_mididriver *) { record("stop"); }
void fakeSetupDialog(t_mididriver *) { record("setupdialog"); }

// Logs text such as "portenable Synth 1->0". The new state is read from the port, so p_enabled
// must already be changed when this message arrives.
void fakePortEnable(t_mididriver *, t_midiport *port, t_ptr_int previous)
{
    record("portenable " + std::string(port->p_name->s_name) + " " + std::to_string(previous) + "->" +
           std::to_string(port->p_enabled));
}

// Without a leading symbol there is no name, so neither a port nor a log entry is made. The count
// is tested first, so an empty argument list is never read.
void createPort(t_mididriver *x, long isinput, long argc, t_atom *argv)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    sysmidi_createport(sysmidi_uniqueid(), 0, atom_getsym(argv), &x->d_ob, isinput,
                       SYSMIDI_ENABLED | SYSMIDI_CREATED | SYSMIDI_SAVED);
    record(std::string(isinput ? "createinport " : "createoutport ") + atom_getsym(argv)->s_name);
}

void fakeCreateIn(t_mididriver *x, t_symbol *, long argc, t_atom *argv) { createPort(x, 1, argc, argv); }
void fakeCreateOut(t_mididriver *x, t_symbol *, long argc, t_atom *argv) { createPort(x, 0, argc, argv); }

// Serves inputs and outputs alike. The answer goes through result: 1 only if the test allows
// deletion and the port has p_created set, otherwise 0.
void fakeDelete(t_mididriver *, t_midiport *port, t_ptr_int, short *result)
{
    *result = g_allowDeletion && port->p_created ? 1 : 0;
}

// Appends two symbols and a long: md, "fakesetting", 7. Sent back to the driver as a message, that
// setting is logged by fakeSetting as "fakesetting 7".
void fakeSavePrefs(t_mididriver *, t_symbol *md, t_binbuf *b)
{
    binbuf_vinsert(b, "ssl", md, gensym("fakesetting"), 7);
}

void fakeSetting(t_mididriver *, t_atom_long v) { record("fakesetting " + std::to_string(v)); }

t_class *fakeClass()
{
    // A function-local static, so the class is built and registered once however many fake drivers
    // are made.
    static t_class *const c = [] {
        using zov::asMethod;
        // The size must be that of the whole driver record, because newFakeDriver casts the
        // allocated object to t_mididriver and writes its fields.
        t_class *k = class_new("zovtest_fakemidi", nullptr, nullptr, sizeof(t_mididriver), nullptr, 0);
        class_addmethod(k, asMethod(&fakeInfo), "mididriverinfo", 0);
        // ATOM_NOTCALLABLE marks handlers that take raw C pointers instead of checked atoms, so
        // the sender must match the signature exactly.
        class_addmethod(k, asMethod(&fakeSetup), "setup", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(&fakeOpenPorts), "openports", 0);
        class_addmethod(k, asMethod(&fakeStop), "stop", 0);
        class_addmethod(k, asMethod(&fakeSetupDialog), "setupdialog", 0);
        class_addmethod(k, asMethod(&fakePortEnable), "portenable", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(&fakeCreateIn), "createinport", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(&fakeCreateOut), "createoutport", ATOM_VARLIST, 0);
        class_addmethod(k, asMethod(&fakeDelete), "deleteinport", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(&fakeDelete), "deleteoutport", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(&fakeSavePrefs), "saveprefs", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(&fakeSetting), "fakesetting", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class MidiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/zovmidi.XXXXXX";
        const char *home = mkdtemp(pattern);
        ASSERT_NE(home, nullptr);
        // Both variables are set before any startup call, so preference folders resolve inside the
        // temporary directory and not in the user's own home.
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        zov::messaging::startup();
        zov::objects::startup();
        zov::midi::startup();
        // mkdtemp returns the local pattern array, which ends with this function; the string keeps
        // a copy for TearDown.
        home_ = home;
    }
    void TearDown() override { std::filesystem::remove_all(home_); }

private:
    std::string home_;
};

// Initialised before main runs, which is early enough for googletest to use it. Googletest owns
// the environment and deletes it.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new MidiEnvironment);

void startRegistryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        startPatcherLayers();
        m_obj_init(); /* the application object "zov", which preference files address first */
        installFakeSequencer({});
        sysmidi_init();
        g_driver = newFakeDriver("fakemidi");
        sysmidi_adddriver(sysmidi_getinstance(), gensym("fakemidi"), g_driver);
    });
}

void removeAllPorts()
{
    for (long isinput : {1L, 0L}) {
        // Assigns the mark on each port instead of only setting it, so a mark left on another
        // driver's port is cleared and does not get that port deleted.
        sysmidi_iterate([](t_midiport *p, void *) { p->p_marked = p->p_driver == g_driver; }, nullptr, isinput);
        sysmidi_deletemarked(isinput);
    }
}

} // namespace

t_object *newFakeDriver(const char *name)
{
    auto *d = static_cast<t_mididriver *>(object_alloc(fakeClass()));
    d->d_name = gensym(name);
    // Runs fakeInfo at once, so d_output is filled in before the caller can hand the driver to the
    // registry.
    object_method(d, gensym("mididriverinfo"));
    return &d->d_ob;
}

void MidiTest::SetUp()
{
    ObjectsTest::SetUp();
    startRegistryOnce();
    removeAllPorts();
    g_allowDeletion = true;
    // Drops what driver start-up and port removal logged, so a test sees only calls made after
    // SetUp.
    takeLog();
}

void MidiTest::TearDown()
{
    ObjectsTest::TearDown();
    removeAllPorts();
}

// Replaces the fake driver's ports instead of adding to them, so port pointers from an earlier
// call must not be used again. Each port gets its own id, even when names repeat.
void MidiTest::makePorts(const std::vector<std::string> &inputs, const std::vector<std::string> &outputs, long flags)
{
    removeAllPorts();
    for (const std::string &name : inputs)
        sysmidi_createport(sysmidi_uniqueid(), 0, gensym(name.c_str()), g_driver, 1, flags);
    for (const std::string &name : outputs)
        sysmidi_createport(sysmidi_uniqueid(), 0, gensym(name.c_str()), g_driver, 0, flags);
}

void MidiTest::deliver(t_midiport *port, const std::vector<unsigned char> &bytes)
{
    sysmidi_enqbigpacket(port, bytes.data(), static_cast<long>(bytes.size()), 1, 0.0);
    // Polls until the packet queue is empty, but at most 100 times, so a stuck packet shows up as
    // a failed expectation and not as a hang.
    for (int i = 0; i < 100 && sysmidi_haspacket(); ++i)
        sched_poll(1);
    pumpToIdle();
}

t_object *MidiTest::driver() { return g_driver; }

FakeDriverLog MidiTest::takeLog()
{
    std::lock_guard<std::mutex> hold(g_driverLogLock);
    // Copy and reset happen under one lock, so a call recorded from another thread lands in this
    // log or the next and is never lost.
    FakeDriverLog taken = g_driverLog;
    g_driverLog = {};
    return taken;
}

void MidiTest::allowDeletion(bool allow) { g_allowDeletion = allow; }

short MidiTest::prefsFolder()
{
    short path = 0;
    preferences_path(nullptr, 1, &path);
    return path;
}

namespace {
std::string prefsFilePath(const std::string &name)
{
    char full[MAX_PATH_CHARS] = {};
    short folder = 0;
    preferences_path(nullptr, 1, &folder);
    path_toabsolutesystempath(folder, "", full);
    return std::string(full) + "/" + name;
}
} // namespace

std::string MidiTest::prefsFileText(const std::string &name)
{
    // A file that cannot be opened yields an empty string, the same as an empty file.
    std::ifstream in(prefsFilePath(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void MidiTest::writePrefsFile(const std::string &name, const std::string &text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before this
    // returns. Earlier contents are replaced.
    std::ofstream(prefsFilePath(name), std::ios::binary) << text;
}

// Removing a file that does not exist is not an error here.
void MidiTest::removePrefsFile(const std::string &name) { std::filesystem::remove(prefsFilePath(name)); }

} // namespace zovtest
