/* Kinds are made on demand and never freed; one lock guards the kind and pair tables and
   every kind's fields, since the formats registry adds pairs while other threads ask. */
#include "files/filekinds.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "files/fileformats.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/objects.h"

struct _filekind {
    t_symbol *name;
    t_filekind *parent = nullptr;
    char showextension = 0;
    t_symbol *definedfoldername;
    std::vector<t_filekind *> children;
    std::vector<std::pair<t_symbol *, t_symbol *>> pairs; // suffix, type name
    t_symbol *iconfile;
    void *icon = nullptr; // made on first request
};

namespace {

struct Kinds {
    std::recursive_mutex lock; // guards kinds, pairs and every kind's fields
    std::map<t_symbol *, t_filekind *> kinds;
    std::map<t_symbol *, t_filekind *> pairs; // "suff_%s/type_%s" -> owner, in key order
};

Kinds &kinds()
{
    static Kinds *const k = new Kinds;
    return *k;
}

t_symbol *pairKey(t_symbol *suffix, t_symbol *type)
{
    std::string key = std::string("suff_") + suffix->s_name + "/type_" + type->s_name;
    return gensym(key.c_str());
}

t_filekind *findKind(t_symbol *name)
{
    auto found = kinds().kinds.find(name);
    return found == kinds().kinds.end() ? nullptr : found->second;
}

std::string lowered(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

void *noImage(const char *, short)
{
    return nullptr;
}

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

t_filekind *filekind_new(t_symbol *name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    if (t_filekind *old = findKind(name))
        return old;
    auto *k = new t_filekind;
    k->name = name;
    k->definedfoldername = gensym("");
    std::string icon = std::string(name->s_name) + "_icon.png";
    k->iconfile = gensym(icon.c_str());
    kinds().kinds[name] = k;
    return k;
}

t_zov_err filekind_add(t_symbol *kindname, t_symbol *suffix, t_symbol *typename_, t_symbol *)
{
    if (!kindname || !suffix || !typename_)
        return ZOV_ERR_INVALID_PTR;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    t_filekind *existing = nullptr;
    if (filekind_suffixlookup(suffix, typename_, &existing) == 0)
        return ZOV_ERR_NONE;
    filekind_suffixstore(suffix, typename_, filekind_new(kindname));
    return ZOV_ERR_NONE;
}

t_zov_err filekind_define(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym || !*argv[0].a_w.w_sym->s_name)
        return ZOV_ERR_NONE;
    t_dictionary *d = dictionary_new();
    if (!d)
        return ZOV_ERR_OUT_OF_MEM;
    attr_args_dictionary(d, static_cast<short>(std::min<long>(argc, 32767)), argv);
    t_filekind *kind = filekind_new(argv[0].a_w.w_sym);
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

void filekind_addchild(t_filekind *parent, t_filekind *child)
{
    if (!parent || !child || parent == child)
        return;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    // A parent below the child would close a cycle: refused like a missing parent.
    if (isAncestor(child, parent))
        return;
    if (child->parent && child->parent != parent) {
        auto &old = child->parent->children;
        old.erase(std::remove(old.begin(), old.end(), child), old.end());
    }
    if (std::find(parent->children.begin(), parent->children.end(), child) == parent->children.end())
        parent->children.push_back(child);
    child->parent = parent;
}

void filekind_setdefinedfoldername(t_filekind *kind, t_symbol *folder)
{
    if (!kind)
        return;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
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

t_zov_err filekind_suffixstore(t_symbol *suffix, t_symbol *typename_, t_filekind *kind)
{
    if (!suffix || !typename_ || !kind)
        return ZOV_ERR_INVALID_PTR;
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    kinds().pairs[pairKey(suffix, typename_)] = kind;
    kind->pairs.emplace_back(suffix, typename_);
    return ZOV_ERR_NONE;
}

t_zov_err filekind_suffixtokindname(t_symbol *suffix, t_symbol *typename_, t_symbol **name)
{
    t_filekind *kind = nullptr;
    t_zov_err err = filekind_suffixlookup(suffix, typename_, &kind);
    if (name)
        *name = err ? gensym("") : kind->name;
    return err;
}

t_zov_err filekind_gettypeandsuffix(const char *name, short path, t_symbol **type, t_symbol **suffix)
{
    if (!name || !type || !suffix)
        return ZOV_ERR_INVALID_PTR;
    uint32_t code = 0;
    *type = gensym("");
    if (fileformat_filetype_foldertest(name, path, &code, nullptr, 0, 1, 1) && code)
        fileformat_filetypetosym(code, type);
    char found[256];
    fileformat_typesuffix(name, found, &code, 1);
    if (!*found)
        fileformat_suffix(name, found);
    *suffix = gensym(lowered(found).c_str());
    return ZOV_ERR_NONE;
}

t_zov_err filekind_getobj(const char *name, short path, t_filekind **kind)
{
    if (!kind)
        return ZOV_ERR_INVALID_PTR;
    t_symbol *type = nullptr, *suffix = nullptr;
    t_zov_err err = filekind_gettypeandsuffix(name, path, &type, &suffix);
    t_filekind *mapped = nullptr;
    if (err || (err = filekind_suffixlookup(suffix, type, &mapped)) != 0)
        return err;
    std::vector<t_filekind *> children;
    {
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
        children = mapped->children;
    }
    if (!children.empty() && path != -1) {
        std::vector<std::string> folders = folderNames(path);
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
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
        fileformat_typetofirstsuffix(type, &suffixSym);
        if (!*suffixSym->s_name)
            return ZOV_ERR_GENERIC;
        registered = type;
    }
    t_symbol *typeSym = nullptr;
    char text[5];
    fileformat_typetostring(registered, text);
    typeSym = gensym(text);
    t_symbol *found = nullptr;
    if (filekind_suffixtokindname(suffixSym, typeSym, &found) != 0)
        return ZOV_ERR_GENERIC;
    *kindname = found;
    return ZOV_ERR_NONE;
}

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
    if (kind->pairs.empty())
        return ZOV_ERR_NONE;
    auto *block = reinterpret_cast<uint32_t *>(sysmem_newptr(kind->pairs.size() * sizeof(uint32_t)));
    if (!block)
        return ZOV_ERR_OUT_OF_MEM;
    for (std::size_t i = 0; i < kind->pairs.size(); i++)
        fileformat_symtofiletype(kind->pairs[i].second, &block[i]);
    *types = block;
    *count = static_cast<long>(kind->pairs.size());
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

void *filekind_nametoicon(t_symbol *kindname)
{
    static short iconFolder = zov::files::kindSeams().iconFolder(); // looked up once
    std::string file;
    {
        std::lock_guard<std::recursive_mutex> hold(kinds().lock);
        t_filekind *kind = kindname ? findKind(kindname) : nullptr;
        if (kind && kind->icon)
            return kind->icon;
        if (kind && !*kind->iconfile->s_name)
            return nullptr;
        file = kind ? kind->iconfile->s_name : kindname ? std::string(kindname->s_name) + "_icon.png" : "bogus_icon.png";
    }
    if (!iconFolder)
        return nullptr;
    void *image = zov::files::kindSeams().loadImage(file.c_str(), iconFolder);
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    t_filekind *kind = kindname ? findKind(kindname) : nullptr;
    if (kind && !kind->icon)
        kind->icon = image;
    return kind ? kind->icon : image;
}

short filekind_attr_getdefinedpath(const t_filekind *kind)
{
    t_symbol *folder = filekind_definedfoldername(kind);
    return folder && *folder->s_name ? zov::files::kindSeams().folderInSearchPath(folder) : 0;
}

void filekind_dump(void)
{
    std::lock_guard<std::recursive_mutex> hold(kinds().lock);
    post("current kind mappings:");
    for (auto &[key, kind] : kinds().pairs)
        post(" %s -> %s", key->s_name, kind->name->s_name);
}

} // extern "C"
