/* Collectives beside what they stand for. The material: 1,000 files of 100 KB (100 MB) in a
   folder, the same files in a collective, in a stored zip (libzip) and in a tar.
   (a) Opening the collective and listing every entry's name and size, beside libzip's zip_open
       and zip_stat_index over the zip; `unzip -l` and `tar -tf` timed as commands.
   (b) Reading every member through its entry window, beside open and read() of the folder's
       files (warm cache).
   (c) 1,000,000 lookups over 20,000 entries, hits written in capitals and misses alternating.
   (d) Building the collective from the folder's files, beside libzip writing the stored zip.
   (e) A dependency list over a patcher declaring 2,000 abstractions, each using a class loaded
       from a file: the first run (a new list, every abstraction loaded) and a refresh, which
       takes the unchanged abstractions over. */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "benchhome.h"
#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"
#include "collectives/dependencylist.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/dependencies.h"
#include "patcherlayers.h"

namespace {

namespace fs = std::filesystem;

// The folder, the writers and the byte counts all rest on this one number: members are numbered 0
// to 999 and named by memberName(). The names keep one length up to 10,000 members, as the number
// is padded to four digits.
constexpr int kMembers = 1000;
constexpr size_t kMemberBytes = 100 * 1000;
constexpr int kLookupEntries = 20000;
// Keep this even: hits and misses take turns, and the check after the lookups expects exactly half
// of them, 500,000 per iteration, to be found.
constexpr int kLookups = 1000000;
constexpr int kAbstractions = 2000;

// Packs four characters with the first in the highest byte, so "DATA" gives 0x44415441. The array
// of five takes a four-letter literal with its terminator, and the casts to uint8_t keep a
// character above 127 from spreading its sign over the other bytes.
uint32_t code(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Number 7 gives "Member0007.dat". The files are created under this name and looked up under it
// again, so both sides must go through here.
std::string memberName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Member%04d.dat", i);
    return name;
}

// Gives the path id of a folder, or 0 when path_frompathname refuses it, which material() takes as
// a failure. The folder must exist already, since fs::canonical throws on a missing path.
short folderOf(const fs::path &real)
{
    char name[MAX_PATH_CHARS], file[MAX_PATH_CHARS];
    short id = 0;
    std::snprintf(name, sizeof name, "%s", fs::canonical(real).c_str());
    return path_frompathname(name, &id, file) == 0 ? id : 0;
}

/* Every layer started once, over a temporary home removed at exit. */
const fs::path &home()
{
    // The static runs the start-up at the first call, whichever benchmark makes it. The exit
    // handler can't capture, so it reads the path from a static string; that string is constructed
    // before the handler is registered and is therefore still alive when the handler runs.
    static const fs::path root = [] {
        const std::string made = zovbench::startFilesInTemporaryHome();
        zovbench::startPatcherLayers();
        zov::patcher::installDependencyWalker();
        xpcoll_init();
        zov::ConsoleSink::instance().setEcho(false);
        static std::string removed = made;
        std::atexit([] { std::filesystem::remove_all(removed); });
        return fs::path(made);
    }();
    return root;
}

/* Writes the collective of the folder's members with Zov's writer; 0 or -1. */
long writeCollective(short from, const char *name, short to)
{
    t_xpcoll *x = nullptr;
    if (xpcoll_beginwrite(name, to, &x) || !x)
        return -1;
    for (int i = 0; i < kMembers; ++i) {
        const std::string member = memberName(i);
        t_filehandle fh = nullptr;
        // The last argument of the open and the close after the add keep this loop to one member
        // handle at a time, however many members there are.
        if (path_opensysfile(member.c_str(), from, &fh, 1))
            continue;
        xpcoll_addfilehandle(x, member.c_str(), fh, code("DATA"), 0, 0);
        sysfile_close(fh);
    }
    // The result is taken before the object is freed, as the writer must be finished while it
    // still exists.
    const long result = xpcoll_endwrite(x);
    object_free(x);
    return result;
}

/* The same members in a stored zip, written by libzip; 0 or -1. */
long writeZip(const fs::path &from, const fs::path &zipPath)
{
    int err = 0;
    // ZIP_TRUNCATE drops what an earlier zip of that name held, so each iteration of the build
    // benchmark starts from an empty archive instead of adding to the last one.
    zip_t *za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return -1;
    for (int i = 0; i < kMembers; ++i) {
        const std::string member = memberName(i);
        // The source just names the file, from offset 0 to its end (-1). libzip reads the bytes in
        // zip_close, so that call carries most of the work.
        zip_source_t *src = zip_source_file(za, (from / member).c_str(), 0, -1);
        const zip_int64_t index = src ? zip_file_add(za, member.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        // A null source and a refused add both end here. The archive takes the source over only
        // when the add succeeds, so on failure it is still ours to free; zip_source_free accepts
        // null. zip_discard then drops the archive without writing it.
        if (index < 0) {
            zip_source_free(src);
            zip_discard(za);
            return -1;
        }
        // Without this libzip would deflate the members by default, and the zip would no longer be
        // a plain container to set beside the collective.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    return zip_close(za) == 0 ? 0 : -1;
}

// What benchmarks (a), (b) and (d) share, made once by material() and read-only afterwards.
struct Material {
    fs::path folder;     // the members
    fs::path out;        // the collective, the zip and the tar
    short folderId = 0;
    short outId = 0;
    // True when both folder ids were found and the collective, the zip and the tar were all
    // written.
    bool ready = false;
};

const Material &material()
{
    // The library may call a benchmark function several times while it looks for an iteration
    // count; the static keeps the files from being made again each time. Callers fetch the
    // material before their timed loop, so making it is not measured.
    static const Material m = [] {
        Material made;
        made.folder = home() / "members";
        made.out = home() / "containers";
        fs::create_directories(made.folder);
        fs::create_directories(made.out);
        // The fixed seed gives the same bytes in every run. One generator runs on through all the
        // files, so the members differ from each other.
        std::mt19937 random(7);
        std::string bytes(kMemberBytes, '\0');
        for (int i = 0; i < kMembers; ++i) {
            for (char &c : bytes)
                c = static_cast<char>(random());
            std::ofstream(made.folder / memberName(i), std::ios::binary) << bytes;
        }
        made.folderId = folderOf(made.folder);
        made.outId = folderOf(made.out);
        // With -C and "." the members are stored relative to the folder, not under the temporary
        // home's path. The single quotes hold as long as that path has no single quote in it.
        const std::string tar = "tar -cf '" + (made.out / "members.tar").string() + "' -C '" + made.folder.string() + "' .";
        // The steps run left to right and stop at the first failure, so the ids are known to be
        // nonzero before writeCollective uses them.
        made.ready = made.folderId && made.outId && writeCollective(made.folderId, "members.zvc", made.outId) == 0 &&
                     writeZip(made.folder, made.out / "members.zip") == 0 && std::system(tar.c_str()) == 0;
        return made;
    }();
    return m;
}

/* (a) */
void BM_OpenAndList(benchmark::State &state)
{
    const Material &m = material();
    if (!m.ready) {
        state.SkipWithError("the material was not made");
        return;
    }
    for (auto _ : state) {
        t_xpcoll *x = xpcoll_open("members.zvc", m.outId, code("zv@c"), 0, 0, nullptr);
        if (!x) {
            state.SkipWithError("the collective did not open");
            return;
        }
        long long bytes = 0;
        for (t_atom_long i = 0, n = linklist_getsize(x->c_entries); i < n; ++i) {
            // Names and sizes are read straight from the entry structures, with no entry opened.
            // DoNotOptimize keeps the compiler from dropping reads whose results go unused.
            auto *e = static_cast<t_xpcentry *>(linklist_getindex(x->c_entries, i));
            benchmark::DoNotOptimize(e->e_filename->s_name);
            bytes += e->e_size;
        }
        benchmark::DoNotOptimize(bytes);
        // Freed inside the timed loop, so an iteration is opening, listing and closing, as it is
        // for the zip with its zip_discard.
        object_free(x);
    }
}
// Each opening takes a volume id, and ids are never given again: a fixed count keeps well
// inside them.
BENCHMARK(BM_OpenAndList)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_OpenAndListPeer_LibzipStat(benchmark::State &state)
{
    const Material &m = material();
    const std::string zipPath = (m.out / "members.zip").string();
    for (auto _ : state) {
        int err = 0;
        // No look at the ready flag is needed here: if the zip was not made, this open fails and
        // the benchmark is skipped.
        zip_t *za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
        if (!za) {
            state.SkipWithError("the zip did not open");
            return;
        }
        long long bytes = 0;
        for (zip_int64_t i = 0, n = zip_get_num_entries(za, 0); i < n; ++i) {
            zip_stat_t st;
            if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
                benchmark::DoNotOptimize(st.name);
                bytes += static_cast<long long>(st.size);
            }
        }
        benchmark::DoNotOptimize(bytes);
        zip_discard(za);
    }
}
BENCHMARK(BM_OpenAndListPeer_LibzipStat)->Unit(benchmark::kMillisecond);

/* The listing commands, reported beside (their time includes starting the process). */
void runCommand(benchmark::State &state, const std::string &command)
{
    // std::system goes through a shell, so its start is in the time as well. The listing goes to
    // /dev/null, which leaves out the cost of a terminal.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the command failed");
            return;
        }
}
void BM_OpenAndListReport_UnzipL(benchmark::State &state)
{
    // The material is made while this argument is built, before runCommand() enters its timed
    // loop.
    runCommand(state, "unzip -l '" + (material().out / "members.zip").string() + "' > /dev/null");
}
BENCHMARK(BM_OpenAndListReport_UnzipL)->Unit(benchmark::kMillisecond);
void BM_OpenAndListReport_TarTf(benchmark::State &state)
{
    runCommand(state, "tar -tf '" + (material().out / "members.tar").string() + "' > /dev/null");
}
BENCHMARK(BM_OpenAndListReport_TarTf)->Unit(benchmark::kMillisecond);

/* (b) */
void BM_ReadEveryMember(benchmark::State &state)
{
    const Material &m = material();
    // Opened once, outside the loop: the iterations measure opening, reading and closing entries,
    // not opening the collective.
    t_xpcoll *x = m.ready ? xpcoll_open("members.zvc", m.outId, code("zv@c"), 0, 0, nullptr) : nullptr;
    if (!x) {
        state.SkipWithError("the collective did not open");
        return;
    }
    xpcoll_reference(x); // closing the last entry would otherwise let the collective go
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        long long bytes = 0;
        for (t_atom_long i = 0, n = linklist_getsize(x->c_entries); i < n; ++i) {
            auto *e = static_cast<t_xpcentry *>(linklist_getindex(x->c_entries, i));
            t_filehandle fh = nullptr;
            if (xpcoll_openentry(x, e, &fh))
                continue;
            for (;;) {
                // The count goes in as the room in the buffer and comes back as the bytes read, so
                // it must be set again before each read. A member of 100,000 bytes takes reads of
                // 65,536 and 34,464, then one of 0 that ends the loop.
                t_ptr_uint count = buffer.size();
                sysfile_read(fh, &count, buffer.data());
                if (count == 0)
                    break;
                bytes += static_cast<long long>(count);
            }
            sysfile_close(fh);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Worked out from the constants, not from the bytes counted in the loop, so it holds when
    // every member was read in full.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * static_cast<int64_t>(kMemberBytes));
    // Gives back the reference taken before the loop; x must not be used after this.
    xpcoll_dereference(x);
}
BENCHMARK(BM_ReadEveryMember)->Unit(benchmark::kMillisecond);

void BM_ReadEveryMemberPeer_ReadFolderFiles(benchmark::State &state)
{
    const Material &m = material();
    std::vector<std::string> paths;
    for (int i = 0; i < kMembers; ++i)
        paths.push_back((m.folder / memberName(i)).string());
    // The same 64 KiB as on the collective's side, so both sides ask for each file in equal
    // pieces.
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        long long bytes = 0;
        for (const std::string &p : paths) {
            const int fd = ::open(p.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            ssize_t got = 0;
            // Ends on 0 at the end of the file and on -1 for an error alike.
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
                bytes += got;
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * static_cast<int64_t>(kMemberBytes));
}
BENCHMARK(BM_ReadEveryMemberPeer_ReadFolderFiles)->Unit(benchmark::kMillisecond);

/* (c) A memory collective of 20,000 small entries. */
t_xpcoll *lookupCollective()
{
    // Kept for the rest of the program. A failure is kept too: the null is returned to every later
    // call and the making is not tried again.
    static t_xpcoll *x = [] {
        home();
        // Starts at zero bytes and is opened as growable, so the writer can extend it as the
        // entries arrive.
        t_handle memory = sysmem_newhandle(0);
        t_filehandle fh = nullptr;
        t_xpcoll *w = nullptr;
        if (sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh) ||
            xpcoll_beginwritetofilehandle("lookups.zvc", 0, fh, &w) || !w)
            return static_cast<t_xpcoll *>(nullptr);
        // One block of four bytes serves as the data of all 20,000 entries, since the lookups go
        // by name and never read it.
        t_handle data = sysmem_newhandle(4);
        for (int i = 0; i < kLookupEntries; ++i)
            xpcoll_addhandle(w, data, ("Entry" + std::to_string(i) + ".txt").c_str(), code("TEXT"), 0, 0, 0, 0);
        sysmem_freehandle(data);
        // The writer is ended and freed before the same memory is opened again for reading, so the
        // reader finds a finished collective.
        xpcoll_endwrite(w);
        object_free(w);
        t_filehandle reader = nullptr;
        sysfile_openhandle(memory, FILEHANDLE_FREEMEMORY, &reader);
        t_xpcoll *opened = xpcoll_opensysfile("lookups.zvc", code("zv@c"), reader, 0, 0, nullptr);
        if (opened)
            xpcoll_reference(opened);
        return opened;
    }();
    return x;
}

void BM_LookupsHitAndMiss(benchmark::State &state)
{
    t_xpcoll *x = lookupCollective();
    if (!x) {
        state.SkipWithError("the collective was not made");
        return;
    }
    // The names are made before the timing, so the loop holds no string building. Even places get
    // a hit and odd ones a miss: with k = 17, "ENTRY17.TXT" must find "Entry17.txt" whatever the
    // case, while "MISSING17.TXT" matches no entry.
    std::vector<std::string> names;
    std::mt19937 random(11);
    for (int i = 0; i < 4096; ++i) {
        const int k = static_cast<int>(random() % kLookupEntries);
        names.push_back((i % 2 ? "MISSING" : "ENTRY") + std::to_string(k) + ".TXT");
    }
    long found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i)
            found += xpcoll_getnamedentry(x, names[static_cast<size_t>(i) & 4095].c_str()) != nullptr;
    }
    benchmark::DoNotOptimize(found);
    // Masking with 4095 keeps the parity of i, so hits and misses alternate across the wrap too.
    // One iteration goes round the 4,096 names 244 times and on through 576 more, half of them
    // hits.
    if (found != static_cast<long>(state.iterations()) * kLookups / 2)
        state.SkipWithError("hits and misses were not found as written");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_LookupsHitAndMiss)->Unit(benchmark::kMillisecond);

/* (d) */
void BM_BuildCollective(benchmark::State &state)
{
    const Material &m = material();
    // Each iteration writes the whole container again under the same name, reading the members
    // from the folder as part of the time; the zip peer does the same.
    for (auto _ : state)
        if (!m.ready || writeCollective(m.folderId, "built.zvc", m.outId)) {
            state.SkipWithError("the collective was not written");
            return;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * static_cast<int64_t>(kMemberBytes));
}
BENCHMARK(BM_BuildCollective)->Unit(benchmark::kMillisecond);

void BM_BuildPeer_LibzipStoredZip(benchmark::State &state)
{
    const Material &m = material();
    for (auto _ : state)
        if (!m.ready || writeZip(m.folder, m.out / "built.zip")) {
            state.SkipWithError("the zip was not written");
            return;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * static_cast<int64_t>(kMemberBytes));
}
BENCHMARK(BM_BuildPeer_LibzipStoredZip)->Unit(benchmark::kMillisecond);

/* (e) A patcher file declaring 2,000 abstraction files; each abstraction holds ten boxes, two of
   a class that reads as loaded from a file. */
struct Plain {
    t_object ob;
};

t_object *dependencyPatcher()
{
    // Made once and shared by both dependency benchmarks, so writing the 2,000 files and loading
    // the patcher stay out of their times. It is null when the load fails, which both check.
    static t_object *top = [] {
        home();
        const fs::path folder = home() / "abstractions";
        fs::create_directories(folder);
        const short folderId = folderOf(folder);
        // The plus turns the lambda into a plain function pointer. Having no captures, it can't
        // reach c and finds the class by its registered name when an object is made.
        t_class *c = class_new("bdepext", zov::asMethod(+[](t_symbol *, long, t_atom *) {
                                   return object_alloc(class_findbyname(gensym("box"), gensym("bdepext")));
                               }),
                               nullptr, sizeof(Plain), nullptr, ATOM_VARLIST, 0);
        // Gives the class the folder where the bdepext.zvo file is put, which makes it read as
        // loaded from a file.
        class_setpath(c, folderId);
        class_register(gensym("box"), c);
        std::ofstream(folder / "bdepext.zvo") << "external";
        std::string declared;
        for (int a = 0; a < kAbstractions; ++a) {
            std::string boxes;
            // Boxes 0 and 1 hold "bdepext" and the rest "+ 2" to "+ 9", with ids obj-1 to obj-10.
            // The comma goes before each box but the first, since JSON allows none at the end.
            for (int b = 0; b < 10; ++b) {
                const std::string text = b < 2 ? "bdepext" : "+ " + std::to_string(b);
                boxes += std::string(b ? "," : "") + R"({"box": {"zovclass": "newobj", "id": "obj-)" +
                         std::to_string(b + 1) + R"(", "patching_rect": [0, 0, 60, 22], "text": ")" + text + "\"}}";
            }
            const std::string name = "dep" + std::to_string(a) + ".zovpat";
            // The unnamed stream is closed at the end of the statement, so each file is complete
            // on disk before the patcher that declares it is loaded.
            std::ofstream(folder / name) << R"({"patcher": {"boxes": [)" << boxes << "]}}";
            declared += std::string(a ? "," : "") + R"({"name": ")" + name + R"(", "type": "JSON"})";
        }
        // This patcher has no boxes of its own: the abstractions are reached through its
        // "dependencies" entries alone.
        std::ofstream(folder / "declaring.zovpat") << R"({"patcher": {"boxes": [], "dependencies": [)" << declared
                                                     << "]}}";
        return static_cast<t_object *>(fileload("declaring.zovpat", folderId));
    }();
    return top;
}

void BM_DependencyListFirstRun(benchmark::State &state)
{
    t_object *top = dependencyPatcher();
    if (!top) {
        state.SkipWithError("the patcher did not load");
        return;
    }
    for (auto _ : state) {
        // A new list each time, so nothing can be taken over from the iteration before.
        t_object *list = dependencylist_new(top);
        // A lower bound, as the list may hold more than the abstractions, such as the file of the
        // class they use.
        if (dependencylist_getsize(list) < kAbstractions) {
            state.SkipWithError("the abstractions were not listed");
            object_free(list);
            return;
        }
        object_free(list);
    }
}
BENCHMARK(BM_DependencyListFirstRun)->Unit(benchmark::kMillisecond);

void BM_DependencyListRefreshReusing(benchmark::State &state)
{
    t_object *top = dependencyPatcher();
    // The first run happens here, before the timing, so the loop measures refreshes of a list that
    // is already filled.
    t_object *list = top ? dependencylist_new(top) : nullptr;
    if (!list) {
        state.SkipWithError("the patcher did not load");
        return;
    }
    for (auto _ : state)
        dependencylist_refresh(list);
    if (dependencylist_getsize(list) < kAbstractions)
        state.SkipWithError("the abstractions were not listed");
    object_free(list);
}
BENCHMARK(BM_DependencyListRefreshReusing)->Unit(benchmark::kMillisecond);

} // namespace

// The material, the lookup collective and the patcher are made at first use, so a run filtered to
// the lookups doesn't write the 100 MB of members.
BENCHMARK_MAIN();
