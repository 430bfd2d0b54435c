/* "openfile" binds the sender's name to the patcher it opened until "closefile". "openfilefront"
   never leaves the name bound: its table keeps the patcher's id (not its address), so an entry
   whose patcher has gone is found out and dropped, and the zov object, attached to each such
   patcher, hears "free" and forgets the entry. A file name longer than the 2048 bytes the open
   copies is refused as not found rather than cut to another name.

   The open-fronts table and the glossary belong to the main thread. */

#include "app/zovpatchermessages.h"

#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/consoleshow.h"
#include "app/finder.h"
#include "app/cluewindow.h"
#include "app/zovbrowserrequests.h"
#include "browser/objectexport.h"
#include "data/dictionary.h"
#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/fileoperations.h"
#include "files/openedfiles.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/recentfiles.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "files/searchpathinternal.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "time/deferred.h"

namespace zov::app {

namespace {

using zov::sym;

// Packs four characters into one 32-bit type code, the first in the highest byte: "TEXT" (54 45 58
// 54 in hexadecimal) gives 0x54455854. The array size of five counts the closing zero, so a
// literal of another length does not compile. The cast through uint8_t keeps a character above 127
// from spreading its sign over the other bytes.
constexpr uint32_t fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// Counts the closing zero, so the longest accepted file name has 2047 bytes.
constexpr std::size_t maxFileName = 2048;
constexpr std::size_t maxTingeBoxes = 256;

/* Open-fronts table: name to patcher id. Main thread. */
std::map<t_symbol *, t_symbol *> g_openFronts;
// Set by the first "openfilefront" that has a name and a file, and not cleared afterwards. Until
// then "tinge", "showtinge" and the "free" notification return without looking at the table.
bool g_openFrontsMade = false;

// Made by the first definition with text and released by "killjargon", which puts the pointer back
// to null so that a later definition starts a new one.
t_dictionary *g_jargon_dictionary = nullptr;

// Held just long enough to copy or replace a hook. The hooks are called after it is released, so a
// hook may itself install another without a deadlock.
std::mutex g_seamLock;
ImageExporter g_imageExporter = nullptr; /* guarded by g_seamLock */
ObjectCategories g_categories;           /* guarded by g_seamLock */

// An atom that holds a null symbol does not count as a symbol, so code behind this test may read
// w_sym without a check of its own.
bool isSymbol(const t_atom *a) { return a && a->a_type == ATOM_SYMBOL && a->a_w.w_sym; }

// The binding may outlast its object or point to something that is no patcher. The address is
// therefore looked up among the live objects first, and ispatcher is asked about it just when that
// succeeds.
t_object *boundPatcher(t_symbol *name)
{
    auto *thing = name ? static_cast<t_object *>(name->s_thing) : nullptr;
    return thing && live_object_contains(thing) && ispatcher(thing) ? thing : nullptr;
}

// The deferred half of "openfile": argv[0] is the file symbol, argv[1] the path id. The return
// value is null on success too; a caller learns the outcome from name->s_thing.
void *zov_doopenfile(t_object *, t_symbol *name, short argc, t_atom *argv)
{
    if (!name || argc < 2 || !argv || !isSymbol(argv))
        return nullptr;
    // A bound name is refused whatever it is bound to, since binding the patcher below would
    // overwrite the other owner's pointer.
    if (name->s_thing) {
        error("openfile: %s: symbol in use", name->s_name);
        return nullptr;
    }
    const char *file = argv[0].a_w.w_sym->s_name;
    auto path = static_cast<short>(atom_getlong(argv + 1));
    if (std::strlen(file) >= maxFileName) {
        error("openfile: %s: file not found", file);
        return nullptr;
    }
    // The work is done on a local copy because the symbol's text is shared by whoever uses that
    // symbol. The length test above ensures that the copy is complete.
    char buf[maxFileName];
    std::strncpy(buf, file, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    // Path 0 means that no folder was given, so the file is searched for. With any other path both
    // the search and the choice by type below are skipped, and the name goes straight to fileload.
    if (path == 0) {
        static const uint32_t types[] = {fourcc("zovb"), fourcc("TEXT"), fourcc("JSON"),
                                         fourcc("zPrj"), fourcc("zZip"), fourcc("zLsn")};
        uint32_t type = 0;
        // A nonzero result means not found. On success path and type describe the file that was
        // found.
        if (locatefile_extended(buf, &path, &type, types, static_cast<short>(std::size(types)))) {
            error("openfile: %s: file not found", file);
            return nullptr;
        }
        // These three kinds are handed to dropload and leave the name unbound, so a later
        // "closefile" with that name reports that no patcher is associated.
        if (type == fourcc("zLsn") || type == fourcc("zPrj") || type == fourcc("zZip")) {
            dropload(buf, path);
            return nullptr;
        }
    }
    auto *patcher = static_cast<t_object *>(fileload(buf, path));
    if (!patcher)
        return nullptr;
    // The type is read again here because the search, which also yields it, does not run when the
    // sender gave a path.
    uint32_t opened = 0;
    path_getzovfiletype(buf, path, &opened);
    zov::files::noteOpenedFile(buf, path, opened);
    if (zgetfn(patcher, sym("front")))
        object_method(patcher, sym("front"));
    // Bound last, after "front" has been handled; from here on "closefile" and "exportimage" can
    // find the patcher by this name.
    name->s_thing = patcher;
    return nullptr;
}

// Packs file and path into the two atoms zov_doopenfile expects. The open may be queued, so a
// caller must not count on the name being bound on return. A null file is turned down by the
// symbol test there.
void zov_openfile(t_object *x, t_symbol *name, t_symbol *file, t_atom_long path)
{
    t_atom a[2];
    atom_setsym(a, file);
    atom_setlong(a + 1, path);
    defer(x, asMethod(&zov_doopenfile), name, 2, a);
}

// Goes from name to stored id to living patcher. Since the id is looked up anew on each call, a
// patcher that has gone gives null instead of a stale address.
t_object *frontPatcher(t_symbol *name)
{
    auto found = g_openFronts.find(name);
    if (found == g_openFronts.end())
        return nullptr;
    if (t_jpatcher *p = zov::patcher::patcherForId(found->second))
        return &p->ob;
    // Dropping the dead entry here lets the next "openfilefront" with this name open the file
    // again, even if no "free" notification arrived.
    g_openFronts.erase(found);
    return nullptr;
}

// Opens a file once per name. If the name's patcher is still there it is merely shown, and file
// and path are ignored: a second message with the same name and another file brings back the first
// patcher.
void zov_openfilefront(t_object *x, t_symbol *name, t_symbol *file, t_atom_long path)
{
    if (!name || !file)
        return;
    g_openFrontsMade = true;
    if (t_object *p = frontPatcher(name)) {
        object_method(p, sym("vis"));
        return;
    }
    // Borrows the ordinary "openfile" path, which hands the patcher over through the name's
    // binding. That binding is read next and undone at the end.
    zov_openfile(x, name, file, path);
    t_object *p = boundPatcher(name);
    if (!p)
        return; /* queued from another thread, or nothing opened */
    // The patcher carries its table name as an attribute, because zov_notify receives just the
    // dying patcher and needs the name to find the entry.
    object_addattr_parse(p, "openfrontname", sym("symbol"), ATTR_SET_OPAQUE_USER, "");
    object_attr_setsym(p, sym("openfrontname"), name);
    bool attached = object_attach_byptr(x, p) == ZOV_ERR_NONE;
    if (!attached) {
        // If the first attach fails, the patcher is registered under a unique name in "nobox" and
        // the attach is tried once more.
        object_register(sym("nobox"), symbol_unique(), p);
        attached = object_attach_byptr(x, p) == ZOV_ERR_NONE;
    }
    // Entered just when the attach succeeded, so that the patcher's "free" can remove the entry
    // again.
    if (attached)
        g_openFronts[name] = reinterpret_cast<t_jpatcher *>(p)->patcherid;
    // Unbinding makes the name usable for "openfile" again, which refuses a bound one. It also
    // means "closefile" does not reach this patcher by that name; the table does.
    name->s_thing = nullptr;
}

// The first symbol names an open-front patcher, the rest name boxes in it. For "tinge foo a 3 b"
// the number is skipped and boxes a and b are looked up in foo; names without a box are dropped.
// The limit of 256 counts boxes found, not arguments.
void tinge(long argc, t_atom *argv, bool open)
{
    if (!g_openFrontsMade || argc < 2 || !argv || !isSymbol(argv))
        return;
    t_object *p = frontPatcher(argv[0].a_w.w_sym);
    if (!p)
        return;
    std::vector<t_object *> boxes;
    for (long i = 1; i < argc && boxes.size() < maxTingeBoxes; ++i) {
        if (!isSymbol(argv + i))
            continue;
        if (auto *box = static_cast<t_object *>(object_method(p, sym("getnamedbox"), argv[i].a_w.w_sym)))
            boxes.push_back(box);
    }
    if (boxes.empty())
        return;
    // The sole difference between "showtinge" (open) and "tinge".
    if (open)
        object_show(static_cast<t_atom_long>(boxes.size()), boxes.data(), nullptr);
    else
        object_show_ifvisible(static_cast<t_atom_long>(boxes.size()), boxes.data(), nullptr);
}

void zov_tinge(t_object *, t_symbol *, long argc, t_atom *argv) { tinge(argc, argv, false); }
void zov_showtinge(t_object *, t_symbol *, long argc, t_atom *argv) { tinge(argc, argv, true); }

// Works on names bound by "openfile". A name that is null, unbound, or bound to something other
// than a live patcher gives the error and changes nothing.
void zov_closefile(t_object *, t_symbol *name)
{
    t_object *p = boundPatcher(name);
    if (!p) {
        error("closefile: no patcher associated with %s", name ? name->s_name : "(null)");
        return;
    }
    object_method(p, sym("clean"));
    // Unbound before the patcher is freed, so that nothing running during the free can reach it
    // through the name.
    name->s_thing = nullptr;
    object_free(p);
}

// Takes a patcher name, then optionally a file symbol, a number and four area values. The patcher
// must be bound to the name, as "openfile" leaves it, and must have a view; the first view is the
// one exported.
void zov_exportimage(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv) {
        error("exportimage: missing arguments\n");
        return;
    }
    t_object *p = isSymbol(argv) ? boundPatcher(argv[0].a_w.w_sym) : nullptr;
    if (!p) {
        error("exportimage: no patcher associated with %s", isSymbol(argv) ? argv[0].a_w.w_sym->s_name : "(null)");
        return;
    }
    t_object *view = jpatcher_get_firstview(p);
    if (!view) {
        error("exportimage: no patcherview for patcher");
        return;
    }
    // The optional arguments are taken by position and type. "exportimage foo out 1 0 0 320 240"
    // gives file out, flag 1 and area 0 0 320 240. In "exportimage foo 0 0 320 240" the first 0 is
    // taken as the flag, three values remain, and the area stays all zeros.
    long i = 1;
    t_symbol *file = nullptr;
    t_atom_long flag = 0;
    double area[4] = {0, 0, 0, 0};
    if (i < argc && isSymbol(argv + i))
        file = argv[i++].a_w.w_sym;
    if (i < argc && (argv[i].a_type == ATOM_LONG || argv[i].a_type == ATOM_FLOAT))
        flag = atom_getlong(argv + i++);
    if (argc - i >= 4)
        for (double &v : area)
            v = atom_getfloat(argv + i++);
    // Copied under the lock and called outside it. With no exporter installed the message ends
    // here without an error.
    ImageExporter exporter;
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        exporter = g_imageExporter;
    }
    if (exporter)
        exporter(view, file, flag, area);
}

/* The help opener of the documentation layer finds no help file in this program. */
void zov_openhelp(t_object *, t_symbol *name) { error("no help file found for %s", name ? name->s_name : ""); }

void zov_paths(t_object *)
{
    post("-- startup paths:");
    path_printnamed("zov-startup");
    post("-- search paths:");
    path_printlist(zov::files::listOfKind(PATHLIST_SEARCH));
    post("-- help paths:");
    path_printlist(zov::files::listOfKind(PATHLIST_HELP));
    post("-- action paths:"); /* "setactionpath" keeps no folders */
    post("-- current default paths:");
    // A default path of 0 means none is set, and nothing is printed under the heading.
    if (short folder = path_getdefault()) {
        char name[MAX_PATH_CHARS];
        if (path_topathname(folder, "", name) == 0)
            post("%s", name);
    }
}

// Lists the box classes that have a path. The sign of the path decides the text: 0 is skipped, a
// negative one is a folder and is printed with the class name, a positive one is reported as
// coming from a collective.
void zov_externs(t_object *)
{
    post("Installed external objects");
    long count = 0;
    t_symbol **names = nullptr;
    if (class_namespace_getclassnames(sym("box"), &count, &names) != ZOV_ERR_NONE || !names)
        return;
    for (long i = 0; i < count; ++i) {
        t_class *c = class_findbyname(sym("box"), names[i]);
        const short path = c ? class_getpath(c) : 0;
        if (!path)
            continue;
        std::string line;
        if (path < 0) {
            char folder[MAX_PATH_CHARS];
            if (path_topathname(path, "", folder) != 0)
                continue;
            line = folder;
            // Adds a slash just where it is lacking: folder "/ext" and class "foo" give
            // "/ext/foo", and so does "/ext/".
            if (line.empty() || line.back() != '/')
                line += '/';
            line += names[i]->s_name;
        } else {
            line = std::string(names[i]->s_name) + " (installed from a collective)";
        }
        post(" %s", line.c_str());
    }
    // The array of names belongs to this function once the call succeeds; the symbols in it do not
    // and are left alone.
    sysmem_freeptr(names);
}

void zov_dumppathcache(t_object *) { path_dumppathcache(); }
void zov_pathtest(t_object *x, t_symbol *name, t_atom_long) { path_test(x, name); }

void zov_sendapppath(t_object *, t_symbol *receiver)
{
    if (t_object *to = zovReceiver(receiver))
        path_sendapppath(to);
}

/* Each recent entry's full path name goes to the receiver as a message of its own, in list order. */
void sendRecentList(t_symbol *receiver, bool projects)
{
    // The receiver is settled before the list is fetched, so with nobody to answer there is no
    // list to release.
    t_object *to = zovReceiver(receiver);
    if (!to)
        return;
    long count = 0;
    t_atom *atoms = nullptr;
    if (projects)
        recent_project_getlist(&count, &atoms);
    else
        recent_getlist(&count, &atoms);
    // The path name itself is the message selector and has no arguments, so the receiver must
    // accept arbitrary messages. Empty entries are skipped.
    for (long i = 0; i < count; ++i)
        if (t_symbol *name = atom_getsym(atoms + i); name && name->s_name[0])
            typedmess(to, name, 0, nullptr);
    if (atoms)
        sysmem_freeptr(atoms);
}

void zov_sendrecentlist(t_object *, t_symbol *receiver) { sendRecentList(receiver, false); }
void zov_sendrecentprojectlist(t_object *, t_symbol *receiver) { sendRecentList(receiver, true); }

// Serves both "recentfile" and "recentproject". The selector is not passed in, so the type
// argument is what can tell a project from another file.
void zov_recentfile(t_object *x, t_symbol *type, t_symbol *fullname, long number)
{
    recent_recentfile(x, type, fullname, number);
}

// Also bound to "setsearchpath_nonrecursive"; the selector s is passed on, which lets the callee
// tell the two messages apart.
void zov_setsearchpath(t_object *x, t_symbol *s, long argc, t_atom *argv) { path_setsearchpath(x, s, argc, argv); }
void zov_sethelppath(t_object *x, t_symbol *name) { path_sethelppath(x, name); }
void zov_setactionpath(t_object *x, t_symbol *name) { path_setactionpath(x, name); }

void zov_addfiletosearchpath(t_object *, t_symbol *name)
{
    if (name && name->s_name[0])
        path_addfile(name->s_name);
}

void zov_removefilefromsearchpath(t_object *, t_symbol *name)
{
    if (name && name->s_name[0])
        path_removefile(name->s_name);
}

// Extension and type symbols aside, the arguments are optional, and one of the wrong type falls
// back to its default without shifting the others: a float in third place gives flags 0, and a
// symbol after it is still the description.
void zov_fileformat(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv || !isSymbol(argv) || !isSymbol(argv + 1))
        return;
    const t_atom_long flags = argc > 2 && argv[2].a_type == ATOM_LONG ? argv[2].a_w.w_long : 0;
    t_symbol *description = argc > 3 && isSymbol(argv + 3) ? argv[3].a_w.w_sym : sym("");
    t_symbol *kind = argc > 4 && isSymbol(argv + 4) ? argv[4].a_w.w_sym : sym("");
    fileformat_add(argv[0].a_w.w_sym, argv[1].a_w.w_sym, flags, description, kind);
}

void zov_formats(t_object *) { fileformat_printlist(); }
void zov_definesniffer(t_object *x, t_symbol *s, long argc, t_atom *argv) { fileformat_definesniffer(x, s, argc, argv); }
void zov_definekind(t_object *x, t_symbol *s, long argc, t_atom *argv) { filekind_define(x, s, argc, argv); }
void zov_dumpkinds(t_object *) { filekind_dump(); }

void zov_setremotelessonurl(t_object *, t_symbol *address)
{
    // The slot holds the address symbol itself under an object pointer's type. Code that reads it
    // must cast back to t_symbol and must not send it messages. A null address empties the slot.
    sym("##remotelessonurl##")->s_thing = reinterpret_cast<t_object *>(address);
}

// Splits the support folder into its own name and its parent, then asks a temporary workspace
// object to reveal that name inside the parent. Without a support folder, a parent or the
// workspace class it does nothing.
void zov_reveal_resources(t_object *, t_symbol *, long, t_atom *)
{
    const short support = path_getsupportpath();
    char name[MAX_PATH_CHARS] = "";
    short parent = 0;
    if (!support || path_getname(support, name, &parent) != 0 || !parent)
        return;
    if (!class_findbyname(sym("nobox"), sym("workspace")))
        return;
    auto *workspace = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")));
    if (!workspace)
        return;
    // The untyped method call passes pointer-sized arguments, so the short path id is widened
    // first.
    object_method(workspace, sym("revealinfinder"), reinterpret_cast<void *>(static_cast<intptr_t>(parent)),
                  name);
    object_free(workspace);
}

// Joins the atoms after the term into one text: "definejargon foo a short text" files the three
// words under foo. The term "clear" is refused because "jargon clear" means wiping the clue and
// could never show a definition.
void zov_definejargon(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv || !isSymbol(argv) || argv[0].a_w.w_sym == sym("clear"))
        return;
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(argc - 1, argv + 1, &size, &text, 0) != ZOV_ERR_NONE || !text)
        return;
    // An empty text is not stored, so an earlier definition of the term stays, and no dictionary
    // is made for it.
    if (*text) {
        if (!g_jargon_dictionary)
            g_jargon_dictionary = dictionary_new();
        if (!g_jargon_dictionary)
            error("could not initialize jargon dictionary");
        else
            dictionary_appendstring(g_jargon_dictionary, argv[0].a_w.w_sym, text);
    }
    sysmem_freeptr(text);
}

// Shows a term's text in the clue window. "clear", or a first argument that is no symbol, wipes
// the window instead; an unknown term leaves it as it was.
void zov_jargon(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    if (!isSymbol(argv) || argv[0].a_w.w_sym == sym("clear")) {
        jclue_clear();
        return;
    }
    const char *text = nullptr;
    // The text still belongs to the dictionary and is not freed here, unlike the one built in
    // zov_definejargon.
    if (g_jargon_dictionary && dictionary_getstring(g_jargon_dictionary, argv[0].a_w.w_sym, &text) == ZOV_ERR_NONE &&
        text)
        jclue_writetext(-1, argv[0].a_w.w_sym->s_name, text);
}

void zov_killjargon(t_object *)
{
    if (g_jargon_dictionary)
        object_free(g_jargon_dictionary);
    g_jargon_dictionary = nullptr;
}

// Gives zov_notify, which returns nothing, the error result that a "notify" handler answers with.
t_zov_err zov_notify_message(t_object *x, t_symbol *s, t_symbol *msg, t_object *sender, void *data)
{
    zov_notify(x, s, msg, sender, data);
    return ZOV_ERR_NONE;
}

// Returns a copy of the whole set, so the callers test and call a hook from one consistent
// installation without holding the lock.
ObjectCategories installedCategories()
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    return g_categories;
}

// Without an installed hook the request is dropped, not kept for later; the hook must be in place
// before the messages that need it.
void zov_addobjecttocategory(t_object *, t_symbol *object, t_symbol *category)
{
    const ObjectCategories categories = installedCategories();
    if (categories.addObjectToCategory && object && category)
        categories.addObjectToCategory(object, category);
}

void zov_setbadgeforcategory(t_object *, t_symbol *category, t_symbol *badge)
{
    const ObjectCategories categories = installedCategories();
    if (categories.setCategoryBadge && category && badge)
        categories.setCategoryBadge(category, badge);
}

/* The third symbol of "oblist" is accepted and not used. */
void zov_oblist(t_object *, t_symbol *category, t_symbol *classname, t_symbol *) { finder_symaddclass(category, classname); }
void zov_findertest(t_object *) { finder_test(); }

void zov_exportobjects_message(t_object *x, t_symbol *file) { zov_exportobjects(x, file); }

// Two empty handlers are needed because the parameters must match a row's type codes: this one
// fits ATOM_VARLIST, which passes selector, count and atoms, and the next fits rows without
// arguments.
void patcherNothing(t_object *, t_symbol *, long, t_atom *) {}
void zov_nothing_none(t_object *) {}

// The type codes must agree with the handler's parameters, since asMethod hides the real signature
// from the compiler. An empty list means no arguments beyond the object. Rows are registered in
// this order.
const ZovMessage patcherRows[] = {
    {"openfile", asMethod(&zov_openfile), {ATOM_SYMBOL, ATOM_SYMBOL, ATOM_LONG_OPT}},
    {"openfilefront", asMethod(&zov_openfilefront), {ATOM_SYMBOL, ATOM_SYMBOL, ATOM_LONG_OPT}},
    {"openhelp", asMethod(&zov_openhelp), {ATOM_SYMBOL}},
    {"tinge", asMethod(&zov_tinge), {ATOM_VARLIST}},
    {"showtinge", asMethod(&zov_showtinge), {ATOM_VARLIST}},
    {"notify", asMethod(&zov_notify_message), {ATOM_NOTCALLABLE}},
    {"exportimage", asMethod(&zov_exportimage), {ATOM_VARLIST}},
    {"closefile", asMethod(&zov_closefile), {ATOM_SYMBOL}},
    {"buildcollective", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"updatepath", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"paths", asMethod(&zov_paths), {}},
    {"externs", asMethod(&zov_externs), {}},
    {"dumppathcache", asMethod(&zov_dumppathcache), {}},
    {"pathtest", asMethod(&zov_pathtest), {ATOM_SYMBOL_OPT, ATOM_LONG_OPT}},
    {"sendapppath", asMethod(&zov_sendapppath), {ATOM_SYMBOL}},
    {"recentfile", asMethod(&zov_recentfile), {ATOM_SYMBOL, ATOM_SYMBOL, ATOM_LONG_OPT}},
    {"recentproject", asMethod(&zov_recentfile), {ATOM_SYMBOL, ATOM_SYMBOL, ATOM_LONG_OPT}},
    {"sendrecentlist", asMethod(&zov_sendrecentlist), {ATOM_SYMBOL}},
    {"sendrecentprojectlist", asMethod(&zov_sendrecentprojectlist), {ATOM_SYMBOL}},
    {"setsearchpath", asMethod(&zov_setsearchpath), {ATOM_VARLIST}},
    {"setsearchpath_nonrecursive", asMethod(&zov_setsearchpath), {ATOM_VARLIST}},
    {"sethelppath", asMethod(&zov_sethelppath), {ATOM_SYMBOL_OPT}},
    {"setactionpath", asMethod(&zov_setactionpath), {ATOM_SYMBOL_OPT}},
    {"addfiletosearchpath", asMethod(&zov_addfiletosearchpath), {ATOM_SYMBOL}},
    {"removefilefromsearchpath", asMethod(&zov_removefilefromsearchpath), {ATOM_SYMBOL}},
    {"fileformat", asMethod(&zov_fileformat), {ATOM_VARLIST}},
    {"formats", asMethod(&zov_formats), {}},
    {"definesniffer", asMethod(&zov_definesniffer), {ATOM_VARLIST}},
    {"definekind", asMethod(&zov_definekind), {ATOM_VARLIST}},
    {"dumpkinds", asMethod(&zov_dumpkinds), {}},
    {"oblist", asMethod(&zov_oblist), {ATOM_SYMBOL, ATOM_SYMBOL, ATOM_SYMBOL_OPT}},
    {"findertest", asMethod(&zov_findertest), {}},
    {"reveal_resources", asMethod(&zov_reveal_resources), {ATOM_VARLIST}},
    {"openfiles_from_virerorud", asMethod(&zov_openfiles_from_virerorud), {ATOM_VARLIST}},
    {"removefiles_from_virerorud", asMethod(&zov_removefiles_from_virerorud), {ATOM_VARLIST}},
    {"tagfiles_from_virerorud", asMethod(&zov_tagfiles_from_virerorud), {ATOM_VARLIST}},
    {"gettranslation_from_virerorud", asMethod(&zov_gettranslation_from_virerorud), {ATOM_NOTCALLABLE}},
    {"jargon", asMethod(&zov_jargon), {ATOM_VARLIST}},
    {"definejargon", asMethod(&zov_definejargon), {ATOM_VARLIST}},
    {"killjargon", asMethod(&zov_killjargon), {}},
    {"addobjecttocategory", asMethod(&zov_addobjecttocategory), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"setbadgeforcategory", asMethod(&zov_setbadgeforcategory), {ATOM_SYMBOL, ATOM_SYMBOL}},
    {"setremotelessonurl", asMethod(&zov_setremotelessonurl), {ATOM_SYMBOL}},
    {"exportobjects", asMethod(&zov_exportobjects_message), {ATOM_SYMBOL_OPT}},
    {"newfilebrowser", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.reset", asMethod(&zov_nothing_none), {}},
    {"userdb.reset", asMethod(&zov_nothing_none), {}},
    {"userdb.purge", asMethod(&zov_nothing_none), {}},
    {"db.filter", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.flushorphans", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.object_addinternal", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.addvirtual", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.object_typed", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.addobjectmetadata", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.addmetadata", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.updatemetadata", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.exportmetadata", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.importmetadata", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.log", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.dump", asMethod(&patcherNothing), {ATOM_VARLIST}},
    {"db.search", asMethod(&patcherNothing), {ATOM_VARLIST}},
};

} // namespace

// The result points into a constant table that lasts as long as the program, so it may be kept and
// must not be freed.
ZovMessageRows zovPatcherRows() { return {patcherRows, std::size(patcherRows)}; }

// A null exporter is allowed and turns the export off; "exportimage" still checks its arguments
// and the patcher.
void setImageExporter(ImageExporter exporter)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_imageExporter = exporter;
}

// A lookup that may also erase a dead entry, so it too belongs on the main thread.
t_object *openFrontPatcher(t_symbol *name) { return frontPatcher(name); }

// Replaces the whole set at once; a hook left null in the new set disables its message.
void setObjectCategories(const ObjectCategories &categories)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_categories = categories;
}

} // namespace zov::app

using namespace zov::app;

// Reacts just to "free" from a patcher in the open-fronts table. The name is read from the
// sender's "openfrontname" attribute, the entry is erased, and then the zov object detaches. If
// frontPatcher has already dropped the entry, there is nothing left to do.
extern "C" void zov_notify(t_object *x, t_symbol *, t_symbol *message, t_object *sender, void *)
{
    if (message != gensym("free") || !g_openFrontsMade || !sender)
        return;
    t_symbol *name = object_attr_getsym(sender, gensym("openfrontname"));
    auto found = name ? g_openFronts.find(name) : g_openFronts.end();
    if (found == g_openFronts.end())
        return;
    g_openFronts.erase(found);
    object_detach_byptr(x, sender);
}
