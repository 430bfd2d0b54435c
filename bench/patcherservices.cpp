/* Patcher services beside what they stand on.
   (a) A snapshot of 1,000 objects answering "getsnapshot", written to a snapshot file and
       restored from it, beside the dictionary writer and reader on the same dictionary and file.
   (b) "listfiles" and the "dependency_cache" write (the tree's dependency list computed afresh)
       over a loaded tree of 100 abstractions of 100 boxes using 20 classes loaded from files,
       beside walking the folder of those files with std::filesystem and stat.
   (c) 10,000 domain cords mirrored into their graph through the "patchlineupdate" handler,
       beside the same multigraph_connect calls. */
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/fsref.h"
#include "files/patcherload.h"
#include "files/pathtable.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/dependencies.h"
#include "patcher/domains.h"
#include "patcher/patcher.h"
#include "patcher/snapshots.h"
#include "patcherlayers.h"

namespace {

namespace fs = std::filesystem;

// Made once per process, on first use; the process id in the name keeps two runs at the same time
// from writing over each other's files.
fs::path scratch()
{
    static fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("zov-bench-services-" + std::to_string(getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The folder must exist before the call, because fs::canonical throws on a missing path. Answers 0
// when the real path cannot be turned into a file reference.
short pathOf(const fs::path &folder)
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(fs::canonical(folder).string(), true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

/* Appends an item to a comma-separated list. */
void appendItem(std::string &list, const std::string &item)
{
    if (!list.empty())
        list += ",";
    list += item;
}

// One box in the patcher file's JSON form. The id and text go in as they are, with no escaping, so
// neither may hold a quote or a backslash. The y argument is the box's top in pixels; callers step
// it by 30 so that boxes 22 high do not overlap.
std::string box(const std::string &id, const std::string &text, int y)
{
    return R"({"box": {"zovclass": "newobj", "id": ")" + id + R"(", "patching_rect": [0, )" + std::to_string(y) +
           R"(, 60, 22], "text": ")" + text + "\"}}";
}

/* A state object answering "getsnapshot" and "applysnapshot". */
struct StateObject {
    t_object ob;
    t_atom_long state;
};

void *stateNew()
{
    auto *x = static_cast<StateObject *>(object_alloc(class_findbyname(gensym("box"), gensym("bstate"))));
    if (x)
        x->state = 7;
    return x;
}
// Builds a fresh dictionary on each call and keeps no pointer to it, so the caller has it to
// itself.
t_dictionary *stateGet(StateObject *x)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("state"), x->state);
    return d;
}
// A dictionary without a "state" entry leaves the object's value as it was.
void stateApply(StateObject *x, t_dictionary *d)
{
    t_atom_long v = 0;
    if (dictionary_getlong(d, gensym("state"), &v) == ZOV_ERR_NONE)
        x->state = v;
}

/* A domain object of one inlet and one outlet in the domain "bsig". */
struct DomainObject {
    // The header has to stay the first member: domainCords casts the t_object pointers it gets
    // from the boxes straight to DomainObject.
    t_object ob;
    t_object *obex;
    t_multinode *node;
    t_multigraph *graph;
    void **outlets;
};
t_symbol *sig() { return gensym("bsig"); }
void *domainNew()
{
    auto *x = static_cast<DomainObject *>(object_alloc(class_findbyname(gensym("box"), gensym("bdom"))));
    if (!x)
        return nullptr;
    // The patcher is taken from what the symbol "#P" is bound to at this moment, so the object has
    // to be made while its patcher is being loaded.
    object_obex_store(x, gensym("#P"), static_cast<t_object *>(gensym("#P")->s_thing));
    patcherdomain_makeoutlets(&x->ob, 1, &x->outlets, nullptr);
    // One node stands for the whole object, with one inlet and one outlet; the call also fills in
    // the graph, which getGraph and the cord benchmarks read later.
    x->node = patcherdomain_node_new(&x->ob, sig(), 1, 1, &x->graph);
    return x;
}
void domainFree(DomainObject *x)
{
    patcherdomain_node_free(&x->ob, sig(), x->node);
    patcherdomain_freeoutlets(&x->ob, x->outlets);
}
// With a single domain and a single node per object, the inlet or outlet asked about makes no
// difference, so these answers ignore it.
t_symbol *getDomain(DomainObject *, long, long) { return sig(); }
t_multinode *getNode(DomainObject *x, t_symbol *, long, long) { return x->node; }
t_multigraph *getGraph(DomainObject *x, t_symbol *) { return x->graph; }

void registerClasses()
{
    // Each of the three setups calls this, since a benchmark filter may let any of them run first;
    // the layers' start answers true only once, so the classes are registered once.
    if (!zovbench::startPatcherLayers())
        return;
    zov::ConsoleSink::instance().setEcho(false);
    t_class *c = class_new("bstate", zov::asMethod(&stateNew), nullptr, sizeof(StateObject), nullptr, 0);
    class_addmethod(c, zov::asMethod(&stateGet), "getsnapshot", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&stateApply), "applysnapshot", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    // The domain class has no "patchlineupdate": the benchmark calls the handler itself.
    c = class_new("bdom", zov::asMethod(&domainNew), zov::asMethod(&domainFree), sizeof(DomainObject), nullptr, 0);
    // Tells the class where the obex pointer lies within the struct, so that domainNew can store
    // the patcher in it.
    class_obexoffset_set(c, offsetof(DomainObject, obex));
    class_addmethod(c, zov::asMethod(&getDomain), "patcherdomain_getdomain", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getNode), "patcherdomain_getmultinode", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getGraph), "patcherdomain_getmultigraph", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    // Twenty classes that read as loaded from a file in the scratch folder.
    for (int k = 0; k < 20; ++k) {
        // The names run from bext0 to bext19 and must match the box texts that tree() writes.
        t_class *e = class_new(("bext" + std::to_string(k)).c_str(), zov::asMethod(&stateNew), nullptr,
                               sizeof(StateObject), nullptr, 0);
        class_setpath(e, pathOf(scratch()));
        class_register(gensym("box"), e);
    }
}

/* (a) */
t_jpatcher *snapshotPatcher()
{
    // Built on first use and kept for the rest of the process, so both snapshot benchmarks work on
    // the same 1,000 objects.
    static t_jpatcher *p = [] {
        registerClasses();
        std::string boxes;
        for (int i = 0; i < 1000; ++i)
            appendItem(boxes, box("obj-" + std::to_string(i + 1), "bstate", i * 30));
        return zovbench::patcherOfBoxes(boxes);
    }();
    return p;
}

void BM_SnapshotToFileAndRestore(benchmark::State &state)
{
    t_jpatcher *p = snapshotPatcher();
    const std::string file = (scratch() / "take.zovsnap").string();
    // The file is overwritten in each iteration and then read back, so the time covers one write
    // and one restore together.
    for (auto _ : state) {
        jpatcher_dosnapshot(p, gensym(file.c_str()));
        jpatcher_dorestore(p, gensym(file.c_str()), 0, nullptr);
    }
}
BENCHMARK(BM_SnapshotToFileAndRestore)->Unit(benchmark::kMillisecond);

/* The same dictionary the snapshot file holds, written and read by the dictionary layer. */
void BM_SnapshotPeer_DictionaryWriteAndRead(benchmark::State &state)
{
    t_jpatcher *p = snapshotPatcher();
    const std::string file = (scratch() / "take.zovsnap").string();
    // The snapshot is taken again here so that this benchmark also works when it is run alone,
    // without the file left by the other one.
    jpatcher_dosnapshot(p, gensym(file.c_str()));
    t_dictionary *d = nullptr;
    // Read before the loop: only the writing, the reading back and the freeing of the copy are
    // timed.
    dictionary_read("take.zovsnap", pathOf(scratch()), &d);
    const short path = pathOf(scratch());
    for (auto _ : state) {
        dictionary_write(d, "peer.json", path);
        t_dictionary *back = nullptr;
        dictionary_read("peer.json", path, &back);
        object_free(back);
    }
    object_free(d);
}
BENCHMARK(BM_SnapshotPeer_DictionaryWriteAndRead)->Unit(benchmark::kMillisecond);

/* (b) */
t_jpatcher *tree()
{
    // Writes the files and loads the top patcher once. A failed load is kept as null, and later
    // calls answer null too, so callers that use the patcher have to check it.
    static t_jpatcher *top = [] {
        registerClasses();
        // The dependency list the application computes the cache from.
        zov::patcher::installDependencyWalker();
        const fs::path folder = scratch() / "tree";
        fs::create_directories(folder);
        std::string topBoxes;
        for (int a = 0; a < 100; ++a) {
            std::string boxes;
            for (int b = 0; b < 100; ++b) {
                // The first 20 boxes use each file-loaded class once, starting one further on in
                // each abstraction: for a = 3, b = 0 to 16 gives bext3 to bext19 and b = 17 to 19
                // gives bext0 to bext2. The other 80 boxes are "+ 20" to "+ 99".
                const std::string text = b < 20 ? "bext" + std::to_string((a + b) % 20) : "+ " + std::to_string(b);
                appendItem(boxes, box("obj-" + std::to_string(b + 1), text, b * 30));
            }
            // The stream is a temporary, closed at the end of the statement, so each file is
            // complete on disk before the top patcher is loaded.
            std::ofstream(folder / ("abs" + std::to_string(a) + ".zovpat")) << R"({"patcher": {"boxes": [)" << boxes
                                                                             << "]}}";
            appendItem(topBoxes, box("obj-" + std::to_string(a + 1), "abs" + std::to_string(a), a * 30));
        }
        std::ofstream(folder / "top.zovpat") << R"({"patcher": {"boxes": [)" << topBoxes << "]}}";
        return static_cast<t_jpatcher *>(fileload("top.zovpat", pathOf(folder)));
    }();
    return top;
}

void BM_ListFilesAndDependencyCache(benchmark::State &state)
{
    t_jpatcher *top = tree();
    if (!top) {
        state.SkipWithError("the tree did not load");
        return;
    }
    t_atom clear;
    atom_setsym(&clear, gensym("cleardependencylist"));
    // The stored list is cleared before each cache write; otherwise later iterations could reuse
    // the first one's work and the time would not be that of a fresh computation.
    for (auto _ : state) {
        object_method(top, gensym("listfiles"));
        object_method_typed(top, gensym("dependency"), 1, &clear, nullptr);
        t_dictionary *d = dictionary_new();
        jpatcher_doappenddependencycachetodictionary(top, d, 1);
        object_free(d);
        // Emptied each time so that console lines do not pile up over the iterations.
        zov::ConsoleSink::instance().clear();
    }
}
BENCHMARK(BM_ListFilesAndDependencyCache)->Unit(benchmark::kMillisecond);

void BM_ListFilesPeer_WalkAndStat(benchmark::State &state)
{
    // Called only for the files it writes, so that the walk finds them even when this benchmark
    // runs alone: 100 abstractions and top.zovpat, 101 entries.
    tree();
    const fs::path folder = scratch() / "tree";
    for (auto _ : state) {
        long bytes = 0;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder)) {
            struct stat st {};
            if (stat(e.path().c_str(), &st) == 0)
                bytes += st.st_size;
        }
        // Using the sum keeps the compiler from dropping the work that leads to it.
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ListFilesPeer_WalkAndStat)->Unit(benchmark::kMillisecond);

/* (c) 2,000 domain objects, object i corded to i+1 ... i+5: 10,000 cords made once (their class
   does not mirror them), then mirrored and unmirrored per iteration. */
struct Cord {
    // The pointers are borrowed from the patcher made in domainCords, which is not freed, so they
    // stay good for the whole run.
    t_object *line;
    DomainObject *src;
    DomainObject *dst;
};

const std::vector<Cord> &domainCords()
{
    static std::vector<Cord> cords = [] {
        registerClasses();
        std::string boxes;
        // Five more than the 2,000 sources, so that the last one also has five targets: i = 1999
        // with k = 5 reaches index 2004, the last box.
        const int n = 2005;
        for (int i = 0; i < n; ++i)
            appendItem(boxes, box("obj-" + std::to_string(i + 1), "bdom", i * 30));
        t_jpatcher *p = zovbench::patcherOfBoxes(boxes);
        std::vector<t_object *> made;
        for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
            made.push_back(b);
        for (int i = 0; i < 2000; ++i)
            for (int k = 1; k <= 5; ++k)
                jpatcher_connectobj(p, made[i], 0, made[i + k], 0, 0, 0, 0);
        std::vector<Cord> out;
        // Every box holds a "bdom" object, which is what makes the casts to DomainObject right.
        for (t_object *line = jpatcher_get_firstline(p); line; line = jpatchline_get_nextline(line))
            out.push_back({line, reinterpret_cast<DomainObject *>(jbox_get_object(jpatchline_get_box1(line))),
                           reinterpret_cast<DomainObject *>(jbox_get_object(jpatchline_get_box2(line)))});
        return out;
    }();
    return cords;
}

void BM_DomainCordsThroughPatchlineupdate(benchmark::State &state)
{
    const std::vector<Cord> &cords = domainCords();
    for (auto _ : state) {
        for (const Cord &c : cords)
            patcherdomain_simple_patchlineupdate(&c.src->ob, c.line, 1, &c.src->ob, 0, &c.dst->ob, 0);
        // The connections are taken out again off the clock, so each iteration adds the cords to a
        // graph that does not hold them yet.
        state.PauseTiming();
        for (const Cord &c : cords)
            multigraph_disconnect(c.src->graph, c.src->node, 0, c.dst->node, 0);
        state.ResumeTiming();
    }
    state.counters["cords"] = static_cast<double>(cords.size());
}
BENCHMARK(BM_DomainCordsThroughPatchlineupdate)->Unit(benchmark::kMillisecond);

void BM_DomainCordsPeer_MultigraphConnect(benchmark::State &state)
{
    const std::vector<Cord> &cords = domainCords();
    for (auto _ : state) {
        // The cord is attached to the connection as data but flagged as not owned, because it
        // belongs to the patcher and must outlive the disconnect.
        for (const Cord &c : cords)
            multigraph_connect(c.src->graph, c.src->node, 0, c.dst->node, 0, c.line, MULTIGRAPH_DATA_NOT_OWNED);
        state.PauseTiming();
        for (const Cord &c : cords)
            multigraph_disconnect(c.src->graph, c.src->node, 0, c.dst->node, 0);
        state.ResumeTiming();
    }
    // Shows 10,000 when all the cords were made; the two cord benchmarks compare only if this
    // count is the same in both.
    state.counters["cords"] = static_cast<double>(cords.size());
}
BENCHMARK(BM_DomainCordsPeer_MultigraphConnect)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
