/* Loading a patcher from its dictionary form: the patcher's own keys in their order, then
   the contents (styles, parameters, boxes, cords). Values of the wrong type, non-finite or
   out-of-range numbers and wrong counts are skipped: the default stays.

   A paste from the loader's own parsed file (zov::files::takeDisposableTree) frees each element
   of "boxes" and "lines" once it is built and leaves the number 0 in its place; "#PD" then
   shows the elements not yet built. Any other dictionary is left as it was given. */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "box/style.h"
#include "box/stylepatcher.h"
#include "data/dictionaryinternals.h"
#include "data/jsonreader.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/patcherload.h"
#include "kernel/atomarray.h"
#include "kernel/classicutilities.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/snapshots.h"
#include "patcher/patcher.h"
#include "patcher/dependencies.h"
#include "patcher/patcherkeys.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"

using namespace zov::patcher;

namespace {

// Larger magnitudes are no geometry, colour or size a patcher can have.
constexpr double kLargestNumber = 1.0e9;

// Accepts integers and finite floats from -1e9 to 1e9, both limits included. Symbols, NaN and
// infinities fail, so the setters fed through numbersUnder do not see them.
bool isNumber(const t_atom *a)
{
    const long type = atom_gettype(a);
    if (type == ATOM_LONG) {
        // Compared on both sides: the most negative integer has no absolute value.
        const t_atom_long v = atom_getlong(a), limit = static_cast<t_atom_long>(kLargestNumber);
        return v >= -limit && v <= limit;
    }
    return type == ATOM_FLOAT && std::isfinite(atom_getfloat(a)) && std::fabs(atom_getfloat(a)) <= kLargestNumber;
}

/* The atoms under key with strings as symbols, when the key exists; valid only while d lives. */
bool entryAtoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv)
{
    // A missing key leaves the caller's argc and argv untouched, which is why callers start them
    // at 0 and null.
    t_dictionary_entry *e = zov::data::entryOf(d, key);
    if (!e)
        return false;
    zov::data::entryAtoms(e, true, argc, argv);
    // A key that is present but holds no atoms counts as absent.
    return *argc > 0 && *argv;
}

// One bad atom refuses the whole entry, so a rectangle is never half applied. Only the lower bound
// on the count is tested here; callers that need an exact count or an upper bound test argc
// themselves.
bool numbersUnder(t_dictionary *d, t_symbol *key, long minimum, long *argc, t_atom **argv)
{
    if (!entryAtoms(d, key, argc, argv) || *argc < minimum)
        return false;
    for (long i = 0; i < *argc; ++i)
        if (!isNumber(*argv + i))
            return false;
    return true;
}

// Requires exactly one atom, and leaves the output unchanged on failure so that a caller's default
// survives.
bool symbolUnder(t_dictionary *d, t_symbol *key, t_symbol **out)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!entryAtoms(d, key, &argc, &argv) || argc != 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return false;
    *out = atom_getsym(argv);
    return true;
}

// A float is accepted too and loses its fraction: 2.7 reads as 2. On failure the output keeps the
// caller's default.
bool integerUnder(t_dictionary *d, t_symbol *key, t_atom_long *out)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!numbersUnder(d, key, 1, &argc, &argv) || argc != 1)
        return false;
    *out = atom_getlong(argv);
    return true;
}

/* Sets an attribute from a key, through the attribute's setter, when the value has the kind
   the attribute takes. */
enum class Kind { Symbol, Integer, Number, Numbers3, Numbers4 };

// The key and the attribute may have different names, as with "bgcolor", which sets
// "locked_bgcolor". A value of the wrong kind or count returns without calling the setter, so the
// default stays.
void applyKey(t_jpatcher *x, t_dictionary *d, const char *key, const char *attribute, Kind kind)
{
    t_symbol *k = gensym(key);
    long argc = 0;
    t_atom *argv = nullptr;
    bool ok = false;
    switch (kind) {
    case Kind::Symbol: {
        t_symbol *s = nullptr;
        ok = symbolUnder(d, k, &s);
        break;
    }
    case Kind::Integer:
    case Kind::Number:
        ok = numbersUnder(d, k, 1, &argc, &argv) && argc == 1;
        break;
    case Kind::Numbers3:
        // Three or four numbers pass, so a colour may leave out its last component; two or five
        // are refused.
        ok = numbersUnder(d, k, 3, &argc, &argv) && argc <= 4;
        break;
    case Kind::Numbers4:
        ok = numbersUnder(d, k, 4, &argc, &argv) && argc == 4;
        break;
    }
    if (!ok)
        return;
    // The atoms are fetched again because the Symbol case tested them through symbolUnder, which
    // leaves argc and argv here at 0 and null.
    entryAtoms(d, k, &argc, &argv);
    object_attr_setvalueof(x, gensym(attribute), argc, argv);
}

void applySameName(t_jpatcher *x, t_dictionary *d, const char *key, Kind kind) { applyKey(x, d, key, key, kind); }

/* A patcher that names no toolbar set keeps the documents' one. The program's own windows name
   theirs: the empty symbol, or a number or nothing, for none; an inspector's set is followed by
   its kind. */
void readToolbarSet(t_jpatcher *x, t_dictionary *d)
{
    // The entry is looked up directly, not through the local entryAtoms helper, because that
    // helper treats an empty entry as absent. Here a present but empty entry must still set the
    // empty symbol, while a missing one must change nothing.
    t_dictionary_entry *e = zov::data::entryOf(d, gensym("toolbarid"));
    if (!e)
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    zov::data::entryAtoms(e, true, &argc, &argv);
    t_atom set;
    atom_setsym(&set, argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym(""));
    object_attr_setvalueof(x, gensym("toolbarid"), 1, &set);
}

// Keeps the patcher's arguments as an attribute on this one object. It has to run before the
// contents are loaded, since restoreParameters reads the attribute to fill in the # arguments.
void readArguments(t_jpatcher *x, t_dictionary *d)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!entryAtoms(d, gensym("arguments"), &argc, &argv))
        return;
    t_symbol *name = gensym("arguments");
    // The attribute is added only once, so a second load of the same patcher just replaces its
    // value.
    if (!object_attr_get(&x->ob, name))
        object_addattr(&x->ob, attribute_new("arguments", gensym("atom"), 0, nullptr, nullptr));
    object_attr_setvalueof(x, name, argc, argv);
    object_attr_addattr_parse(&x->ob, "arguments", "invisible", gensym("long"), 0, "1");
}

// Copies the opening rectangle over the default one, position and size separately. A pair counts
// only when both of its numbers are nonzero: 100 80 0 0 moves the window but keeps its size, and 0
// 80 400 300 changes only the size.
void readOpenRect(t_jpatcher *x)
{
    const t_rect &r = x->openrect;
    if (r.x != 0 && r.y != 0) {
        x->defrect.x = r.x;
        x->defrect.y = r.y;
    }
    if (r.width != 0 && r.height != 0) {
        x->defrect.width = r.width;
        x->defrect.height = r.height;
    }
}

// Takes the file name and path number from the dictionary, or else from values stored on the
// patcher object under the same names.
void readFileIdentity(t_jpatcher *x, t_dictionary *d)
{
    t_symbol *filename = nullptr;
    if (!symbolUnder(d, gensym("filename"), &filename))
        object_obex_lookupsym(x, gensym("filename"), &filename);
    t_atom_long vol = 0;
    if (!integerUnder(d, gensym("vol"), &vol))
        object_obex_lookuplong(x, gensym("vol"), &vol);
    // The number is narrowed to a short below, so one outside that range becomes 0 instead of
    // wrapping: 40000 would otherwise turn into -25536, a different path.
    if (vol < -32768 || vol > 32767)
        vol = 0;
    // The file is set only when both name and path number are known; otherwise just the number is
    // stored.
    if (filename && filename != names().empty && vol != 0)
        jpatcher_filename(x, filename->s_name, static_cast<short>(vol));
    else
        x->vol = vol;
}

/* A patcher read from a snippet file is a snippet even when its dictionary says nothing of
   it: its information starts as its name without the file's suffix. */
t_dictionary *snippetInfoOfFile(t_jpatcher *x)
{
    constexpr uint32_t kSnippetType = 0x7a536e70; // 'zSnp'
    constexpr uint32_t kJsonType = 0x4a534f4e;    // 'JSON'
    // Relies on the file name and path number already being set, so readFileIdentity must have run
    // first. The returned dictionary belongs to the caller.
    if (!x->filename || x->filename == names().empty || x->vol == 0)
        return nullptr;
    t_fileinfo info{};
    if (path_fileinfo(x->filename->s_name, static_cast<short>(x->vol), &info) != 0 || info.type != kSnippetType)
        return nullptr;
    std::string name = x->name ? x->name->s_name : "";
    // The suffix is stripped in place, so the name is copied into a writable buffer with its own
    // terminator. The symbol's text is shared and must not be edited.
    std::vector<char> stripped(name.begin(), name.end());
    stripped.push_back('\0');
    const uint32_t types[] = {kJsonType, kSnippetType};
    fileformat_stripsuffix(stripped.data(), types, 2);
    t_dictionary *info_ = dictionary_new();
    if (info_)
        dictionary_appendsym(info_, gensym("name"), gensym(stripped.data()));
    return info_;
}

// Returns null when the key is missing or holds something else. The result still belongs to d, so
// callers that keep or alter it clone it first.
t_dictionary *dictionaryUnder(t_dictionary *d, t_symbol *key)
{
    t_object *o = nullptr;
    if (dictionary_entryisdictionary(d, key) && dictionary_getdictionary(d, key, &o) == ZOV_ERR_NONE)
        return reinterpret_cast<t_dictionary *>(o);
    return nullptr;
}

// Hands the saved parameter values to the patcher's parameter hub, with # arguments replaced by
// the patcher's own arguments. It runs before the boxes are made.
void restoreParameters(t_jpatcher *x, t_dictionary *d)
{
    t_dictionary *parameters = dictionaryUnder(d, gensym("parameters"));
    if (!parameters)
        return;
    // The replacement below rewrites values, so it works on a clone and the source dictionary
    // keeps its # forms.
    t_dictionary *copy = dictionary_clone(parameters);
    if (!copy)
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_get(&x->ob, gensym("arguments")) &&
        object_attr_getvalueof(x, gensym("arguments"), &argc, &argv) == ZOV_ERR_NONE && argc > 0) {
        long keycount = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys_ordered(copy, &keycount, &keys);
        for (long i = 0; i < keycount; ++i) {
            // Declared inside the loop so that each key starts with an empty holder for its
            // original atoms.
            zov::OwnedAtoms original;
            dictionary_replaceargs(copy, keys[i], argc, argv, '#', 0, &original.count, &original.atoms);
        }
        dictionary_freekeys(copy, keycount, keys);
    }
    sysmem_freeptr(argv);
    if (t_object *hub = parameter_get_hub_for_patcher(jpatcher_get_hubholder(x), 1))
        object_method(hub, gensym("restorefromdictionary"), copy);
    // The clone is freed whether or not a hub was found.
    object_free(copy);
}

/* Frees an element of the loader's own parsed file once it is built, while it is still in the
   processor's cache; the slot keeps a number so that the tree's own free skips it. */
void disposeElement(t_atom *element)
{
    zov::data::freeValueDeep(static_cast<t_object *>(atom_getobj(element)));
    atom_setlong(element, 0);
}

// Builds one box for each dictionary in the "boxes" array and skips elements of any other kind.
// The array itself keeps its length, because consumed elements are overwritten in place and not
// removed.
void makeBoxes(t_jpatcher *x, t_dictionary *d, bool styleClashed, bool consume)
{
    t_object *array = nullptr;
    if (!dictionary_entryisatomarray(d, gensym("boxes")) || dictionary_getatomarray(d, gensym("boxes"), &array))
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &argc, &argv);
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_OBJECT || object_classname(atom_getobj(argv + i)) != names().dictionary)
            continue;
        // Starts out zeroed so that, if no box is written to it, the type test below fails and no
        // stale pointer is used.
        t_atom result{};
        jpatcher_newobject(x, nullptr, 1, argv + i, &result);
        if (styleClashed && atom_gettype(&result) == ATOM_OBJECT)
            jpatcher_checkstylename(&x->ob, static_cast<t_object *>(atom_getobj(&result)));
        // Disposal comes last in the pass because the box is built from this element.
        if (consume)
            disposeElement(argv + i);
    }
}

// Runs after makeBoxes, since a cord can only join boxes that already exist. Each element must
// wrap its cord under "patchline"; one that does not is skipped and is not disposed of either.
void makeLines(t_jpatcher *x, t_dictionary *d, bool consume)
{
    t_class *cord = class_findbyname(names().nobox, gensym("jpatchline"));
    t_object *array = nullptr;
    if (!cord || !dictionary_entryisatomarray(d, gensym("lines")) || dictionary_getatomarray(d, gensym("lines"), &array))
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &argc, &argv);
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_OBJECT || object_classname(atom_getobj(argv + i)) != names().dictionary)
            continue;
        t_dictionary *line = dictionaryUnder(static_cast<t_dictionary *>(atom_getobj(argv + i)), gensym("patchline"));
        if (!line)
            continue;
        // The patcher goes in as the first argument and the cord's dictionary as the second; the
        // new object is not kept here.
        t_atom args[2] = {zov::objectAtom(x), zov::objectAtom(line)};
        object_new_typed(names().nobox, gensym("jpatchline"), 2, args);
        if (consume)
            disposeElement(argv + i);
    }
}

// The list is created at the first symbol found, so a missing key or one without symbols leaves a
// null list null. An existing list is added to, not replaced.
void appendSymbols(t_dictionary *d, t_symbol *key, t_linklist **list)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!entryAtoms(d, key, &argc, &argv))
        return;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_SYMBOL)
            continue;
        if (!*list)
            *list = linklist_new();
        linklist_append(*list, atom_getsym(argv + i));
    }
}

} // namespace

extern "C" {

// Reads the patcher's settings first and its contents last, because the boxes are built against
// those settings. The construction lock is held throughout. A null patcher or dictionary returns
// success and does nothing.
t_zov_err jpatcher_fromdictionary(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_NONE;
    ConstructionLock hold;
    jpatcher_initdefaults(x);
    t_object *holder = nullptr;
    const bool storedBox = dictionary_getobject(d, names().poundbox, &holder) == ZOV_ERR_NONE && holder;
    // The holder is put on the patcher only for the duration of the load and is taken off again
    // near the end.
    if (storedBox)
        object_obex_storeflags(x, names().poundbox, holder, 0);
    readArguments(x, d);
    t_atom_long fileversion = 0;
    integerUnder(d, gensym("fileversion"), &fileversion);
    // Holds the file's own version, or 0 when it names none, while the contents are built. It is
    // set to 1 only after everything has been read.
    x->fileversion = fileversion;
    t_symbol *space = nullptr;
    jpatcher_setclassnamespace(x, symbolUnder(d, gensym("classnamespace"), &space) ? space : nullptr);

    applySameName(x, d, "rect", Kind::Numbers4);
    applySameName(x, d, "defrect", Kind::Numbers4);
    applySameName(x, d, "openrect", Kind::Numbers4);
    applyKey(x, d, "bgcolor", "locked_bgcolor", Kind::Numbers3);
    applySameName(x, d, "editing_bgcolor", Kind::Numbers3);
    applyKey(x, d, "default_fontname", "fontname", Kind::Symbol);
    applyKey(x, d, "default_fontface", "fontface", Kind::Integer);
    // Files of version 0 keep their font size: converting it needs the fonts' metrics.
    applyKey(x, d, "default_fontsize", "fontsize", Kind::Number);
    applySameName(x, d, "subpatcher_template", Kind::Symbol);
    for (const char *key : {"bglocked", "boxanimatetime", "openinpresentation"})
        applySameName(x, d, key, Kind::Integer);
    applySameName(x, d, "globalpatchername", Kind::Symbol);
    readToolbarSet(x, d);
    applySameName(x, d, "tallnewobj", Kind::Integer);
    t_atom_long grid = 0;
    // Only the value 2 turns the grid on at opening; 0 and 1 both turn it off, and a missing key
    // keeps the default.
    if (integerUnder(d, gensym("gridonopen"), &grid))
        x->gridonopen = grid == 2;
    if (integerUnder(d, gensym("gridsnaponopen"), &grid))
        x->gridsnaponopen = grid == 2;
    for (const char *key : {"objectsnaponopen", "statusbarvisible", "toolbarvisible", "lefttoolbarpinned",
                            "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned",
                            "toolbars_unpinned_last_save", "enablehscroll", "enablevscroll"})
        applySameName(x, d, key, Kind::Integer);
    applySameName(x, d, "defaultfocusbox", Kind::Symbol);
    // Stays 0 when the key is missing, which skips the step after the paste that takes defaults
    // from the boxes.
    t_atom_long imprint = 0;
    integerUnder(d, gensym("imprint"), &imprint);
    applySameName(x, d, "devicewidth", Kind::Number);
    for (const char *key : {"showrootpatcherontab", "showontab", "workspacedisabled"})
        applySameName(x, d, key, Kind::Integer);
    for (const char *key : {"description", "digest", "tags"})
        applySameName(x, d, key, Kind::Symbol);
    applySameName(x, d, "isolateaudio", Kind::Integer);
    applySameName(x, d, "style", Kind::Symbol);
    jpatcher_restoredependencies(x, d);
    keepEntries(x, d, keptCacheKeys());
    keepEntries(x, d, keptProjectKeys());

    long argc = 0;
    t_atom *argv = nullptr;
    // Both numbers must be valid for either to be stored, so the grid never mixes an old and a new
    // value.
    if (numbersUnder(d, gensym("gridsize"), 2, &argc, &argv) && argc == 2) {
        x->gridsize[0] = atom_getfloat(argv);
        x->gridsize[1] = atom_getfloat(argv + 1);
    }
    t_symbol *name = nullptr;
    if (symbolUnder(d, gensym("name"), &name))
        x->name = name;
    applySameName(x, d, "title", Kind::Symbol);
    applySameName(x, d, "noedit", Kind::Integer);
    // Must follow the "defrect" and "openrect" keys above: it reads the second and overwrites
    // parts of the first.
    readOpenRect(x);
    if (t_dictionary *undo = dictionaryUnder(d, gensym("undo")))
        jpatchercontroller_restoreundofromdictionary(x->controller, undo);
    readFileIdentity(x, d);
    // Comes after the name and file identity are set, since the fallback builds the snippet's
    // information from them. A dictionary in the file replaces any information already held; the
    // fallback applies only when there is none.
    if (t_dictionary *snippet = dictionaryUnder(d, gensym("snippetinfo"))) {
        if (x->snippetinfo)
            object_free(x->snippetinfo);
        x->snippetinfo = dictionary_clone(snippet);
    } else if (!x->snippetinfo) {
        x->snippetinfo = snippetInfoOfFile(x);
    }
    jpatcher_stylecolors_fromdictionary(&x->ob, d);
    jpatcher_snapshot_fromdictionary(x, d);
    readEmbeddedSnapshot(x, d);
    jpatcher_toolbarmods_fromdictionary(x, d);
    // Makes the styles, parameters, boxes and cords. The steps after it depend on the boxes being
    // there.
    jpatcher_pastefromdictionary(x, d);
    if (imprint && preferenceOn("imprint_setdefaults")) {
        long count = 0;
        t_atom *boxes = nullptr;
        jpatcher_getboxes(x, &count, &boxes);
        jpatchercontroller_setdefaults(x->controller, count, boxes);
        sysmem_freeptr(boxes);
    }
    if (storedBox)
        object_obex_chuck(x, names().poundbox);
    x->fileversion = 1;
    return ZOV_ERR_NONE;
}

// Adds the contents of a dictionary to a patcher, for a full load as well as for a paste. Styles
// come first so that boxes can use them, and cords come last because they need the boxes.
t_zov_err jpatcher_pastefromdictionary(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_NONE;
    ConstructionLock hold;
    // An enclosing paste may already have made the rename table. Only the call that created it
    // frees it, so nested calls share one table.
    const bool ownRenames = !x->renames;
    if (ownRenames)
        x->renames = dictionary_new();
    // The contents may be wrapped one level down; from here on everything, including the disposal
    // test, refers to the inner dictionary.
    if (t_dictionary *inner = dictionaryUnder(d, names().patcher))
        d = inner;
    const bool consume = zov::files::takeDisposableTree(d);
    {
        // While this scope lasts, the version queries below find the dictionary being pasted
        // through this symbol.
        ScopedBinding pasting(names().poundPD, d);
        // A dictionary without a version gets 5.0.0, so that jpatcher_dictionary_version answers 5
        // during the paste and not the running program's version.
        if (!dictionary_hasentry(d, names().appversion))
            dictionary_appenddictionary(d, names().appversion, reinterpret_cast<t_object *>(jpatcher_fallback_version()));
        char clashed = 0;
        jpatcher_definestylesfromdictionary(x, d, &clashed);
        restoreParameters(x, d);
        makeBoxes(x, d, clashed != 0, consume);
        // The style renames are needed while the boxes are checked in makeBoxes, so they are
        // cleared only afterwards.
        if (clashed)
            style_clearrename(&x->ob);
        makeLines(x, d, consume);
    }
    if (ownRenames) {
        object_free(x->renames);
        x->renames = nullptr;
    }
    return ZOV_ERR_NONE;
}

void jpatcher_definestylesfromdictionary(t_jpatcher *x, t_dictionary *d, char *clashed)
{
    // Cleared before the early return, so the caller gets a defined answer even when there are no
    // styles.
    if (clashed)
        *clashed = 0;
    t_object *array = nullptr;
    if (!x || !d || !dictionary_entryisatomarray(d, gensym("styles")) ||
        dictionary_getatomarray(d, gensym("styles"), &array) != ZOV_ERR_NONE)
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &argc, &argv);
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_OBJECT && object_classname(atom_getobj(argv + i)) == names().dictionary)
            style_mergetopatcher(&x->ob, static_cast<t_dictionary *>(atom_getobj(argv + i)), clashed);
}

void jpatcher_toolbarmods_fromdictionary(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return;
    appendSymbols(d, gensym("toolbaradditions"), &x->toolbaradditions);
    appendSymbols(d, gensym("toolbarexclusions"), &x->toolbarexclusions);
}

// Gives the major version of the dictionary being pasted, or the running program's when no paste
// is going on or no major number is found.
long jpatcher_dictionary_version(void)
{
    // The major version sits in bits 8 to 11: 0x0865 gives 8.
    const long running = (zovversion() >> 8) & 0xf;
    auto *d = static_cast<t_dictionary *>(names().poundPD->s_thing);
    t_dictionary *appversion = d ? dictionaryUnder(d, names().appversion) : nullptr;
    t_atom_long major = 0;
    if (!appversion || dictionary_getlong(appversion, gensym("major"), &major) != ZOV_ERR_NONE)
        return running;
    return static_cast<long>(major);
}

// A null argument means the dictionary now being pasted. With none at all the answer is 1; a
// dictionary without version information, or without the "modernui" key, gives 0.
long jpatcher_dictionary_modernui(t_dictionary *d)
{
    if (!d)
        d = static_cast<t_dictionary *>(names().poundPD->s_thing);
    if (!d)
        return 1;
    t_dictionary *appversion = dictionaryUnder(d, names().appversion);
    if (!appversion)
        return 0;
    t_atom_long modern = 0;
    dictionary_getlong(appversion, gensym("modernui"), &modern);
    return static_cast<long>(modern);
}

// The caller owns the result; the paste passes it on by appending it to its dictionary.
t_dictionary *jpatcher_fallback_version(void)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendlong(d, gensym("major"), 5);
    dictionary_appendlong(d, gensym("minor"), 0);
    dictionary_appendlong(d, gensym("revision"), 0);
    dictionary_appendsym(d, gensym("architecture"), gensym("x86"));
    return d;
}

} // extern "C"
