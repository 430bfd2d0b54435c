/* Kinds are objects of the class "filekind" in "nobox", made on demand and never freed; one
   lock guards the kind and pair tables and every kind's fields, since the formats registry
   adds pairs while other threads ask.

   The class (filekind_initclass, made on first use) has the attributes "parent" and
   "definedpath" (read-only), "name", "showextension", "definedfoldername" and the invisible
   "iconfile"; a kind's children and pairs are linklists. */
#include "files/filekinds.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "files/fileformats.h"
#include "files/pathnames.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

// ob has to stay first, because the object system treats the start of the record as the object
// header. The attributes find the other fields through offsetof.
struct _filekind {
    t_object ob;
    t_symbol *name;
    t_filekind *parent;
    char showextension;
    t_symbol *definedfoldername; // the empty symbol when none
    t_linklist *children;        // of t_filekind, not owned
    t_linklist *pairs;           // of t_filekind_pair, in the order added
    t_symbol *iconfile;
    void *icon;                  // made on first request
};

namespace {

// The mutex is recursive because functions here call each other while holding it: filekind_add
// locks, then calls filekind_suffixlookup, filekind_new and filekind_suffixstore, which lock
// again.
struct Kinds {
    std::recursive_mutex lock; // guards kinds, pairs and every kind's fields
    std::map<t_symbol *, t_filekind *> kinds;
    std::map<t_symbol *, t_filekind *> pairs; // "suff_%s/type_%s" -> owner, in key order
};

Kinds &kinds()
{
    // Allocated once and not deleted, so the tables and the lock stay usable for code that still
    // runs while static objects are being destroyed at exit.
    static Kinds *const k = new Kinds;
    return *k;
}

// Joins both parts into one symbol: ".wav" and "WAVE" give "suff_.wav/type_WAVE". The pairs map
// compares symbol pointers, so a lookup depends on gensym returning the same symbol for the same
// text.
t_symbol *pairKey(t_symbol *suffix, t_symbol *type)
{
    std::string key = std::string("suff_") + suffix->s_name + "/type_" + type->s_name;
    return gensym(key.c_str());
}

// Does not lock, so the caller must hold the kinds' lock. Gives null for a name with no kind.
t_filekind *findKind(t_symbol *name)
{
    auto found = kinds().kinds.find(name);
    return found == kinds().kinds.end() ? nullptr : found->second;
}

std::string lowered(const std::string &text)
{
    std::string out = text;
    // tolower is undefined for negative values other than EOF, and char may be signed, so bytes
    // above 127 go through unsigned char first.
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

t_class *g_kindClass = nullptr;

/* A list's items, read under the kinds' lock. */
template <typename T>
std::vector<T *> itemsOf(t_linklist *list)
{
    std::vector<T *> items;
    const t_atom_long size = linklist_getsize(list);
    for (t_atom_long i = 0; i < size; ++i)
        items.push_back(static_cast<T *>(linklist_getindex(list, i)));
    return items;
}

/* The setter of the read-only attributes: their values are derived, never stored. */
t_zov_err refuseValue(t_filekind *, t_object *, long, t_atom *)
{
    return ZOV_ERR_GENERIC;
}

t_linklist *newList(long flags)
{
    t_linklist *list = linklist_new();
    if (list)
        linklist_flags(list, flags);
    return list;
}

// The walk starts at "of" itself, so a kind counts as its own ancestor. It ends only because
// filekind_addchild keeps the parent chain free of cycles.
bool isAncestor(const t_filekind *candidate, const t_filekind *of)
{
    for (const t_filekind *k = of; k; k = k->parent)
        if (k == candidate)
            return true;
    return false;
}

/* The names of the folder and of up to three of its ancestors, nearest first. */
std::vector<std::string> folderNames(short path)
{
    std::vector<std::string> names;
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, "", full) != 0)
        return names;
    std::string text = full;
    // Each round strips trailing slashes, takes the last component and cuts it off. "Disk:/a/b/"
    // gives "b", then "a", and stops at "Disk:", since nothing follows the colon. The limit of
    // four covers the folder and three ancestors.
    while (names.size() < 4) {
        while (!text.empty() && text.back() == '/')
            text.pop_back();
        std::size_t cut = text.find_last_of("/:");
        if (cut == std::string::npos || cut + 1 >= text.size())
            break;
        names.push_back(text.substr(cut + 1));
        text.resize(cut);
    }
    return names;
}

} // namespace

namespace zov::files {
namespace {

short noFolder(t_symbol *)
{
    return 0;
}

short noIconFolder()
{
    return 0;
}

/* Images are the graphics layer's, which installs its loader at start-up. */
void *noImage(const char *, short) { return nullptr; }

// Starts with the defaults, so a call made before setKindSeams finds harmless stand-by functions:
// no folder, no icon folder and no image.
KindSeams &kindSeams()
{
    static KindSeams s = defaultKindSeams();
    return s;
}

} // namespace

KindSeams defaultKindSeams()
{
    return {noFolder, noIconFolder, noImage};
}

// A member left null in seams gets its default, not the function installed before, so each call
// replaces the whole set. Callers of the seams can therefore call them without a null test.
void setKindSeams(const KindSeams &seams)
{
    KindSeams d = defaultKindSeams();
    KindSeams s = seams;
    keepDefaultWhenNull(s.folderInSearchPath, d.folderInSearchPath);
    keepDefaultWhenNull(s.iconFolder, d.iconFolder);
    keepDefaultWhenNull(s.loadImage, d.loadImage);
    kindSeams() = s;
}

} // namespace zov::files

extern "C" {

void filekind_initclass(void)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    // g_kindClass is set last, after registration. A failed class_new leaves it null, and the next
    // call tries again.
    if (g_kindClass)
        return;
    t_class *c = class_new("filekind", nullptr, nullptr, sizeof(t_filekind), nullptr, 0);
    if (!c)
        return;
    const long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    t_symbol *symbolType = gensym("symbol");
    // The field holds a kind pointer while the attribute is declared as a symbol, so the getter
    // has to translate it into the parent's name.
    class_addattr(c, attr_offset_new("parent", symbolType, readOnly, zov::asMethod(&filekind_attr_getparent),
                                     zov::asMethod(&refuseValue), offsetof(t_filekind, parent)));
    class_addattr(c, attr_offset_new("name", symbolType, 0, nullptr, nullptr, offsetof(t_filekind, name)));
    class_addattr(c, attr_offset_new("showextension", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_filekind, showextension)));
    // The offset is 0 because no field stands behind this attribute: the getter works the path out
    // on each request.
    class_addattr(c, attr_offset_new("definedpath", gensym("long"), readOnly,
                                     zov::asMethod(&filekind_attr_getdefinedpath), zov::asMethod(&refuseValue), 0));
    class_addattr(c, attr_offset_new("definedfoldername", symbolType, 0, nullptr, nullptr,
                                     offsetof(t_filekind, definedfoldername)));
    class_addattr(c, attr_offset_new("iconfile", symbolType, 0, nullptr,
                                     zov::asMethod(&filekind_attr_seticonfile), offsetof(t_filekind, iconfile)));
    class_attr_addattr_parse(c, "iconfile", "invisible", gensym("long"), 0, "1");
    class_register(gensym("nobox"), c);
    g_kindClass = c;
}

// Returns the existing kind when the name is already taken, so a repeated call neither duplicates
// nor resets it. Null means a null name, or that the class or the object could not be made.
t_filekind *filekind_new(t_symbol *name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    if (t_filekind *old = findKind(name))
        return old;
    filekind_initclass();
    auto *k = g_kindClass ? static_cast<t_filekind *>(object_alloc(g_kindClass)) : nullptr;
    if (!k)
        return nullptr;
    // parent, showextension and icon are not assigned here, so the code counts on object_alloc
    // handing back zeroed fields. A null icon, for one, later means that no image has been loaded
    // yet.
    k->name = name;
    k->definedfoldername = gensym("");
    // The two lists differ in ownership: children refers to kinds that live on by themselves,
    // while pairs holds blocks from sysmem_newptr that belong to the list.
    k->children = newList(OBJ_FLAG_REF);
    k->pairs = newList(OBJ_FLAG_MEMORY);
    // The default icon file follows from the name: a kind "audio" looks for "audio_icon.png" until
    // another file is set.
    std::string icon = std::string(name->s_name) + "_icon.png";
    k->iconfile = gensym(icon.c_str());
    kinds().kinds[name] = k;
    return k;
}

// The first kind to claim a pair keeps it: if the pair is already mapped, the call succeeds and
// changes nothing, even when kindname differs. Holding the lock from the lookup to the store keeps
// two threads from both finding the pair free.
t_zov_err filekind_add(t_symbol *kindname, t_symbol *suffix, t_symbol *typename_, t_symbol *)
{
    if (!kindname || !suffix || !typename_)
        return ZOV_ERR_INVALID_PTR;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    t_filekind *existing = nullptr;
    if (filekind_suffixlookup(suffix, typename_, &existing) == 0)
        return ZOV_ERR_NONE;
    if (t_filekind *kind = filekind_new(kindname))
        filekind_suffixstore(suffix, typename_, kind);
    return ZOV_ERR_NONE;
}

// The first atom names the kind and the rest are attribute arguments. A missing, non-symbol or
// empty name is ignored and still returns ZOV_ERR_NONE. Defining a known kind again changes just
// the settings given this time.
t_zov_err filekind_define(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym || !*argv[0].a_w.w_sym->s_name)
        return ZOV_ERR_NONE;
    t_dictionary *d = dictionary_new();
    if (!d)
        return ZOV_ERR_OUT_OF_MEM;
    // The count is passed as a short, so it is capped first. Without the cap 40000 arguments would
    // wrap to -25536.
    attr_args_dictionary(d, static_cast<short>(std::min<long>(argc, 32767)), argv);
    t_filekind *kind = filekind_new(argv[0].a_w.w_sym);
    if (!kind) {
        object_free(d);
        return ZOV_ERR_OUT_OF_MEM;
    }
    // The parent is looked up and not created, so it has to be defined before its children.
    t_symbol *parentName = nullptr;
    if (dictionary_getsym(d, gensym("parent"), &parentName) == 0 && parentName) {
        t_filekind *parent = nullptr;
        {
            std::lock_guard<std::recursive_mutex> hold(kinds().lock);
            parent = findKind(parentName);
        }
        filekind_addchild(parent, kind); // a missing parent gives none
    }
    t_atom_long show = 0;
    if (dictionary_getlong(d, gensym("showextension"), &show) == 0) {
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
        kind->showextension = show != 0;
    }
    t_symbol *folder = nullptr;
    if (dictionary_getsym(d, gensym("folder"), &folder) == 0 && folder)
        filekind_setdefinedfoldername(kind, folder);
    object_free(d);
    return ZOV_ERR_NONE;
}

// Keeps both directions of the link in step: the child's parent field and the parent's children
// list. A child has one parent, and giving it a new one moves it together with everything below
// it.
void filekind_addchild(t_filekind *parent, t_filekind *child)
{
    if (!parent || !child || parent == child)
        return;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    // A parent below the child would close a cycle: refused like a missing parent.
    if (isAncestor(child, parent))
        return;
    // The child leaves the old parent's list before its parent field changes, since that field is
    // the way to reach the list.
    if (child->parent && child->parent != parent)
        linklist_chuckobject(child->parent->children, child);
    // A negative index means the child is not listed yet. The test keeps a repeated call from
    // listing it twice.
    if (linklist_objptr2index(parent->children, child) < 0)
        linklist_append(parent->children, child);
    child->parent = parent;
}

void filekind_setdefinedfoldername(t_filekind *kind, t_symbol *folder)
{
    if (!kind)
        return;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    // A null folder is stored as the empty symbol, because kindOf reads the symbol's text without
    // a null test.
    kind->definedfoldername = folder ? folder : gensym("");
}

t_symbol *filekind_name(const t_filekind *kind)
{
    return kind ? kind->name : nullptr;
}

t_filekind *filekind_parent(const t_filekind *kind)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    return kind ? kind->parent : nullptr;
}

char filekind_showextension(const t_filekind *kind)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    return kind ? kind->showextension : 0;
}

t_symbol *filekind_definedfoldername(const t_filekind *kind)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    return kind ? kind->definedfoldername : nullptr;
}

// On a miss *kind is left as it was, so callers must check the result before using it.
t_zov_err filekind_suffixlookup(t_symbol *suffix, t_symbol *typename_, t_filekind **kind)
{
    if (!suffix || !typename_ || !kind)
        return ZOV_ERR_INVALID_PTR;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    auto found = kinds().pairs.find(pairKey(suffix, typename_));
    if (found == kinds().pairs.end())
        return ZOV_ERR_GENERIC;
    *kind = found->second;
    return ZOV_ERR_NONE;
}

// Records the pair twice: in the map, which answers lookups, and in the kind's own list, from
// which filekind_getfiletypes builds its answer. The map entry is overwritten without a check, and
// it is filekind_add that looks first.
t_zov_err filekind_suffixstore(t_symbol *suffix, t_symbol *typename_, t_filekind *kind)
{
    if (!suffix || !typename_ || !kind)
        return ZOV_ERR_INVALID_PTR;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    auto *pair = reinterpret_cast<t_filekind_pair *>(sysmem_newptr(sizeof(t_filekind_pair)));
    if (!pair)
        return ZOV_ERR_OUT_OF_MEM;
    pair->suffix = suffix;
    pair->type = typename_;
    kinds().pairs[pairKey(suffix, typename_)] = kind;
    linklist_append(kind->pairs, pair);
    return ZOV_ERR_NONE;
}

// On a miss name receives the empty symbol, so it can be read whatever the result. name may be
// null when just the result matters.
t_zov_err filekind_suffixtokindname(t_symbol *suffix, t_symbol *typename_, t_symbol **name)
{
    t_filekind *kind = nullptr;
    t_zov_err err = filekind_suffixlookup(suffix, typename_, &kind);
    if (name)
        *name = err ? gensym("") : kind->name;
    return err;
}

} // extern "C"

namespace {

// When checked is given, it is the file's real path and the name is classified against it
// directly. Otherwise fileformat_filetype_foldertest works from name and path. A file that cannot
// be classified still succeeds, with the empty symbol as its type.
t_zov_err typeAndSuffixOf(const char *name, short path, const std::string *checked, t_symbol **type, t_symbol **suffix)
{
    if (!name || !type || !suffix)
        return ZOV_ERR_INVALID_PTR;
    uint32_t code = 0;
    *type = gensym("");
    const long classified = checked ? zov::files::classifyFileByName(name, *checked, &code, nullptr, 0, 1)
                                    : fileformat_filetype_foldertest(name, path, &code, nullptr, 0, 1, 1);
    if (classified && code)
        fileformat_filetypetosym(code, type);
    char found[256];
    // A suffix tied to the found type is preferred; if there is none, the name's own suffix is
    // used. Lowering the result lets ".WAV" and ".wav" reach the same pair.
    fileformat_typesuffix(name, found, &code, 1);
    if (!*found)
        fileformat_suffix(name, found);
    *suffix = gensym(lowered(found).c_str());
    return ZOV_ERR_NONE;
}

// Looks up the pair's kind, then lets a child replace it if the file lies in or below that child's
// defined folder. With a child whose folder is "loops", a file in .../loops/drums gets the child
// and a file elsewhere gets the mapped kind.
t_zov_err kindOf(const char *name, short path, const std::string *checked, t_filekind **kind)
{
    if (!kind)
        return ZOV_ERR_INVALID_PTR;
    t_symbol *type = nullptr, *suffix = nullptr;
    t_zov_err err = typeAndSuffixOf(name, path, checked, &type, &suffix);
    t_filekind *mapped = nullptr;
    if (err || (err = filekind_suffixlookup(suffix, type, &mapped)) != 0)
        return err;
    std::vector<t_filekind *> children;
    {
        // The lock is dropped after copying the children, so the path lookup in folderNames runs
        // without holding up other threads.
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
        children = itemsOf<t_filekind>(mapped->children);
    }
    // Path -1 stands for no folder to compare, so the mapped kind is returned as it is.
    if (!children.empty() && path != -1) {
        std::vector<std::string> folders = folderNames(path);
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
        // Folders are the outer loop and come nearest first, so the closest matching folder
        // decides. The order of the children matters only between two with the same folder name.
        // Children without a defined folder are passed over.
        for (const std::string &folder : folders)
            for (t_filekind *child : children)
                if (*child->definedfoldername->s_name && folder == child->definedfoldername->s_name) {
                    *kind = child;
                    return ZOV_ERR_NONE;
                }
    }
    *kind = mapped;
    return ZOV_ERR_NONE;
}

} // namespace

extern "C" {

t_zov_err filekind_gettypeandsuffix(const char *name, short path, t_symbol **type, t_symbol **suffix)
{
    return typeAndSuffixOf(name, path, nullptr, type, suffix);
}

t_zov_err filekind_getobj(const char *name, short path, t_filekind **kind)
{
    return kindOf(name, path, nullptr, kind);
}

// kindname is filled in on failure too: ZOV_ERR_GENERIC then says that the name is the general
// "folder" or "file" and not that of a registered kind.
t_zov_err filekind_getname(const char *name, short path, t_symbol **kindname)
{
    if (!kindname)
        return ZOV_ERR_INVALID_PTR;
    t_filekind *kind = nullptr;
    if (filekind_getobj(name, path, &kind) == 0) {
        *kindname = kind->name;
        return ZOV_ERR_NONE;
    }
    uint32_t code = 0;
    bool folder = fileformat_filetype_foldertest(name, path, &code, nullptr, 0, 0, 1) &&
                  code == ('f' << 24 | 'o' << 16 | 'l' << 8 | 'd');
    *kindname = gensym(folder ? "folder" : "file");
    return ZOV_ERR_GENERIC;
}

} // extern "C"

// Works like filekind_getname for a file whose real path the caller already has. The fallback is
// "file" without a folder test.
t_zov_err zov::files::kindNameOfCheckedFile(const char *name, short path, const std::string &real,
                                            t_symbol **kindname)
{
    if (!kindname)
        return ZOV_ERR_INVALID_PTR;
    t_filekind *kind = nullptr;
    if (kindOf(name, path, &real, &kind) == 0) {
        *kindname = kind->name;
        return ZOV_ERR_NONE;
    }
    *kindname = gensym("file");
    return ZOV_ERR_GENERIC;
}

extern "C" {

// Goes by the name and the given type, without opening the file. A registered suffix takes
// precedence, and type counts only when the suffix is missing or unknown. kindname is set to
// "file" at the start, so the later failures leave that value.
t_zov_err filekind_getname_fromfilename(const char *name, uint32_t type, t_symbol **kindname)
{
    if (!kindname)
        return ZOV_ERR_GENERIC;
    *kindname = gensym("file");
    char suffix[256];
    fileformat_suffix(name, suffix);
    uint32_t registered = *suffix ? fileformat_suffixtotype(suffix) : 0;
    t_symbol *suffixSym = gensym(suffix);
    if (!registered) {
        if (!type)
            return ZOV_ERR_GENERIC;
        // With no registered suffix, the type's first suffix stands in for it, so that the pair
        // lookup has both halves.
        fileformat_typetofirstsuffix(type, &suffixSym);
        if (!*suffixSym->s_name)
            return ZOV_ERR_GENERIC;
        registered = type;
    }
    t_symbol *typeSym = nullptr;
    // Four characters of the type and the terminator.
    char text[5];
    fileformat_typetostring(registered, text);
    typeSym = gensym(text);
    t_symbol *found = nullptr;
    if (filekind_suffixtokindname(suffixSym, typeSym, &found) != 0)
        return ZOV_ERR_GENERIC;
    *kindname = found;
    return ZOV_ERR_NONE;
}

// On success with a count above 0 the caller receives a block from sysmem_newptr and has to
// release it. A known kind without pairs succeeds with count 0 and a null block. Types may repeat:
// a kind with two suffixes for one type lists that type twice.
t_zov_err filekind_getfiletypes(t_symbol *kindname, long *count, uint32_t **types, char *hastypes)
{
    if (!kindname || !count || !types)
        return ZOV_ERR_INVALID_PTR;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    t_filekind *kind = findKind(kindname);
    *count = 0;
    *types = nullptr;
    if (hastypes)
        *hastypes = 0;
    if (!kind)
        return ZOV_ERR_GENERIC;
    const t_atom_long size = linklist_getsize(kind->pairs);
    if (size == 0)
        return ZOV_ERR_NONE;
    auto *block = reinterpret_cast<uint32_t *>(sysmem_newptr(size * sizeof(uint32_t)));
    if (!block)
        return ZOV_ERR_OUT_OF_MEM;
    // filekind_addtotypes writes through this cursor and moves it on, one slot for each pair. The
    // lock is held from the size query to the end of the walk, so the list cannot outgrow the
    // block.
    uint32_t *next = block;
    linklist_funall(kind->pairs, zov::asMethod(&filekind_addtotypes), &next);
    *types = block;
    *count = static_cast<long>(size);
    if (hastypes)
        *hastypes = 1;
    return ZOV_ERR_NONE;
}

void filekind_iconfileforname(t_symbol *kindname, t_symbol *filename)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    t_filekind *kind = kindname ? findKind(kindname) : nullptr;
    if (kind && filename)
        kind->iconfile = filename;
}

t_symbol *filekind_iconfile(t_symbol *kindname)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    t_filekind *kind = kindname ? findKind(kindname) : nullptr;
    return kind ? kind->iconfile : nullptr;
}

void *filekind_loadiconfile(t_symbol *iconfile)
{
    // The folder is kept from the first call, so setKindSeams has to run before it. Otherwise the
    // default's 0 stays, and the function goes on returning null.
    static short iconFolder = zov::files::kindSeams().iconFolder(); // looked up once
    if (!iconFolder || !iconfile)
        return nullptr;
    return zov::files::kindSeams().loadImage(iconfile->s_name, iconFolder);
}

// Loads outside the lock, as reading an image may take long, and then takes the lock again to
// store it. If two threads load at once, the first image stored is the one both return. A failed
// load leaves icon null, so the next request tries again.
void *filekind_nametoicon(t_symbol *kindname)
{
    t_symbol *file = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
        t_filekind *kind = kindname ? findKind(kindname) : nullptr;
        if (kind && kind->icon)
            return kind->icon;
        // An empty icon file name means the kind has no icon, and no load is attempted.
        if (kind && !*kind->iconfile->s_name)
            return nullptr;
        // An unknown kind still gets a try under its default file name, but there is no record to
        // keep the image in, so each request loads it again.
        file = kind ? kind->iconfile
                    : gensym(kindname ? (std::string(kindname->s_name) + "_icon.png").c_str() : "bogus_icon.png");
    }
    void *image = filekind_loadiconfile(file);
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    // The kind is looked up again because it may have been defined while the lock was released.
    t_filekind *kind = kindname ? findKind(kindname) : nullptr;
    if (kind && !kind->icon)
        kind->icon = image;
    return kind ? kind->icon : image;
}

t_zov_err filekind_attr_getparent(t_filekind *x, t_object *, long *argc, t_atom **argv)
{
    t_zov_err err = atom_alloc_array(1, argc, argv, nullptr);
    if (err)
        return err;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    // A kind without a parent reports the empty symbol, so the attribute always holds a symbol.
    atom_setsym(*argv, x && x->parent ? x->parent->name : gensym(""));
    return ZOV_ERR_NONE;
}

t_zov_err filekind_attr_getdefinedpath(t_filekind *x, t_object *, long *argc, t_atom **argv)
{
    t_zov_err err = atom_alloc_array(1, argc, argv, nullptr);
    if (err)
        return err;
    // filekind_definedfoldername takes and releases the lock itself, so the folder search runs
    // unlocked. The path is 0 both when no folder is defined and when the default search function
    // is in place.
    t_symbol *folder = filekind_definedfoldername(x);
    short path = folder && *folder->s_name ? zov::files::kindSeams().folderInSearchPath(folder) : 0;
    atom_setlong(*argv, path);
    return ZOV_ERR_NONE;
}

t_zov_err filekind_attr_seticonfile(t_filekind *x, t_object *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    x->iconfile = atom_getsym(argv);
    return ZOV_ERR_NONE;
}

// Called by linklist_funall for each pair. next points to the caller's cursor, which moves on so
// that the following call fills the next slot.
void filekind_addtotypes(t_filekind_pair *pair, uint32_t **next)
{
    fileformat_symtofiletype(pair->type, *next);
    ++*next;
}

void filekind_post(t_symbol *key, t_filekind *kind)
{
    post(" %s -> %s", key->s_name, kind->name->s_name);
}

void filekind_dump(void)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    post("current kind mappings:");
    for (auto &[key, kind] : kinds().pairs)
        filekind_post(key, kind);
}

} // extern "C"
