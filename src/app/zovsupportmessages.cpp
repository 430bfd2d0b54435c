/* The support dictionary is made once, at class registration, and never freed; copying it to
   the clipboard refreshes the run-time keys first, replacing their earlier values.

   "membench" runs one pass on the calling thread and one from a clock (the timer thread in
   overdrive); while that clock is pending a second "membench" runs only the direct pass.

   Walks never loop: "reportnonfactoryexternals" visits each folder once, and the snippet
   conversion enters no symbolic link to a folder and never its own destination. */

#include "app/zovsupportmessages.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

#include "app/preferences.h"
#include "app/zovquerymessages.h"
#include "app/zovtimingmessages.h"
#include "data/dictionary.h"
#include "data/jsonwriter.h"
#include "editing/systemclip.h"
#include "files/filedialogs.h"
#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/random.h"
#include "kernel/symbols.h"
#include "kernel/sysinfo.h"
#include "kernel/systimer.h"
#include "kernel/threads.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/clocks.h"
#include "time/scheduler.h"

namespace zov::app {

namespace {

using zov::sym;

// Answers support requests sent to the application object by gathering settings, timing the
// allocator or walking folders, and reports to the console, the clipboard or new files.
// zov_initsupportinfo has to run before a copy request, which does nothing while g_supportInfo is
// null; the copy then travels as JSON text through putOnClipboard to the current writer. The
// clipboard state and the benchmark clock each have their own mutex. A snippet request passes from
// the folder dialog through convertToSnippets to the recursive convertFolder.
constexpr uint32_t typeJSON = 0x4a534f4e; /* 'JSON' */
constexpr uint32_t typeFolder = 0x666f6c64; /* 'fold' */

t_dictionary *g_supportInfo = nullptr;

std::mutex g_clipboardLock;
/* The system clipboard (the toolkit's, or this process's own without a display) unless another
   writer is installed. */
void writeSystemClipboard(const std::string &text)
{
    /* The toolkit's clipboard belongs to its message thread; a patcher may ask from the
       scheduler's. */
    juce::MessageManager *messages = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager there is no toolkit thread to respect, so the text is written
    // directly. The lambda captures the text by value because it may run after the caller's string
    // is gone.
    if (!messages || messages->isThisTheMessageThread())
        systemclip_puttext(text.c_str(), text.size());
    else
        juce::MessageManager::callAsync([text] { systemclip_puttext(text.c_str(), text.size()); });
}
ClipboardWriter g_clipboardWriter = &writeSystemClipboard; /* guarded by g_clipboardLock */
std::string g_clipboardText;                 /* guarded by g_clipboardLock */

/* The benchmark's clock, owned by the zov object; set while a clocked pass is pending. */
std::mutex g_benchLock;
t_clock *g_benchClock = nullptr; /* guarded by g_benchLock */
std::atomic<long> g_membenchIterations{10240};

std::atomic<bool> g_pageAlign{false};
std::once_flag g_pageAlignTableMade;
t_hashtab *g_pageAlignTable = nullptr;

const char *onOff(bool on) { return on ? "on" : "off"; }

// Reads one version digit from each of the three low hexadecimal digits: 0x0812 gives "8.1.2". The
// top four of the 16 bits are dropped, and a digit can reach 15.
std::string versionText()
{
    const long v = static_cast<unsigned short>(zovversion());
    return std::to_string((v >> 8) & 0xf) + "." + std::to_string((v >> 4) & 0xf) + "." + std::to_string(v & 0xf);
}

void putOnClipboard(const std::string &text)
{
    ClipboardWriter writer;
    {
        std::lock_guard<std::mutex> guard(g_clipboardLock);
        g_clipboardText = text;
        // The writer is copied under the lock and called after its release, so a writer may itself
        // call lastClipboardText or setClipboardWriter without deadlocking on this non-recursive
        // mutex.
        writer = g_clipboardWriter;
    }
    if (writer)
        writer(text);
}

void zov_copysupportinfotoclipboard(t_object *x)
{
    if (!g_supportInfo)
        return;
    t_dictionary *d = g_supportInfo;
    dictionary_appendlong(d, sym("eventinterval"), object_attr_getlong(x, sym("eventinterval")));
    dictionary_appendstring(d, sym("overdrive"), onOff(wantedOverdrive()));
    dictionary_appendstring(d, sym("mixerparallel"), onOff(object_attr_getlong(x, sym("mixerparallel")) != 0));
    dictionary_appendlong(d, sym("mixercrossfade"), object_attr_getlong(x, sym("mixergbitmode")));
    dictionary_appendfloat(d, sym("mixerlatency"), object_attr_getfloat(x, sym("mixerlatency")));
    dictionary_appendfloat(d, sym("mixerramptime"), object_attr_getfloat(x, sym("mixerramptime")));
    t_symbol *engine = preferences_getsym("videoengine");
    dictionary_appendsym(d, sym("videoengine"), engine ? engine : sym(""));
    /* the packages layer is not in the program: no package information to copy */
    dictionary_appenddictionary(d, sym("packages"), reinterpret_cast<t_object *>(dictionary_new()));
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return;
    t_handle out = nullptr;
    // strnlen stops at the handle's size, so the text is read within bounds even if no terminating
    // zero is present. A failure in either step leaves the clipboard as it was.
    if (jsonwriter_writedictionary(writer, d) == ZOV_ERR_NONE && jsonwriter_getoutput(writer, &out) == ZOV_ERR_NONE &&
        out && *out)
        putOnClipboard(std::string(*out, strnlen(*out, static_cast<std::size_t>(sysmem_handlesize(out)))));
    object_free(writer); /* the class's free function releases its output */
}

void *benchClockFired(t_object *owner)
{
    zov_membench_cfn(owner);
    return nullptr;
}

// Arms a clock for the second pass, then runs the first pass here. The null owner marks the direct
// pass, which must leave g_benchClock alone; benchClockFired passes the real owner, and that pass
// releases the clock.
void zov_membench(t_object *x)
{
    rand_setseed(0);
    rerand();
    cpost(zov::time::overdriveOn() ? "membench: overdrive is on\n" : "membench: overdrive is off\n");
    {
        // The clock is armed while the lock is held: a clocked pass that starts at once must wait
        // for this lock before it can take and free the clock, so clock_fset never works on a
        // freed one.
        std::lock_guard<std::mutex> guard(g_benchLock);
        if (!g_benchClock) {
            g_benchClock = clock_new(x, asMethod(&benchClockFired));
            if (g_benchClock)
                clock_fset(g_benchClock, 0);
        }
    }
    zov_membench_cfn(nullptr);
}

void zov_mempagealign(t_object *, t_atom_long on)
{
    g_pageAlign.store(on != 0);
    std::call_once(g_pageAlignTableMade, [] { g_pageAlignTable = hashtab_new(1023); });
}

void supportNothing(t_object *) {}

bool isExternalType(uint32_t type)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_EXTERNALS, &count);
    return count > 0 && typelist_included(type, types, count);
}

// Reports the externals of one folder, then those of its subfolders. Subfolders are collected
// first and entered only after path_closefolder, so the recursion holds one folder open at a time
// however deep the tree is.
void reportFolder(short folder, std::set<short> &visited)
{
    if (!folder || !visited.insert(folder).second)
        return;
    t_folderstate *state = path_openfolder(folder);
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_PATH_CHARS];
    std::vector<short> subfolders;
    while (path_foldernextfile(state, &type, name, 0)) {
        if (type == typeFolder) {
            short found = 0;
            if (nameinpath(name, &found) == 0)
                subfolders.push_back(found);
        } else if (isExternalType(type)) {
            t_symbol *factory = nullptr;
            // With no lookup available, or no value for the class, factory stays null; that
            // differs from "yes", so the file is reported.
            if (ClassPropertyLookup lookup = classPropertyLookup())
                factory = lookup(gensym(name), sym("ostfactoryexternal"));
            if (factory != sym("yes"))
                post("%s: non-factory external\n", name);
        }
    }
    path_closefolder(state);
    for (short sub : subfolders)
        reportFolder(sub, visited);
}

void zov_reportnonfactoryexternals_infolder(short folder)
{
    std::set<short> visited;
    reportFolder(folder, visited);
}

void zov_reportnonfactoryexternals(t_object *) { zov_reportnonfactoryexternals_infolder(path_getsupportpath()); }

/* Collection lists belong to the file browser, which is not in the program: the list cannot
   be read, so nothing is found. */
void zov_collectiontest(t_object *)
{
    cpost("test 1: find named ('OST Example Sounds')...");
    cpost("failed. Collection not found\n");
}

void zov_zovpat_to_zovsnip(t_object *, t_symbol *, long, t_atom *)
{
    short source = 0;
    if (getfolder(&source) != 0)
        return;
    convertToSnippets(source, path_desktopfolder());
}

/* The real path of a folder entry (the link itself, not where it leads), for the link and
   destination checks. */
std::string realPathOf(short folder, const char *name)
{
    std::optional<std::string> real = zov::files::entryPath(folder, name);
    return real ? *real : std::string();
}

// lstat looks at the entry itself; stat would follow the link and S_ISLNK could never be true. An
// empty path or a failed lstat answers false, so convertFolder tests for an empty path separately.
bool isLink(const std::string &real)
{
    struct stat st;
    return !real.empty() && lstat(real.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Mirrors source into destination: files of type JSON become snippets, folders are recreated and
// entered, and other entries are skipped. destinationReal stays the top destination at each depth,
// so that folder is recognised wherever it turns up. An entry that fails is passed over and the
// walk goes on.
void convertFolder(short source, short destination, const std::string &destinationReal)
{
    t_folderstate *state = path_openfolder(source);
    if (!state)
        return;
    uint32_t type = 0;
    char name[MAX_PATH_CHARS];
    while (path_foldernextfile(state, &type, name, 0)) {
        if (type == typeJSON) {
            char snippet[MAX_PATH_CHARS];
            // The last 16 bytes are kept free for the suffix: ".zovsnip" needs 8 characters and a
            // zero. strncpy writes no terminator when the name fills its limit, so the next line
            // sets one; longer names are cut.
            std::strncpy(snippet, name, sizeof snippet - 16);
            snippet[sizeof snippet - 16] = 0;
            fileformat_stripsuffix(snippet, &typeJSON, 1);
            std::strcat(snippet, ".zovsnip");
            path_copyfile(source, name, destination, snippet);
            if (!path_exists(destination, snippet))
                continue;
            // The copy is loaded and saved over itself, so the source patcher is not rewritten. A
            // copy that does not load stays in the destination as it was copied.
            if (t_object *p = jpatcher_load(snippet, destination, 0, nullptr)) {
                object_method(p, sym("vis"));
                jpatcher_saveto(reinterpret_cast<t_jpatcher *>(p), nullptr, snippet, destination, 0);
                object_free(p);
            }
        } else if (type == typeFolder) {
            const std::string real = realPathOf(source, name);
            // If the user picks the desktop as source, the new "Converted Snippets" folder lies
            // inside the tree being walked; entering it would convert the output into itself again
            // and again. A folder whose real path is unknown cannot be checked, so it is skipped
            // too.
            if (real.empty() || isLink(real) || real == destinationReal)
                continue;
            short sub = 0, made = 0;
            if (path_getpath(source, name, &sub) != 0 || path_createfolder(destination, name, &made) != 0)
                continue;
            convertFolder(sub, made, destinationReal);
        }
    }
    path_closefolder(state);
}

// The argument types of each row must agree with its method's parameters, since asMethod hides
// them from the compiler: ATOM_LONG_OPT goes with one t_atom_long, ATOM_VARLIST with symbol, count
// and atoms, and an empty list with the object alone.
const ZovMessage supportRows[] = {
    {"copysupportinfotoclipboard", asMethod(&zov_copysupportinfotoclipboard), {}},
    {"membench", asMethod(&zov_membench), {}},
    {"mempagealign", asMethod(&zov_mempagealign), {ATOM_LONG_OPT}},
    {"mempagetest", asMethod(&supportNothing), {}},
    {"reportnonfactoryexternals", asMethod(&zov_reportnonfactoryexternals), {}},
    {"collectiontest", asMethod(&zov_collectiontest), {}},
    {"zovpat_to_zovsnip", asMethod(&zov_zovpat_to_zovsnip), {ATOM_VARLIST}},
};

} // namespace

ZovMessageRows zovSupportRows() { return {supportRows, std::size(supportRows)}; }

// Zero and negative counts become 1, because the pass divides its sums by this number and sizes
// its table with it.
void setMembenchIterations(long iterations)
{
    g_membenchIterations.store(iterations > 0 ? iterations : 1, std::memory_order_relaxed);
}

// A message that has already copied the old writer in putOnClipboard may still call it after this
// returns, so the old writer must stay callable for a while.
ClipboardWriter setClipboardWriter(ClipboardWriter writer)
{
    std::lock_guard<std::mutex> guard(g_clipboardLock);
    return std::exchange(g_clipboardWriter, writer);
}

std::string lastClipboardText()
{
    std::lock_guard<std::mutex> guard(g_clipboardLock);
    return g_clipboardText;
}

short convertToSnippets(short source, short parent)
{
    std::string name = "Converted Snippets";
    // With "Converted Snippets" and "Converted Snippets 1" present, the loop tries the plain name,
    // then 1, and stops at "Converted Snippets 2".
    for (int n = 1; path_exists(parent, name.c_str()); ++n)
        name = "Converted Snippets " + std::to_string(n);
    short destination = 0;
    if (path_createfolder(parent, name.c_str(), &destination) != 0 || !destination)
        return 0;
    zov_zovpat_to_zovsnip_iterate(source, destination);
    return destination;
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

// Later calls keep the first dictionary. If it cannot be made, the symbol is bound to null, copy
// requests do nothing, and another call tries again.
void zov_initsupportinfo(void)
{
    if (g_supportInfo)
        return;
    g_supportInfo = dictionary_new();
    if (g_supportInfo) {
        dictionary_appendstring(g_supportInfo, sym("version"), versionText().c_str());
        dictionary_appendstring(g_supportInfo, sym("platform"), "mac");
        dictionary_appendstring(g_supportInfo, sym("arch"), "x64");
        const char *os = sysinfo_getosversion();
        dictionary_appendstring(g_supportInfo, sym("osversion"), os ? os : "");
    }
    sym("#zov:supportinfo")->s_thing = reinterpret_cast<t_object *>(g_supportInfo);
}

void zov_membench_cfn(t_object *owner)
{
    const bool main = systhread_ismainthread();
    const char *thread = main ? "main" : systhread_istimerthread() ? "timer" : "unknown";
    const char *suffix = main && sched_isinpoll() ? " (isinpoll)" : "";
    struct Record {
        uint64_t size;
        double alloc;
        double free;
    };
    // The count is read once, so a change by setMembenchIterations during the pass cannot make the
    // loops run past the table.
    const long iterations = g_membenchIterations.load(std::memory_order_relaxed);
    auto *table = reinterpret_cast<Record *>(sysmem_newptrclear(iterations * sizeof(Record)));
    if (table) {
        struct Phase {
            const char *entering;
            uint64_t modulo;
            uint64_t offset;
            bool small;
        };
        // Sizes are a random number modulo the second field plus the third. The phases cover 0 to
        // 32750, 32752 to 65502, 1048576 to 2097151, and 20971521 to 22020096 bytes. The cast to
        // unsigned before the remainder keeps a negative random number from giving a size below
        // the offset.
        const Phase phases[] = {
            {"entering getbytes iteration in %s thread%s\n", 32751, 0, true},
            {"entering 1. > getbytes iteration in %s thread%s\n", 32751, 32752, false},
            {"entering 2. > getbytes iteration in %s thread%s\n", 1048576, 1048576, false},
            {"entering 3. > getbytes iteration in %s thread%s\n", 1048576, 20971521, false},
        };
        for (const Phase &phase : phases) {
            std::memset(table, 0, iterations * sizeof(Record));
            cpost(phase.entering, thread, suffix);
            double allocSum = 0, freeSum = 0, maxAlloc = 0, maxFree = 0;
            uint64_t sizeSum = 0, maxAllocSize = 0, maxFreeSize = 0;
            for (long i = 0; i < iterations; ++i) {
                const uint64_t size = static_cast<uint64_t>(rerand()) % phase.modulo + phase.offset;
                const double t0 = systimer_gettime();
                void *block = sysmem_newptr(static_cast<long>(size));
                const double t1 = systimer_gettime();
                sysmem_freeptr(block);
                const double t2 = systimer_gettime();
                table[i] = {size, t1 - t0, t2 - t1};
                allocSum += t1 - t0;
                freeSum += t2 - t1;
                sizeSum += size;
                // The first block always sets the maximum; otherwise a phase whose timer
                // differences were all zero would report size 0 for its slowest block.
                if (t1 - t0 > maxAlloc || i == 0)
                    maxAlloc = t1 - t0, maxAllocSize = size;
                if (t2 - t1 > maxFree || i == 0)
                    maxFree = t2 - t1, maxFreeSize = size;
            }
            // Small phases print the average size in bytes, the others in units of 1048576 bytes:
            // an average of 1572864 prints as 1.5000 MB.
            if (phase.small)
                cpost("in %s thread%s; %s; size < SYSMEM_MAX_GETBYTES\n \t\t  max alloc time: %.3f ms for %ld bytes; "
                      "avg alloc time: %.3f ms (%lu bytes)\n \t\t  max delloc time: %.3f ms for %ld bytes; avg dealloc "
                      "time: %.3f ms\n",
                      thread, suffix, "SYSMEM_ONLY_MALLOC_POOL enabled", maxAlloc, static_cast<long>(maxAllocSize),
                      allocSum / iterations, static_cast<unsigned long>(sizeSum / iterations), maxFree,
                      static_cast<long>(maxFreeSize), freeSum / iterations);
            else
                cpost("in %s thread%s; %s; size > SYSMEM_MAX_GETBYTES\n \t\t  max alloc time: %.3f ms for %ld bytes; "
                      "avg alloc time: %.3f ms (%.4f MB)\n \t\t  max delloc time: %.3f ms for %ld bytes; avg dealloc "
                      "time: %.3f ms\n",
                      thread, suffix, "SYSMEM_ONLY_MALLOC_POOL enabled", maxAlloc, static_cast<long>(maxAllocSize),
                      allocSum / iterations, static_cast<double>(sizeSum / iterations) / 1048576.0, maxFree,
                      static_cast<long>(maxFreeSize), freeSum / iterations);
        }
        sysmem_freeptr(table);
    }
    // Runs even when the table could not be allocated, or the clock would stay pending and later
    // messages would arm no new one. The pointer is cleared under the lock and the clock freed
    // after it, so one caller alone gets to free it.
    if (owner) {
        t_clock *clock = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_benchLock);
            clock = g_benchClock;
            g_benchClock = nullptr;
        }
        if (clock)
            clock_free(clock);
    }
}

// Resolves the destination's real path once, before the walk, for convertFolder to compare with
// each folder it meets.
void zov_zovpat_to_zovsnip_iterate(short source, short destination)
{
    convertFolder(source, destination, realPathOf(destination, ""));
}

} // extern "C"
