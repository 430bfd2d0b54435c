/* The low-level load: classifying a file by type, the recursion list, the JSON path with its
   cache of parsed files, loadbang at the end of the outermost load, and argument padding.

   Each parsed file is kept under "<name>+<path id>" until the outermost JSON load ends, and
   every instance is built from that one dictionary. The outermost file's own tree is not kept
   (the cache goes as that load returns), nor is a tree parsed from memory: such a tree is the
   loader's alone, and takeDisposableTree lets the patcher built from it free each box's and
   cord's dictionary as soon as that element is made, while it is still in the processor's cache
   (a caller's dictionary and a cached tree are only read).

   Patcher construction nests at most 256 deep and never within 128 KB of the end of the
   thread's stack (zov::files::PatcherNesting, taken by the patcher's constructor): deeper,
   "patcher nesting too deep: %s" names the file being loaded and nothing is made, so the box
   holds a placeholder. Names of 2,048 bytes or more are refused with a console line. The
   low-level load hands the ".zovref."/".zovtut."/".zovvig." XML documents to the application
   object as "showdoc". */
#include "files/patcherload.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "data/jsonreader.h"
#include "files/devicefiles.h"
#include "files/filehandle.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/loaderstate.h"
#include "files/messagebufferfiles.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/typelist.h"
#include "files/uistandins.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/objects.h"

// Turns a named file, or text in memory, into a patcher. lowload_type sorts the file by kind,
// refuses a name already being loaded, then runs the JSON, compact or message-text loader between
// lowload_preload and lowload_postload. Parsed JSON becomes a patcher in loadFromDictionary, which
// also decides whether the new patcher may consume the tree. The loads share g_state, and reach
// the patcher and loadbang code above this layer through g_seams. What lowload_preload answers
// must be handed to lowload_postload, since only the outermost load sends the loadbang.
char g_loader_inlowload = 0;
int64_t g_jpatcher_loaddepth = 0;
short g_zov_no_unlock = 0;
short g_zov_hidethisobject = 0;
// The next value for "#0". argpad takes it and counts up, so two argument lists padded one after
// the other get different numbers.
t_atom_long g_zov_dollzerocount = 0;
// Blank until standardArguments fills it on its first call, so reach it through that function.
t_atom crosshatch[10];

namespace zov::files {

namespace {

// How many bytes of a file the patcher test reads.
constexpr t_ptr_uint kSniffBytes = 256;

// Stand-alone behaviour for each hook: most do nothing, openedLoad answers 0, and message text is
// evaluated directly by binbuf_loadeval with no extra argument. With all slots filled, the loader
// calls through g_seams without testing for null.
LoaderSeams makeDefaults()
{
    LoaderSeams s;
    s.loadbangPatcher = [](t_object *) {};
    s.clearLoadbangQueue = [] {};
    s.dequeueLoadbangs = [] {};
    s.setObexPrototype = [](t_hashtab *) {};
    s.openedLoad = [](const char *, short, uint32_t) -> long { return 0; };
    s.evaluateMessageText = [](void *b, long argc, t_atom *argv) { return binbuf_loadeval(b, argc, argv, nullptr); };
    s.nameAfterFile = [](void *, const char *, short) {};
    return s;
}

LoaderSeams g_seams = makeDefaults();

/* The loader's own state: main thread only, as every load runs there. */
struct LoaderState {
    // Above 0, lowload_postload sends no loadbang and lowload_preload leaves the queue alone.
    long suspended = 0;                       // loadbang suspension count
    t_linklist *recursion = nullptr;          // file-name symbols of the loads under way, innermost last
    // Owned by the call that finds it null and creates it; that call frees it and sets it back to
    // null. Nested loads only look up and add.
    std::unordered_map<t_symbol *, t_dictionary *> *cache = nullptr; // only during an outermost JSON load
    // 0 means no type is forced, and takeForcedPath then leaves the caller's type as it was.
    uint32_t forcedType = 0;
    short forcedPath = 0;
    // A flag of its own, because 0 is a path that can be forced.
    bool hasForcedPath = false;
    long disableOldReadAtom = 0;
    // Counts the JSON files jpatcher_load_namespace reads in full. Cache hits, the short patcher
    // test and message-text files are not counted.
    long fileReads = 0;
};
LoaderState g_state;

// Counts the PatcherNesting objects alive on this thread, refused ones included.
thread_local int t_nesting = 0;

// The patcher dictionary of the innermost load on this thread whose parsed tree is disposable.
thread_local t_dictionary *t_disposableTree = nullptr;

// Name "a" with path -2 gives "a+-2". Going through gensym makes equal keys the same pointer,
// which is what the map hashes and compares.
t_symbol *cacheKey(const char *name, short path)
{
    std::string key = name;
    key += '+';
    key += std::to_string(path);
    return gensym(key.c_str());
}

// Frees the trees and the map but does not touch g_state.cache; the caller must null it
// afterwards, or the next load would look into freed memory.
void freeCache(std::unordered_map<t_symbol *, t_dictionary *> *cache)
{
    for (auto &entry : *cache)
        zov::data::freeValueDeep(reinterpret_cast<t_object *>(entry.second));
    delete cache;
}

bool isCollectiveVolume(short path) { return path > 0; }

} // namespace

LoaderSeams defaultLoaderSeams() { return makeDefaults(); }

// A null slot in the given table falls back to its default, so a caller may fill in just the hooks
// it has. Slots are not merged with the previously installed table: passing null for one resets
// it.
void setLoaderSeams(const LoaderSeams &seams)
{
    LoaderSeams d = makeDefaults();
    LoaderSeams s = seams;
    keepDefaultWhenNull(s.loadbangPatcher, d.loadbangPatcher);
    keepDefaultWhenNull(s.clearLoadbangQueue, d.clearLoadbangQueue);
    keepDefaultWhenNull(s.dequeueLoadbangs, d.dequeueLoadbangs);
    keepDefaultWhenNull(s.setObexPrototype, d.setObexPrototype);
    keepDefaultWhenNull(s.openedLoad, d.openedLoad);
    keepDefaultWhenNull(s.evaluateMessageText, d.evaluateMessageText);
    keepDefaultWhenNull(s.nameAfterFile, d.nameAfterFile);
    g_seams = s;
}

const LoaderSeams &loaderSeams() { return g_seams; }

// Counts itself before testing, so a refused object still balances its destructor. The address of
// a local stands for the current stack position and is measured against the low end of the stack;
// a base of 0 means unknown and skips that test. With limit 0x10000 and frame 0x2F000 the distance
// is 126,976 bytes, under the margin of 131,072, so nesting is refused. The frame < limit test
// comes first because the unsigned subtraction would otherwise wrap to a huge distance.
PatcherNesting::PatcherNesting() : allowed_(true)
{
    ++t_nesting;
    char here = 0;
    const auto limit = reinterpret_cast<std::uintptr_t>(systhread_getstackbase());
    const auto frame = reinterpret_cast<std::uintptr_t>(&here);
    constexpr std::uintptr_t margin = 128 * 1024;
    const bool stackShort = limit != 0 && (frame < limit || frame - limit < margin);
    if (t_nesting > kMaxPatcherNesting || stackShort) {
        allowed_ = false;
        const char *name = innermostLoad();
        error("patcher nesting too deep: %s", *name ? name : "patcher");
    }
}

PatcherNesting::~PatcherNesting() { --t_nesting; }

// Answers an empty string, not null, when no load is under way, so callers can test the first
// character directly.
const char *innermostLoad()
{
    t_symbol *last = nullptr;
    if (g_state.recursion && linklist_last(g_state.recursion, reinterpret_cast<void **>(&last)) >= 0 && last)
        return last->s_name;
    return "";
}

long loaderFileReads() { return g_state.fileReads; }

// Answers true once per tree: the mark is cleared as it is taken, so a second call with the same
// dictionary gets false. The null test matters because a null argument would otherwise equal the
// "no disposable tree" state.
bool takeDisposableTree(t_dictionary *d)
{
    if (!d || d != t_disposableTree)
        return false;
    t_disposableTree = nullptr;
    return true;
}

bool isExternalType(uint32_t type)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_EXTERNALS, &count);
    return count > 0 && typelist_included(type, types, count);
}

// One-shot: the path and type set by loader_setpath serve the first taker and are then cleared.
// After loader_setpath(0, 5) the caller gets path 5 and keeps its own type.
bool takeForcedPath(uint32_t *type, short *path)
{
    if (g_state.forcedType)
        *type = g_state.forcedType;
    if (!g_state.hasForcedPath)
        return false;
    *path = g_state.forcedPath;
    g_state.hasForcedPath = false;
    g_state.forcedType = 0;
    return true;
}

void clearForcedPath()
{
    g_state.hasForcedPath = false;
    g_state.forcedType = 0;
}

uint32_t forcedType() { return g_state.forcedType; }

bool hasForcedPath() { return g_state.hasForcedPath; }

// Fills the ten atoms with "#0" to "#9" once; i = 3 gives "#3". Callers share the one array, so
// writing into it changes it for everybody.
t_atom *standardArguments()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 10; ++i) {
            const char text[3] = {'#', char('0' + i), 0};
            atom_setsym(crosshatch + i, gensym(text));
        }
    });
    return crosshatch;
}

// The loadbang runs inside its own event context, which must be closed before returning. Clearing
// the queue last keeps entries queued for this load from firing again at a later dequeue.
void sendLoadbangAfterLoad(t_object *patcher)
{
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_LOADBANG, 0, patcher);
    g_seams.loadbangPatcher(patcher);
    eventcontext_end();
    g_seams.clearLoadbangQueue();
}

} // namespace zov::files

using namespace zov::files;

namespace {

/* The ".zovref.", ".zovtut." and ".zovvig." XML documents go to the application's viewer. */
bool isShownDocument(const char *name)
{
    // Needs both suffixes: "x.zovref.xml" passes, "x.xml" does not. Case is ignored, and only the
    // start of the double suffix is compared.
    char suffix[256];
    fileformat_suffix(name, suffix);
    if (strcasecmp(suffix, ".xml") != 0)
        return false;
    char inner[256];
    fileformat_suffix2(name, inner);
    for (const char *kind : {".zovref.", ".zovtut.", ".zovvig."})
        if (strncasecmp(inner, kind, std::strlen(kind)) == 0)
            return true;
    return false;
}

void showDocument(const char *name, short path)
{
    char full[2048] = "";
    if (path_topathname(path, name, full) != 0)
        std::snprintf(full, sizeof full, "%s", name);
    t_atom a;
    atom_setsym(&a, gensym(full));
    if (t_object *app = zov::symbol_bound_object(gensym("zov")))
        object_method_typed(app, gensym("showdoc"), 1, &a, nullptr);
}

enum class LoadKind { None, Json, Text, Compact, Device, ShowDoc };

// None makes lowload_type answer null without a console line. The content decides between Json and
// Text: a file typed as JSON that fails the patcher test is read as message text.
LoadKind classify(const char *name, short path, uint32_t type)
{
    char suffix[256];
    fileformat_suffix(name, suffix);
    // Must come before the JSON test below: a patcher typed plain 'TEXT' but carrying a JSON
    // suffix would otherwise go to the message-text reader.
    if (type == typeCode("TEXT") && *suffix && fileformat_suffixtotype(suffix) == typeCode("JSON"))
        type = typeCode("JSON");
    if (type == typeCode("JSON") || type == typeCode("zSnp"))
        return jpatcher_dictionaryfile_isjpatcher(name, path) ? LoadKind::Json : LoadKind::Text;
    if (type == typeCode("TEXT"))
        return isShownDocument(name) ? LoadKind::ShowDoc : LoadKind::Text;
    if (type == typeCode("UlkX"))
        return LoadKind::Text;
    if (type == typeCode("zovb"))
        return LoadKind::Compact;
    if (type == typeCode("azvd"))
        return LoadKind::Device;
    return LoadKind::None;
}

/* Steps 6 and 7 of the low-level load for message text and the older compact form. */
void *loadMessageText(const char *name, short path, bool binary, short argc, t_atom *argv, short opentext)
{
    t_binbuf *b = binbuf_new();
    if (!b)
        return nullptr;
    // The lexer mode is global, so it is switched only for the duration of the read and put back
    // before the error is looked at, which covers a failed read as well.
    long previous = 0;
    if (!g_state.disableOldReadAtom)
        previous = cmdlex_setoldreadatom(1);
    const short err = binbuf_read(b, name, path, binary ? 1 : 0);
    if (!g_state.disableOldReadAtom)
        cmdlex_setoldreadatom(previous);
    void *made = nullptr;
    if (!err) {
        // The content was read but is not loadable as a patcher. With opentext it opens in a text
        // window; either way null is answered.
        if (!binbuf_chkload(b)) {
            if (opentext) {
                if (binary)
                    zov::files::openMessageBufferAsText(b);
                else
                    zov::files::openFileAsText(name, path);
            }
        } else {
            // Cleared here so that afterCompactOrText, which runs next, sees only a shortage
            // raised by this evaluation.
            g_zov_memislow = 0;
            made = g_seams.evaluateMessageText(b, argc, argv);
        }
    }
    freeobject(reinterpret_cast<t_object *>(b));
    return made;
}

// Drops a patcher built while memory ran low instead of handing out a partial one. A flag of 1
// prints the message; other nonzero values discard it silently. JSON patchers do not pass through
// here, as they get their file name from the dictionary.
void *afterCompactOrText(void *made, const char *name, short path)
{
    if (!made)
        return nullptr;
    if (g_zov_memislow) {
        if (g_zov_memislow == 1)
            error("%s: can't load, out of memory", name);
        freeobject(static_cast<t_object *>(made));
        return nullptr;
    }
    g_seams.nameAfterFile(made, name, path);
    return made;
}

/* The patcher made from a parsed file; disposable when the caller frees the tree after this
   and nothing else holds it. */
t_object *loadFromDictionary(const char *name, short path, t_dictionary *d, short argc, t_atom *argv,
                             t_symbol *classnamespace, bool disposable)
{
    t_object *inner = nullptr;
    if (!d || !dictionary_entryisdictionary(d, gensym("patcher")) ||
        dictionary_getdictionary(d, gensym("patcher"), &inner) != ZOV_ERR_NONE || !inner) {
        error("patcher file %s missing patcher!", name && *name ? name : "(buffer)");
        return nullptr;
    }
    auto *p = reinterpret_cast<t_dictionary *>(inner);
    // A cached dictionary serves several instances. Without this, a box given no arguments would
    // inherit those of the instance before: after one made with "1 2", the next would also see "1
    // 2".
    dictionary_deleteentry(p, gensym("arguments"));
    if (argc > 0 && argv)
        dictionary_appendatoms(p, gensym("arguments"), argc, argv);
    // Path 0 counts as no file, so such a patcher gets neither "filename" nor "vol" even when a
    // name is given.
    if (name && *name && path) {
        dictionary_appendsym(p, gensym("filename"), gensym(name));
        dictionary_appendlong(p, gensym("vol"), path);
    }
    t_symbol *ns = classnamespace && classnamespace != gensym("") ? classnamespace : gensym("box");
    dictionary_appendsym(p, gensym("classnamespace"), ns);
    t_atom a;
    atom_setobj(&a, p);
    // Building the patcher can load others on this thread, each setting its own mark. Saving and
    // restoring keeps an outer mark intact, and the null set for a shared tree keeps the new
    // patcher from consuming it.
    t_dictionary *outer = t_disposableTree;
    t_disposableTree = disposable ? p : nullptr;
    auto *made = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    t_disposableTree = outer;
    return made;
}

/* Parses the text and makes its patcher. The tree joins the cache of parsed files when
   mayCache and a load with a cache is under way; otherwise it is freed here, and the patcher
   may consume it while it is built. */
t_object *loadParsedText(const char *name, short path, const char *text, t_ptr_int length, short argc, t_atom *argv,
                         t_symbol *classnamespace, bool mayCache)
{
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return nullptr;
    t_atom parsed;
    // A parse that stores nothing leaves a plain integer here, so the type test below gives a null
    // top instead of reading an unset atom.
    atom_setlong(&parsed, 0);
    const t_zov_err err = jsonreader_parse_len(reader, text, length, &parsed);
    t_object *top = atom_gettype(&parsed) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&parsed)) : nullptr;
    t_object *made = nullptr;
    if (err || !top) {
        char why[JSONREADER_ERRORSTRING_SIZE] = "";
        jsonreader_errorstring(reader, text, why);
        error("error parsing patcher file %s", name && *name ? name : "(buffer)");
        error("%s", why);
    } else if (object_classname(top) != gensym("dictionary")) {
        error("patcher file %s missing patcher!", name && *name ? name : "(buffer)");
    } else {
        auto *d = reinterpret_cast<t_dictionary *>(top);
        // A tree bound for the cache must survive its first patcher, so it is not disposable.
        // Without a cache or a name, or when the key is already taken, the tree is used once and
        // may be consumed.
        const bool cached = mayCache && g_state.cache && name && *name && !g_state.cache->count(cacheKey(name, path));
        made = loadFromDictionary(name, path, d, argc, argv, classnamespace, !cached);
        // The cache takes ownership only if the insert succeeds. Loads nested in the construction
        // may have added the same key meanwhile; then top stays set and the tree is freed below.
        if (cached && g_state.cache->emplace(cacheKey(name, path), d).second)
            top = nullptr;
    }
    if (top)
        zov::data::freeValueDeep(top);
    object_free(reader); // jsonreader_free is the class's free method, not the release
    return made;
}

} // namespace

extern "C" {

// Always fills ten atoms, so outv must have room for them. Arguments 5 and 7 give a fresh number,
// 5, 7 and seven zeros; anything past the ninth argument is dropped. The arrays must not overlap,
// because outv is written while argv is still being read.
void argpad(short argc, t_atom *argv, short *outc, t_atom *outv)
{
    atom_setlong(outv, g_zov_dollzerocount++);
    short given = argv && argc > 0 ? argc : 0;
    for (short i = 1; i < 10; ++i) {
        if (i <= given)
            outv[i] = argv[i - 1];
        else
            atom_setlong(outv + i, 0);
    }
    *outc = 10;
}

// Match function for linklist_findfirst. Comparing pointers is enough because both sides are
// symbols.
long loader_findrecurse(void *a, void *b) { return a == b ? 1 : 0; }

void loader_startrecursecheck(void)
{
    if (g_state.recursion)
        linklist_chuck(g_state.recursion);
    g_state.recursion = nullptr;
}

// Answers 1 when the name is already loading and adds nothing, so the caller must not call
// loader_collapserecurse then. On 0 the name has been added and needs that call later. Only the
// name counts, not the path: two files of the same name in different folders are taken for one.
long loader_checkrecurse(const char *name)
{
    t_symbol *s = gensym(name ? name : "");
    if (g_state.recursion) {
        void *found = nullptr;
        if (linklist_findfirst(g_state.recursion, &found, &loader_findrecurse, s) >= 0)
            return 1;
    } else {
        g_state.recursion = linklist_new();
        if (!g_state.recursion)
            return 0;
        // The entries are symbols, which the list does not own; they are also taken out by the
        // chuck calls, which do not free them.
        linklist_flags(g_state.recursion, OBJ_FLAG_DATA);
    }
    linklist_append(g_state.recursion, s);
    return 0;
}

// Takes off the last entry, which is right only because loads end in the reverse order of their
// start.
void loader_collapserecurse(void)
{
    const t_atom_long n = linklist_getsize(g_state.recursion);
    if (n > 0)
        linklist_chuckindex(g_state.recursion, n - 1);
}

void loader_setpath(uint32_t type, short path)
{
    g_state.forcedType = type;
    g_state.forcedPath = path;
    g_state.hasForcedPath = true;
}

// Hands back the old value so that the caller can restore it.
long loader_setdisablesetoldreadatom(long on)
{
    const long previous = g_state.disableOldReadAtom;
    g_state.disableOldReadAtom = on;
    return previous;
}

long lowload_preload(short path)
{
    const long nested = g_loader_inlowload ? 1 : 0;
    if (!nested) {
        g_loader_inlowload = 1;
        // While loadbangs are suspended the queue may hold those of earlier loads, waiting for
        // loadbang_resume; clearing it here would lose them.
        if (g_state.suspended == 0)
            g_seams.clearLoadbangQueue();
    }
    g_zov_hidethisobject = 0;
    if (isCollectiveVolume(path))
        g_zov_no_unlock = 1;
    return nested;
}

// The load flag goes down before the loadbang is sent, so a load that the loadbang itself starts
// counts as an outermost one and gets its own loadbang. A failed load passes null and sends
// nothing.
void lowload_postload(void *patcher, long wasnested)
{
    g_zov_no_unlock = 0;
    if (wasnested)
        return;
    g_loader_inlowload = 0;
    if (g_state.suspended == 0 && patcher)
        sendLoadbangAfterLoad(static_cast<t_object *>(patcher));
}

void loadbang_suspend(void)
{
    if (g_state.suspended++ == 0)
        g_seams.clearLoadbangQueue();
}

// Calls beyond the matching suspends are ignored. After two suspends, the first resume leaves the
// count at 1 and the second releases the queue. Inside a load nothing is released here, as
// lowload_postload sends the loadbang itself once the count is 0.
void loadbang_resume(void)
{
    if (g_state.suspended <= 0)
        return;
    if (--g_state.suspended == 0 && !g_loader_inlowload)
        g_seams.dequeueLoadbangs();
}

void *lowload_type(const char *name, short path, uint32_t type, short argc, t_atom *argv, short opentext)
{
    if (!name)
        return nullptr;
    const LoadKind kind = classify(name, path, type);
    if (kind == LoadKind::None)
        return nullptr;
    if (kind == LoadKind::Device)
        return loadDeviceFile(name, path);
    if (kind == LoadKind::ShowDoc) {
        showDocument(name, path);
        return nullptr;
    }
    // Kinds answered above never join the recursion list or enter the preload bracket, so they
    // need no unwinding. From here on, a pass must reach the two closing calls at the end.
    if (loader_checkrecurse(name)) {
        error("patcher attempting to load itself: %s", name);
        error("perhaps you have mistakenly named a patcher file the same name as an object it contains. this is "
              "not permitted.");
        return nullptr;
    }
    const long nested = lowload_preload(path);
    void *made = nullptr;
    if (kind == LoadKind::Json) {
        made = jpatcher_load_namespace(name, path, argc, argv, gensym("box"));
    } else if (kind == LoadKind::Compact) {
        long newform = 0;
        if (bf_newformat(name, path, &newform) == 0) {
            if (newform) {
                g_zov_memislow = 0;
                made = afterCompactOrText(bf_fastload(name, path, 2, argc, argv), name, path);
            } else {
                made = afterCompactOrText(loadMessageText(name, path, true, argc, argv, opentext), name, path);
            }
        }
    } else {
        made = afterCompactOrText(loadMessageText(name, path, false, argc, argv, opentext), name, path);
    }
    // The name leaves the list before loadbangs run, so a loadbang may open this same file without
    // being refused as recursion.
    loader_collapserecurse();
    lowload_postload(made, nested);
    return made;
}

// Looks for the quoted key within the first 256 bytes only; a key further in is not seen and the
// file is not taken for a patcher. A read that reports an error but delivered bytes, as with a
// file shorter than the buffer, is still searched.
long jpatcher_dictionaryfile_isjpatcher(const char *name, short path)
{
    t_filehandle fh = nullptr;
    if (!name || path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0 || !fh)
        return 0;
    char bytes[kSniffBytes + 1] = {};
    t_ptr_uint count = kSniffBytes;
    const t_zov_err err = sysfile_read(fh, &count, bytes);
    sysfile_close(fh);
    if (err && count == 0)
        return 0;
    bytes[count] = '\0';
    return memmem(bytes, count, "\"patcher\"", 9) ? 1 : 0;
}

t_object *jpatcher_load(const char *name, short path, short argc, t_atom *argv)
{
    return jpatcher_load_namespace(name, path, argc, argv, gensym("box"));
}

t_object *jpatcher_load_namespace(const char *name, short path, short argc, t_atom *argv, t_symbol *classnamespace)
{
    ++g_jpatcher_loaddepth;
    bool ownsCache = false;
    t_dictionary *cached = nullptr;
    // The first load to find no cache owns one until it returns; loads nested in it find that
    // cache and reuse trees from it.
    if (g_state.cache) {
        auto found = g_state.cache->find(cacheKey(name, path));
        if (found != g_state.cache->end())
            cached = found->second;
    } else {
        g_state.cache = new std::unordered_map<t_symbol *, t_dictionary *>;
        ownsCache = true;
    }
    t_object *made = nullptr;
    if (cached) {
        made = jpatcher_load_fromdictionary_namespace(name, path, cached, argc, argv, classnamespace);
    } else if (jpatcher_dictionaryfile_isjpatcher(name, path)) {
        t_filehandle fh = nullptr;
        const short err = path_opensysfile(name, path, &fh, PATH_READ_PERM);
        if (err || !fh) {
            error("can't load patcher: error %d opening %s", err, name);
        } else {
            t_handle h = sysmem_newhandle(0);
            const t_zov_err readErr = sysfile_readtextfile(fh, h, 0, TEXT_LB_UNIX | TEXT_NULL_TERMINATE);
            sysfile_close(fh);
            ++g_state.fileReads;
            // The handle's size includes the terminating null, hence size - 1 below: a handle of
            // 101 bytes holds 100 bytes of text.
            const auto size = static_cast<t_ptr_int>(sysmem_handlesize(h));
            if (readErr || size <= 0 || !*h)
                error("jpatcher_load_namespace: patcher [%s] is too big!", name);
            else
                // The outermost file's tree would join a cache freed as soon as it returns.
                made = loadParsedText(name, path, *h, size - 1, argc, argv, classnamespace, !ownsCache);
            sysmem_freehandle(h);
        }
    }
    if (ownsCache) {
        // Only after the whole patcher is built, since nested instances were made from these
        // trees.
        freeCache(g_state.cache);
        g_state.cache = nullptr;
    }
    --g_jpatcher_loaddepth;
    return made;
}

// Without text this makes a new empty patcher rather than failing; name, path and arguments are
// then ignored.
t_object *jpatcher_load_frombuffer(const char *name, short path, const char *text, t_ptr_int length, short argc,
                                   t_atom *argv)
{
    if (text && length > 0)
        return jpatcher_load_frombuffer_namespace(name, path, text, length, argc, argv, gensym("box"));
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

t_object *jpatcher_load_frombuffer_namespace(const char *name, short path, const char *text, t_ptr_int length,
                                             short argc, t_atom *argv, t_symbol *classnamespace)
{
    return loadParsedText(name, path, text, length, argc, argv, classnamespace, true);
}

t_object *jpatcher_load_fromdictionary(const char *name, short path, t_dictionary *d, short argc, t_atom *argv)
{
    return jpatcher_load_fromdictionary_namespace(name, path, d, argc, argv, gensym("box"));
}

// The tree stays the caller's and is not consumed, but its "patcher" entry is written to:
// arguments, file name, path and class name space are set there.
t_object *jpatcher_load_fromdictionary_namespace(const char *name, short path, t_dictionary *d, short argc,
                                                 t_atom *argv, t_symbol *classnamespace)
{
    return loadFromDictionary(name, path, d, argc, argv, classnamespace, false);
}

t_object *lowload_jpatcher_frombuffer(const char *text, t_ptr_int length)
{
    const long nested = lowload_preload(0);
    // Path 0 does not make lowload_preload set this, so a patcher from memory sets it itself,
    // after that call and before the build.
    g_zov_no_unlock = 1;
    // The abstractions of a patcher from memory are parsed once per load too.
    const bool ownsCache = !g_state.cache;
    if (ownsCache)
        g_state.cache = new std::unordered_map<t_symbol *, t_dictionary *>;
    // The null name keeps the tree out of the cache, so the patcher may consume it, and makes
    // error lines say "(buffer)".
    t_object *made = jpatcher_load_frombuffer(nullptr, 0, text, length, 0, nullptr);
    if (ownsCache) {
        freeCache(g_state.cache);
        g_state.cache = nullptr;
    }
    lowload_postload(made, nested);
    return made;
}

t_object *lowload_jpatcher_frombuffer_withobexprototype(const char *text, t_ptr_int length, t_hashtab *prototype)
{
    // Handed over before the load starts, because the objects are made during it.
    g_seams.setObexPrototype(prototype);
    return lowload_jpatcher_frombuffer(text, length);
}

} // extern "C"
