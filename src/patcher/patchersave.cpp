/* Writing the patcher dictionary and saving it to a file. The dictionary is rebuilt from the
   model each time: the patcher record, its boxes and cords. */
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <vector>

#include "data/jsonwriter.h"
#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "kernel/atomarray.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherkeys.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"

using namespace zov::patcher;

namespace {

/* The outermost patcher of the write in progress: subpatchers written inside it are not. */
std::atomic<t_jpatcher *> g_outermost{nullptr};

void appendDoubles(t_dictionary *d, const char *key, const double *v, long n)
{
    t_atom atoms[4];
    for (long i = 0; i < n; ++i)
        atom_setfloat(atoms + i, v[i]);
    dictionary_appendatoms(d, gensym(key), n, atoms);
}

void appendColour(t_dictionary *d, const char *key, const t_jrgba &c) { appendDoubles(d, key, &c.red, 4); }

bool sameColour(const t_jrgba &a, const t_jrgba &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool isDefaultColour(t_jpatcher *x, const char *attribute, const t_jrgba &c)
{
    t_jrgba def = c;
    jpatcher_getdefaultcolor(x, gensym(attribute), &def);
    return sameColour(def, c);
}

bool isEmpty(t_symbol *s) { return !s || s == names().empty; }

t_dictionary *newReadOnlyDictionary()
{
    t_dictionary *d = dictionary_new();
    if (d)
        dictionary_readonly(d, 1);
    return d;
}

void appendAppVersion(t_dictionary *inner) { jpatcher_appendappversiontodictionary(inner); }

void appendGeometry(t_jpatcher *x, t_dictionary *inner)
{
    const t_rect &o = x->openrect;
    if ((o.x == 0 && o.y == 0) || (o.width == 0 && o.height == 0))
        appendDoubles(inner, "rect", &x->defrect.x, 4);
    if (o.x != 0 || o.y != 0 || o.width != 0 || o.height != 0)
        appendDoubles(inner, "openrect", &x->openrect.x, 4);
    if (!isDefaultColour(x, "locked_bgcolor", x->locked_bgcolor))
        appendColour(inner, "bgcolor", x->locked_bgcolor);
    if (!isDefaultColour(x, "editing_bgcolor", x->editing_bgcolor))
        appendColour(inner, "editing_bgcolor", x->editing_bgcolor);
}

void appendViewSettings(t_jpatcher *x, t_dictionary *inner)
{
    dictionary_appendlong(inner, gensym("bglocked"), x->bglocked);
    dictionary_appendlong(inner, gensym("openinpresentation"), x->openinpresentation);
    dictionary_appendfloat(inner, gensym("default_fontsize"), x->fontsize);
    dictionary_appendlong(inner, gensym("default_fontface"), x->fontface);
    dictionary_appendsym(inner, gensym("default_fontname"), x->fontname);
    dictionary_appendlong(inner, gensym("gridonopen"), x->gridonopen ? 2 : 1);
    appendDoubles(inner, "gridsize", x->gridsize, 2);
    dictionary_appendlong(inner, gensym("gridsnaponopen"), x->gridsnaponopen ? 2 : 1);
    dictionary_appendlong(inner, gensym("objectsnaponopen"), x->objectsnaponopen);
    dictionary_appendlong(inner, gensym("statusbarvisible"), x->statusbarvisible);
    dictionary_appendlong(inner, gensym("toolbarvisible"), x->toolbarvisible);
    const char *pinned[] = {"lefttoolbarpinned", "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned"};
    for (int i = 0; i < 4; ++i)
        dictionary_appendlong(inner, gensym(pinned[i]), x->pinned[i]);
    dictionary_appendlong(inner, gensym("toolbars_unpinned_last_save"), x->toolbars_unpinned_last_save);
    dictionary_appendlong(inner, gensym("tallnewobj"), x->tallnewobj);
    dictionary_appendlong(inner, gensym("boxanimatetime"), x->boxanimatetime);
    dictionary_appendlong(inner, gensym("enablehscroll"), x->enablehscroll);
    dictionary_appendlong(inner, gensym("enablevscroll"), x->enablevscroll);
    dictionary_appendfloat(inner, gensym("devicewidth"), x->devicewidth);
}

/* The snippet's "description" and "tags" stand in for empty ones of the patcher, in their
   place, so that the text read back writes the same. */
t_symbol *withSnippetText(t_jpatcher *x, t_symbol *own, const char *key)
{
    const char *text = nullptr;
    if (isEmpty(own) && x->snippetinfo && dictionary_getstring(x->snippetinfo, gensym(key), &text) == ZOV_ERR_NONE && text)
        return gensym(text);
    return own;
}

void appendDescription(t_jpatcher *x, t_dictionary *inner)
{
    dictionary_appendsym(inner, gensym("description"), withSnippetText(x, x->description, "description"));
    dictionary_appendsym(inner, gensym("digest"), x->digest);
    dictionary_appendsym(inner, gensym("tags"), withSnippetText(x, x->tags, "tags"));
    dictionary_appendsym(inner, gensym("style"), x->style);
    dictionary_appendsym(inner, gensym("subpatcher_template"), x->subpatcher_template);
    if (!x->showrootpatcherontab)
        dictionary_appendlong(inner, gensym("showrootpatcherontab"), 0);
    if (x->hastabrecord)
        dictionary_appendlong(inner, gensym("showontab"), x->showontab);
    if (x->workspacedisabled)
        dictionary_appendlong(inner, gensym("workspacedisabled"), 1);
    if (x->isolateaudio)
        dictionary_appendlong(inner, gensym("isolateaudio"), 1);
    writeKept(x, inner, keptDependencyKeys());
    if (!isEmpty(x->globalpatchername))
        dictionary_appendsym(inner, gensym("globalpatchername"), x->globalpatchername);
    if (!isEmpty(x->defaultfocusbox))
        dictionary_appendsym(inner, gensym("defaultfocusbox"), x->defaultfocusbox);
    if (!isEmpty(x->title))
        dictionary_appendsym(inner, gensym("title"), x->title);
}

void appendOuterSubsystems(t_jpatcher *x, t_dictionary *inner)
{
    if (t_object *hub = parameter_get_hub_for_patcher(&x->ob, 0))
        object_method(hub, gensym("appendtodictionary"), inner);
    if (keptHas(x, gensym("dependency_cache")))
        writeKept(x, inner, keptCacheKeys());
    else if (!jpatcher_getparentpatcher(x))
        dictionary_appendatomarray(inner, gensym("dependency_cache"), reinterpret_cast<t_object *>(atomarray_new(0, nullptr)));
    t_object *definer = nullptr;
    if (object_obex_lookup(x, gensym("##attributedefiner##"), &definer) == ZOV_ERR_NONE)
        object_method(definer ? definer : &x->ob, gensym("saveattributes"), x, inner);
    writeKept(x, inner, keptProjectKeys());
}

void appendSnippet(t_jpatcher *x, t_dictionary *inner)
{
    if (x->snippetinfo)
        dictionary_appenddictionary(inner, gensym("snippetinfo"), reinterpret_cast<t_object *>(dictionary_clone(x->snippetinfo)));
}

void appendSymbolList(t_dictionary *d, const char *key, t_linklist *list)
{
    const t_atom_long count = list ? linklist_getsize(list) : 0;
    if (count <= 0)
        return;
    t_atomarray *array = atomarray_new(0, nullptr);
    for (t_atom_long i = 0; i < count; ++i) {
        t_atom a = zov::symbolAtom(static_cast<t_symbol *>(linklist_getindex(list, i)));
        atomarray_appendatom(array, &a);
    }
    dictionary_appendatomarray(d, gensym(key), reinterpret_cast<t_object *>(array));
}

/* One entry per box or cord, each {key: {...}} with the inner dictionary the object writes. */
template <typename Append>
t_zov_err appendEntries(t_jpatcher *x, t_dictionary *d, t_linklist *list, const char *arrayKey, const char *entryKey,
                        bool onlymarked, bool tailFirst, Append append)
{
    // One copy of the list: reading it by index would walk it once per entry.
    const t_atom_long size = linklist_getsize(list);
    std::vector<void *> items(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0)
        linklist_makearray(list, items.data(), size);
    t_atom_long wanted = 0;
    for (void *item : items)
        if (!onlymarked || boxSeams().isMarked(x, static_cast<t_object *>(item)))
            ++wanted;
    t_atomarray *array = atomarray_new(0, nullptr);
    if (!array)
        return ZOV_ERR_OUT_OF_MEM;
    // The array owns its entries: freeing the written dictionary frees them.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    t_atom_long written = 0;
    for (t_atom_long n = 0; n < size; ++n) {
        auto *o = static_cast<t_object *>(items[static_cast<size_t>(tailFirst ? size - 1 - n : n)]);
        if (onlymarked && !boxSeams().isMarked(x, o))
            continue;
        if (written == wanted) {
            error("jpatcher_appendobjtoatomarray: overflow");
            continue;
        }
        t_dictionary *outer = newReadOnlyDictionary();
        t_dictionary *inner = newReadOnlyDictionary();
        append(o, reinterpret_cast<t_object *>(inner));
        dictionary_appenddictionary(outer, gensym(entryKey), reinterpret_cast<t_object *>(inner));
        t_atom a = zov::objectAtom(outer);
        atomarray_appendatom(array, &a);
        ++written;
    }
    return dictionary_appendatomarray(d, gensym(arrayKey), reinterpret_cast<t_object *>(array));
}

t_dictionary *patcherDictionary(t_jpatcher *x)
{
    t_dictionary *outer = dictionary_new();
    if (outer && jpatcher_appendtodictionary(x, outer) != ZOV_ERR_NONE) {
        object_free(outer);
        return nullptr;
    }
    return outer;
}

/* The JSON text of the patcher dictionary in a new handle, or null. */
t_handle jsonText(t_jpatcher *x)
{
    t_dictionary *d = patcherDictionary(x);
    if (!d)
        return nullptr;
    t_jsonwriter *writer = jsonwriter_new();
    t_handle text = nullptr;
    if (writer && jsonwriter_writedictionary(writer, d) == ZOV_ERR_NONE &&
        jsonwriter_getoutput(writer, &text) == ZOV_ERR_NONE && text) {
        jsonwriter_detachoutput(writer, 1);
    } else {
        text = nullptr;
    }
    if (writer)
        object_free(writer);
    object_free(d);
    return text;
}

/* A saved patcher is found by name afterwards, wherever its folder is. No project exists yet
   to claim the file instead. */
void addToSearchPathFileList(const char *filename, short path)
{
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, filename, full) == 0)
        path_addfile(full);
}

t_jpatcher *saveTarget(t_jpatcher *x, long flags)
{
    if (!(flags & 1) || x->vol || !x->box)
        return x;
    t_jpatcher *p = x;
    while (p->box && !p->vol) {
        auto *parent = static_cast<t_jpatcher *>(static_cast<void *>(jpatcher_getparentpatcher(p)));
        if (!parent)
            break;
        p = parent;
    }
    return p;
}

/* Writes the text beside the file and renames it over: a failure leaves the old file. */
int writeFileAtomically(const char *filename, short path, uint32_t type, t_handle text)
{
    auto real = zov::files::entryPath(path, filename);
    if (!real)
        return -43;
    FILE *scratch = std::tmpfile();
    if (!scratch)
        return -36;
    const size_t length = std::strlen(*text);
    int result = std::fwrite(*text, 1, length, scratch) == length && std::fflush(scratch) == 0 ? 0 : -36;
    if (result == 0) {
        zov::files::ReplaceOptions options;
        options.writeTypes = true;
        options.type = type;
        result = zov::files::replaceFileAtomically(*real, fileno(scratch), options) == 0 ? 0 : -36;
    }
    std::fclose(scratch);
    return result;
}

} // namespace

extern "C" {

t_zov_err jpatcher_appendappversiontodictionary(t_dictionary *d)
{
    t_dictionary *version = dictionary_new();
    if (!d || !version)
        return ZOV_ERR_GENERIC;
    const short number = zovversion();
    dictionary_appendlong(version, gensym("major"), (number >> 8) & 0xf);
    dictionary_appendlong(version, gensym("minor"), (number >> 4) & 0xf);
    dictionary_appendlong(version, gensym("revision"), number & 0xf);
    dictionary_appendsym(version, gensym("architecture"), gensym("x64"));
    dictionary_appendlong(version, gensym("modernui"), 1);
    return dictionary_appenddictionary(d, names().appversion, reinterpret_cast<t_object *>(version));
}

t_zov_err jpatcher_appendtodictionary(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    t_jpatcher *none = nullptr;
    const bool outermost = g_outermost.compare_exchange_strong(none, x);
    x->savingview = nullptr;
    t_dictionary *inner = newReadOnlyDictionary();
    if (!inner) {
        if (outermost)
            g_outermost.store(nullptr);
        return ZOV_ERR_OUT_OF_MEM;
    }
    dictionary_appenddictionary(d, names().patcher, reinterpret_cast<t_object *>(inner));
    dictionary_appendlong(inner, gensym("fileversion"), x->fileversion);
    appendAppVersion(inner);
    appendGeometry(x, inner);
    appendViewSettings(x, inner);
    appendDescription(x, inner);
    jpatcher_doappendboxestodictionary(x, inner, 0);
    jpatcher_doappendlinestodictionary(x, inner, 0);
    appendOuterSubsystems(x, inner);
    appendSnippet(x, inner);
    writeKept(x, inner, keptSnapshotKeys());
    writeKept(x, inner, keptStyleKeys());
    jpatcher_toolbarmods_appendtodictionary(x, inner);
    writeKept(x, inner, keptStyleColourKeys());
    writeStyleFills(x, inner);
    if (outermost)
        g_outermost.store(nullptr);
    return ZOV_ERR_NONE;
}

t_zov_err jpatcher_doappendboxestodictionary(t_jpatcher *x, t_dictionary *d, long onlymarked)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    return appendEntries(x, d, x->boxes, "boxes", "box", onlymarked != 0, true, boxSeams().appendBox);
}

t_zov_err jpatcher_doappendlinestodictionary(t_jpatcher *x, t_dictionary *d, long onlymarked)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    return appendEntries(x, d, x->lines, "lines", "patchline", onlymarked != 0, true, boxSeams().appendLine);
}

t_zov_err jpatcher_appendboxestodictionary(t_jpatcher *x, t_dictionary *d, long count, t_object **boxes)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    // Only the given boxes: written from a list of them, tail first like the whole list.
    t_linklist *chosen = linklist_new();
    const t_atom_long size = linklist_getsize(x->boxes);
    for (t_atom_long i = 0; i < size; ++i) {
        void *box = linklist_getindex(x->boxes, i);
        for (long k = 0; k < count; ++k)
            if (boxes && boxes[k] == box)
                linklist_append(chosen, box);
    }
    jpatcher_box_pushtemp(x);
    const t_zov_err result = appendEntries(x, d, chosen, "boxes", "box", false, true, boxSeams().appendBox);
    jpatcher_box_poptemp(x);
    linklist_chuck(chosen);
    return result;
}

t_zov_err jpatcher_appendlinestodictionary(t_jpatcher *x, t_dictionary *d, long count, t_object **lines)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    t_linklist *chosen = linklist_new();
    const t_atom_long size = linklist_getsize(x->lines);
    for (t_atom_long i = 0; i < size; ++i) {
        void *line = linklist_getindex(x->lines, i);
        for (long k = 0; k < count; ++k)
            if (lines && lines[k] == line)
                linklist_append(chosen, line);
    }
    const t_zov_err result = appendEntries(x, d, chosen, "lines", "patchline", false, true, boxSeams().appendLine);
    linklist_chuck(chosen);
    return result;
}

void jpatcher_toolbarmods_appendtodictionary(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return;
    appendSymbolList(d, "toolbaradditions", x->toolbaradditions);
    appendSymbolList(d, "toolbarexclusions", x->toolbarexclusions);
}

t_zov_err jpatcher_savetohandle(t_jpatcher *x, t_handle h)
{
    if (!x || !h)
        return ZOV_ERR_GENERIC;
    t_handle text = jsonText(x);
    if (!text)
        return ZOV_ERR_GENERIC;
    const size_t length = std::strlen(*text);
    t_zov_err result = ZOV_ERR_GENERIC;
    if (sysmem_resizehandle(h, length + 1) == 0) {
        std::memcpy(*h, *text, length + 1);
        result = ZOV_ERR_NONE;
    }
    sysmem_freehandle(text);
    return result;
}

t_zov_err jpatcher_saveuvradevicetohandle(t_jpatcher *, t_handle)
{
    error("jpatcher: devices cannot be saved in this version");
    return ZOV_ERR_GENERIC;
}

t_zov_err jpatcher_buildtohandle(t_jpatcher *, t_handle)
{
    error("jpatcher: devices cannot be built in this version");
    return ZOV_ERR_GENERIC;
}

void jpatcher_write(t_jpatcher *) {}
void jpatcher_writeas(t_jpatcher *) {}

t_symbol *jpatcher_getfiletype(t_jpatcher *x)
{
    if (!x)
        return gensym("JSON");
    if (x->snippetinfo)
        return gensym("zSnp");
    if (jpatcher_is_box_namespace(x))
        return gensym("JSON");
    const char *space = x->classnamespace->s_name;
    if (std::strlen(space) < 5)
        return names().empty;
    char code[5] = {space[4], space[0], space[1], space[2], 0};
    for (int i = 1; i < 4; ++i)
        code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(code[i])));
    return gensym(code);
}

uint32_t jpatcher_filetype(t_jpatcher *x)
{
    uint32_t type = 0;
    fileformat_symtofiletype(jpatcher_getfiletype(x), &type);
    return type;
}

t_symbol *jpatcher_getfilepath(t_jpatcher *x)
{
    if (!x)
        return names().empty;
    if (x->vol < 0) {
        char full[4096] = {0};
        const char *name = isEmpty(x->filename) ? "" : x->filename->s_name;
        if (path_topathname(static_cast<short>(x->vol), name, full) == 0)
            return gensym(full);
        return names().empty;
    }
    return isEmpty(x->filename) ? names().empty : x->filename;
}

t_symbol *jpatcher_getpathname(t_jpatcher *x)
{
    char full[4096] = {0};
    if (x && x->vol < 0 && path_topathname(static_cast<short>(x->vol), "", full) == 0)
        return gensym(full);
    return names().empty;
}

void jpatcher_filename(t_jpatcher *x, const char *filename, short path)
{
    if (!x || !filename)
        return;
    char name[512];
    std::snprintf(name, sizeof name, "%s", filename);
    uint32_t type = jpatcher_filetype(x);
    fileformat_stripsuffix(name, &type, type ? 1 : 0);
    x->vol = path;
    if (x->oldformat) {
        x->name = gensym(name);
        x->oldsource = gensym(filename);
    } else {
        x->name = gensym(name);
        x->filename = gensym(filename);
    }
    jpatcher_patchernotify(x, names().filepath);
    jpatcher_patchernotify(x, names().title);
}

t_zov_err jpatcher_saveto(t_jpatcher *x, t_object *view, const char *filename, short path, long flags)
{
    if (!x || !filename || !*filename)
        return ZOV_ERR_GENERIC;
    x->savingview = nullptr;
    t_jpatcher *target = saveTarget(x, flags);
    if (target == x)
        x->savingview = view;
    if (target->saver) {
        t_atom_long saved = 0;
        object_method(target->saver, gensym("goandsave"), target, nullptr, &saved);
        if (saved)
            return ZOV_ERR_NONE;
    }
    const bool changed = isEmpty(target->filename) || !target->vol || target->filename != gensym(filename) ||
                         target->vol != path;
    target->savingpath = path;
    t_handle text = jsonText(target);
    target->savingpath = 0;
    // A file watcher of this patcher is not built yet; nothing needs stopping around the write.
    int result = text ? writeFileAtomically(filename, path, jpatcher_filetype(target), text) : -1;
    if (text)
        sysmem_freehandle(text);
    target->savingview = nullptr;
    if (result != 0) {
        error("jpatcher_saveto: error %d writing %s", result, filename);
        return static_cast<t_zov_err>(result);
    }
    if (preferenceOn("savesingletons") && jpatcher_filetype(target) != 0x7a536e70 /* 'zSnp' */)
        addToSearchPathFileList(filename, path);
    target->oldformat = 0;
    const bool subpatcherElsewhere = target->box && !target->editedabstraction && changed && jpatcher_getparentpatcher(target);
    if (!subpatcherElsewhere) {
        jpatcher_filename(target, filename, path);
        target->savedserial = jpatcher_get_controller(target) ? jpatchercontroller_topserialnumber(target->controller) : 0;
        jpatcher_set_dirty(target, 0);
    }
    target->oldsource = names().empty;
    return ZOV_ERR_NONE;
}

} // extern "C"
