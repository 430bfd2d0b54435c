/* The registry "sysmidi": its one instance bound to "#SM", the driver list and the port lists,
   start-up and shut-down, port creation, lookup and deletion, output, and the scheduler's MIDI
   seam. The ring is in sysmidiring.cpp, the messages in sysmidimessages.cpp, the preference
   files in sysmidiprefs.cpp and the menus and listing in sysmidimenus.cpp.

   Ports are freed only by sysmidi_deletemarked, which runs inside the global timer region, so
   that no poll routes a packet of a port while it goes and no send from the timer thread uses
   it; unread records of the port are made to point at no port first. */
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/externals.h"
#include "files/loaderstate.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "midi/sequencer.h"
#include "midi/sysmidiinternal.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/scheduler.h"

namespace {

using namespace zov::midi;

// Stored by sysmidi_init only once the lists, the ring and the "#SM" binding are in place, so a
// thread that loads a non-null pointer finds them ready.
std::atomic<t_sysmidi *> g_registry{nullptr};
// Ids count up from 1, which keeps them apart from the 0 that sysmidi_parseport answers without a
// registry or a name.
std::atomic<int64_t> g_nextId{1};
std::mutex g_liveLock;
std::unordered_set<t_object *> g_live; /* guarded by g_liveLock */

void registryFree(t_sysmidi *) {}

// Copies the pointers, not the items, so a caller can walk the result while the list itself
// changes. A null or empty list gives an empty vector.
std::vector<t_midiport *> snapshot(t_linklist *list)
{
    std::vector<t_midiport *> out;
    if (!list)
        return out;
    const t_atom_long n = linklist_getsize(list);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    // The count that was really copied trims the vector: if the size was read as 5 and only 4
    // pointers came back, no null entry is left at the end.
    out.resize(static_cast<size_t>(linklist_makearray(list, reinterpret_cast<void **>(out.data()), n)));
    return out;
}

/* Tells one object of a deleted port, through a method of that name when it has one. */
void tellDeleted(t_object *o, t_symbol *message, t_midiport *port)
{
    if (zgetfn(o, message))
        object_method(o, message, port);
}

// One notice serves one port. The told set is shared by the patcher walk, the setup viewer and the
// live objects, so an object reachable by several ways hears of the port once.
struct DeletionNotice {
    t_symbol *message;
    t_midiport *port;
    std::unordered_set<t_object *> *told;
};

// The insertion succeeds only on the first meeting with an object, which makes it the test and the
// record in one step. Answering 0 lets the walk continue.
long tellObjectOfDeletion(DeletionNotice *notice, t_object *o)
{
    if (o && notice->told->insert(o).second)
        tellDeleted(o, notice->message, notice->port);
    return 0;
}

// The two walks order their arguments differently: patcher_eachdo passes the patcher first,
// jpatcher_iterate passes the notice first. Both callbacks go through asMethod, so the compiler
// does not check a changed signature.
long tellPatcherOfDeletion(t_jpatcher *p, DeletionNotice *notice)
{
    jpatcher_iterate(p, zov::asMethod(&tellObjectOfDeletion), notice, JPATCHER_ITERATE_SKIPPLAIN, nullptr);
    return 0;
}

// Unlinks the port without freeing it, so the caller then owns the memory. The list is scanned
// afresh on each call, so a port marked while others are being deleted is taken too.
t_midiport *takeFirstMarked(t_linklist *list)
{
    for (t_midiport *p : snapshot(list)) {
        if (p->p_marked) {
            linklist_chuckobject(list, p);
            return p;
        }
    }
    return nullptr;
}

// The first match in list order wins when several ports share a value. The key is untyped: its
// meaning is a private agreement between each lookup and its match function, either the value
// itself or the address of one.
t_midiport *findPort(long isinput, bool (*match)(const t_midiport *, const void *), const void *key)
{
    for (t_midiport *p : snapshot(portList(isinput))) {
        if (match(p, key))
            return p;
    }
    return nullptr;
}

/* The scheduler's MIDI seam over the registry. */
bool seamReceive(zov::time::MidiPacket *packet)
{
    t_midiport *port = nullptr;
    unsigned char *data = nullptr;
    double time = 0.0;
    long count = 0;
    // Zero means that a packet was taken; on any other answer the caller's packet is left
    // untouched.
    if (sysmidi_rcvpacket(&port, &data, &time, &count) != 0)
        return false;
    *packet = {port, data, count, time};
    return true;
}

} // namespace

namespace zov::midi {

t_linklist *portList(long isinput)
{
    t_sysmidi *x = g_registry.load();
    if (!x)
        return nullptr;
    return isinput ? x->s_inports : x->s_outports;
}

std::vector<t_midiport *> ports(long isinput) { return snapshot(portList(isinput)); }

void loadDriverFolder(t_sysmidi *x)
{
    short folder = 0;
    if (path_sysnameinpath("mididrivers", &folder) == 0 && folder)
        sysmidi_tryfolder(x, folder);
}

std::vector<t_object *> drivers()
{
    t_sysmidi *x = g_registry.load();
    std::vector<t_object *> out;
    // snapshot is typed for ports, but this list holds driver objects. The pointers are only cast
    // back here and not read as ports.
    for (t_midiport *p : snapshot(x ? x->s_drivers : nullptr))
        out.push_back(reinterpret_cast<t_object *>(p));
    return out;
}

void addLiveObject(t_object *x)
{
    std::lock_guard<std::mutex> hold(g_liveLock);
    g_live.insert(x);
}

void removeLiveObject(t_object *x)
{
    std::lock_guard<std::mutex> hold(g_liveLock);
    g_live.erase(x);
}

// A copy is returned so that callers can send messages without holding the lock; a method that
// calls removeLiveObject would otherwise deadlock. An object may leave the set after the copy, so
// membership has to be checked again before use.
std::vector<t_object *> liveObjects()
{
    std::lock_guard<std::mutex> hold(g_liveLock);
    return {g_live.begin(), g_live.end()};
}

} // namespace zov::midi

extern "C" {

t_sysmidi *sysmidi_getinstance(void) { return g_registry.load(); }

void sysmidi_init(void)
{
    if (g_registry.load())
        return;
    t_class *c = class_new("sysmidi", nullptr, zov::asMethod(&registryFree), sizeof(t_sysmidi), nullptr, 0);
    addRegistryMethods(c);
    class_register(gensym("nobox"), c);
    auto *x = static_cast<t_sysmidi *>(object_alloc(c));
    // On failure the registry stays null, and the port lookups then answer null as they do before
    // start-up.
    if (!x)
        return;
    x->s_drivers = linklist_new();
    x->s_inports = linklist_new();
    x->s_outports = linklist_new();
    // The driver list only refers to its objects, while ports are plain memory blocks rather than
    // objects, so their lists must not release them as objects.
    linklist_flags(x->s_drivers, OBJ_FLAG_REF);
    linklist_flags(x->s_inports, OBJ_FLAG_MEMORY);
    linklist_flags(x->s_outports, OBJ_FLAG_MEMORY);
    ringAllocate(x);
    gensym("#SM")->s_thing = &x->s_ob;
    // This must precede the loading of drivers: sysmidi_createport finds its list through
    // g_registry, and would answer null to a driver that makes ports during its setup.
    g_registry.store(x);

    zov::midi::loadDriverFolder(x);
    // The built-in driver is a fallback, added only when the folder yielded none. The second test
    // posts the message when that also left the list empty.
    if (linklist_getsize(x->s_drivers) == 0)
        addBuiltInDriver(x); /* the ALSA sequencer, under the default driver's name */
    if (linklist_getsize(x->s_drivers) == 0)
        post("No midi driver folder or default driver");
}

void sysmidi_tryfolder(t_sysmidi *x, short path)
{
    t_folderstate *folder = path_openfolder(path);
    if (!folder)
        return;
    uint32_t type = 0;
    char name[MAX_PATH_CHARS];
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (zov::files::isExternalType(type))
            sysmidi_trydriver(x, name, path, type);
    }
    path_closefolder(folder);
}

// A candidate passes through loading, creation, "mididriverinfo" and the accept byte before it is
// added. Failing at any stage drops it quietly, and the folder walk goes on to the next file.
void sysmidi_trydriver(t_sysmidi *x, const char *filename, short path, uint32_t)
{
    /* The loader finds a bundle by its file name, suffix included, while the class it
       registers is known by the name without it: the bundle is loaded from this very folder
       first, so that a class of the same name elsewhere on the search path is never made in
       its place. "#SM_DI" covers both the load and the creation. */
    std::string name = filename;
    // "foo.zvo" gives the class name "foo"; a file called just ".zvo" keeps its name, since
    // nothing would remain.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zvo") == 0)
        name.resize(name.size() - 4);
    t_symbol *cls = gensym(name.c_str());
    t_symbol *di = gensym("#SM_DI");
    di->s_thing = &x->s_ob;
    t_object *driver = nullptr;
    if (external_load(filename, path, cls) == 0 && class_getifloaded_casefree(gensym("box"), cls))
        driver = static_cast<t_object *>(newinstance(cls, 0, nullptr));
    di->s_thing = nullptr;
    if (!driver)
        return;
    if (!zgetfn(driver, gensym("mididriverinfo"))) {
        object_free(driver);
        return;
    }
    object_method(driver, gensym("mididriverinfo"));
    // The accept byte and the name are filled in by "mididriverinfo", so they are read only after
    // that call. Having the method is also what justifies viewing the object as a t_mididriver.
    if (!zov::midi::asDriver(driver)->d_accept) {
        object_free(driver);
        return;
    }
    sysmidi_adddriver(x, zov::midi::asDriver(driver)->d_name, driver);
}

void sysmidi_adddriver(t_sysmidi *x, t_symbol *, t_object *driver)
{
    if (!x || !driver)
        return;
    /* A driver needs no "setup": asking quietly keeps the console free of a false error. */
    if (zgetfn(driver, gensym("setup")))
        object_method(driver, gensym("setup"), x);
    // The driver is listed only after its setup, so sysmidi_hasdriver does not count it while
    // setup runs.
    linklist_append(x->s_drivers, driver);
    sysmidi_restoreprefs(driver);
}

void sysmidi_stop(void)
{
    t_sysmidi *x = g_registry.load();
    if (!x)
        return;
    const std::vector<t_object *> all = zov::midi::drivers();
    // All preferences are saved in a pass of their own, so whatever a driver's stop does to its
    // ports comes after the saving.
    for (t_object *d : all)
        sysmidi_savedriverprefs(d, x);
    for (t_object *d : all)
        object_method(d, gensym("stop"));
}

long sysmidi_hasdriver(void)
{
    t_sysmidi *x = g_registry.load();
    return x && linklist_getsize(x->s_drivers) > 0 ? 1 : 0;
}

long sysmidi_usingdriver(void) { return sysmidi_hasdriver(); }

int64_t sysmidi_uniqueid(void) { return g_nextId.fetch_add(1); }

t_midiport *sysmidi_createport(int64_t id, uint64_t drivervalue, t_symbol *name, t_object *driver, long isinput,
                               long flags)
{
    t_linklist *list = portList(isinput);
    if (!list)
        return nullptr;
    // Cleared memory leaves the mark and the other fields not set below at zero. As an example of
    // the flags, 5 is 1 + 4: enabled and saved, but not created.
    auto *p = reinterpret_cast<t_midiport *>(sysmem_newptrclear(sizeof(t_midiport)));
    if (!p)
        return nullptr;
    p->p_name = name ? name : gensym("");
    p->p_driver = driver;
    p->p_drivervalue = drivervalue;
    p->p_id = id;
    p->p_enabled = (flags & SYSMIDI_ENABLED) != 0;
    p->p_created = (flags & SYSMIDI_CREATED) != 0;
    p->p_saved = (flags & SYSMIDI_SAVED) != 0;
    linklist_append(list, p);
    return p;
}

void sysmidi_deletemarked(long isinput)
{
    t_linklist *list = portList(isinput);
    if (!list)
        return;
    t_symbol *message = gensym(isinput ? "inportdeleted" : "outportdeleted");
    t_critical timer = scheduler_get_timer_critical(scheduler_getglobal());
    critical_enter(timer);
    // The order matters: the port is unlinked first, so lookups no longer find it, then its unread
    // records are detached, then objects are told while its memory is still valid, and only then
    // is it freed.
    while (t_midiport *port = takeFirstMarked(list)) {
        zov::midi::ringForgetPort(port);
        std::unordered_set<t_object *> told;
        DeletionNotice notice{message, port, &told};
        patcher_eachdo(zov::asMethod(&tellPatcherOfDeletion), &notice);
        // The MIDI Setup window's patcher is no document: its table is told apart.
        if (t_object *viewer = zov::midi::midiSetupViewer(); viewer && told.insert(viewer).second)
            tellDeleted(viewer, message, port);
        for (t_object *o : zov::midi::liveObjects()) {
            // A method called earlier in this loop may have removed this object, so it is looked
            // up again. The lock is released before the message, since the receiver may itself
            // change the live set.
            bool stillLive = false;
            {
                std::lock_guard<std::mutex> hold(g_liveLock);
                stillLive = g_live.count(o) != 0;
            }
            if (stillLive && told.insert(o).second)
                tellDeleted(o, message, port);
        }
        sysmem_freeptr(port);
    }
    critical_exit(timer);
}

// Works on a snapshot, so ports that fn adds are not visited in this pass. fn must not free a port
// that is still to come.
void sysmidi_iterate(void (*fn)(t_midiport *port, void *arg), void *arg, long isinput)
{
    if (!fn)
        return;
    for (t_midiport *p : snapshot(portList(isinput)))
        fn(p, arg);
}

t_midiport *sysmidi_nametoport(t_symbol *name, long isinput)
{
    // Names are compared as symbol pointers, which suffices because gensym gives equal strings the
    // same symbol.
    return findPort(isinput, [](const t_midiport *p, const void *k) { return p->p_name == k; }, name);
}

t_midiport *sysmidi_idtoport(int64_t id, long isinput)
{
    // The key is the address of the parameter, which is sound because the search ends before this
    // function returns.
    return findPort(isinput, [](const t_midiport *p, const void *k) { return p->p_id == *static_cast<const int64_t *>(k); },
                    &id);
}

// Matches p_data1, a different field from the p_drivervalue that sysmidi_createport fills.
t_midiport *sysmidi_data1toport(uint64_t value, long isinput)
{
    return findPort(isinput,
                    [](const t_midiport *p, const void *k) { return p->p_data1 == *static_cast<const uint64_t *>(k); },
                    &value);
}

t_midiport *sysmidi_abbrevtoport(long abbrev, long isinput)
{
    // A new port's abbreviation is 0 until it is set, so a search for 0 finds the first port that
    // has none.
    return findPort(isinput, [](const t_midiport *p, const void *k) { return p->p_abbrev == *static_cast<const long *>(k); },
                    &abbrev);
}

t_midiport *sysmidi_offsettoport(long offset, long isinput)
{
    return findPort(isinput, [](const t_midiport *p, const void *k) { return p->p_offset == *static_cast<const long *>(k); },
                    &offset);
}

long sysmidi_idtooffset(int64_t id, long isinput)
{
    t_midiport *p = sysmidi_idtoport(id, isinput);
    // An unknown id answers 0, the same as a port whose offset is 0.
    return p ? p->p_offset : 0;
}

t_midiport *sysmidi_indextoport(long index, long isinput)
{
    const std::vector<t_midiport *> all = snapshot(portList(isinput));
    if (index < 0 || index >= static_cast<long>(all.size()))
        return nullptr;
    return all[static_cast<size_t>(index)];
}

t_symbol *sysmidi_indextoname(long index, long isinput)
{
    t_midiport *p = sysmidi_indextoport(index, isinput);
    return p ? p->p_name : nullptr;
}

// A null port stands for the place after the last: with three ports, null gives 3, the third port
// gives 2 and a port not in the list gives -1.
long sysmidi_porttoindex(t_midiport *port, long isinput)
{
    const std::vector<t_midiport *> all = snapshot(portList(isinput));
    if (!port)
        return static_cast<long>(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == port)
            return static_cast<long>(i);
    }
    return -1;
}

// Without a registry the count is 1, so sysmidi_inchans answers 16; with a registry and no ports
// both are 0.
long sysmidi_numinports(void)
{
    t_linklist *list = portList(1);
    return list ? static_cast<long>(linklist_getsize(list)) : 1;
}

long sysmidi_numoutports(void)
{
    t_linklist *list = portList(0);
    return list ? static_cast<long>(linklist_getsize(list)) : 1;
}

long sysmidi_inchans(void) { return 16 * sysmidi_numinports(); }
long sysmidi_outchans(void) { return 16 * sysmidi_numoutports(); }

// A full name is tried before a single letter, so a port whose name is "b" wins over one whose
// abbreviation is b. Both out parameters may be null.
int64_t sysmidi_parseport(t_symbol *s, long isinput, long *abbrev, long *found)
{
    long a = 0, f = 0;
    int64_t id = 0;
    if (g_registry.load() && s) {
        const std::vector<t_midiport *> all = snapshot(portList(isinput));
        t_midiport *hit = nullptr;
        for (t_midiport *p : all) {
            if (p->p_name == s) {
                hit = p;
                a = p->p_abbrev;
                break;
            }
        }
        if (!hit && s->s_name[0] && !s->s_name[1]) {
            // The backquote comes just before 'a' in ASCII, so 'a' gives 1 and 'z' gives 26, while
            // 'A' gives -31.
            const long letter = static_cast<unsigned char>(s->s_name[0]) - '`';
            for (t_midiport *p : all) {
                if (p->p_abbrev == letter) {
                    hit = p;
                    a = letter;
                    break;
                }
            }
        }
        if (hit) {
            f = 1;
            id = hit->p_id;
        } else {
            // Without a match the first port's id is offered as a default, or -1 when there are no
            // ports. Only the found value tells this default from a real match.
            id = all.empty() ? -1 : all.front()->p_id;
        }
    }
    if (abbrev)
        *abbrev = a;
    if (found)
        *found = f;
    return id;
}

void sysmidi_sendbytes(t_midiport *port, long count, unsigned char b0, unsigned char b1, unsigned char b2)
{
    if (!g_registry.load() || !port || !port->p_driver)
        return;
    t_mididriver_output out = zov::midi::asDriver(port->p_driver)->d_output;
    if (!out)
        return;
    // Bytes beyond the count are zeroed whatever the caller passed: a count of 2 sends b0, b1 and
    // 0. The driver is called directly on the caller's thread.
    out(port->p_driver, port, count, count > 0 ? b0 : 0, count > 1 ? b1 : 0, count > 2 ? b2 : 0);
}

void sysmidi_openports(void)
{
    t_sysmidi *x = g_registry.load();
    if (!x || x->s_portsopened)
        return;
    // Set before the drivers are asked, so a nested call from a driver's "openports" returns at
    // once. Later calls do nothing, so a driver added afterwards is not asked from here.
    x->s_portsopened = 1;
    for (t_object *d : zov::midi::drivers())
        object_method(d, gensym("openports"));
}

t_linklist *sysmidi_getinports(t_sysmidi *x) { return x ? x->s_inports : nullptr; }
t_linklist *sysmidi_getoutports(t_sysmidi *x) { return x ? x->s_outports : nullptr; }

void sysmidi_setup(void) { midisetup_show(); }

} // extern "C"

namespace zov::midi {

void installSchedulerSeam()
{
    zov::time::MidiServices m;
    m.start = [] { sysmidi_init(); };
    m.stop = [] { sysmidi_stop(); };
    m.usingDriver = [] { return sysmidi_usingdriver() != 0; };
    m.hasPacket = [] { return sysmidi_haspacket() != 0; };
    m.receivePacket = &seamReceive;
    m.sendInput = nullptr; /* filled by the objects (midiobjects.cpp) */
    m.sendParsed = nullptr;
    // The record is handed over with sendInput and sendParsed null, so the code that fills them
    // has to run after this function.
    zov::time::setMidiServices(m);
}

} // namespace zov::midi
