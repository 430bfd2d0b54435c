/* Writing the patcher dictionary and saving it to a file. Both are made from the model each
   time: the patcher record, its boxes and cords; a save writes the text as it goes.

   A save (jpatcher_saveto, jpatcher_savetohandle) streams the document instead of building its
   whole dictionary: the keys after the cords are gathered first, the patcher's own keys are
   written straight (through a sink: into a dictionary, or straight into the writer), and each
   box and cord writes its dictionary, which is written and freed before the next is made; the
   bytes are those of the writer on the dictionary jpatcher_appendtodictionary makes (tested).
   When a neighbour's writer (parameters, attribute definer, kept keys) adds a key that the
   patcher writes before its cords, the save builds the whole dictionary as before, so that key
   keeps its place. The start of each outermost write renews the box layer's plans of what each
   box class writes (zov::box::renewSavePlans).

   "boxes" and "lines" are both written from the tail of their list to its head, so a load then
   a save of a file this program wrote gives the same bytes. The dependency keys are
   dependencies.cpp's. A file of "fileversion" 0 keeps its
   "default_fontsize": converting needs font metrics. jpatcher_savetohandle fills the handle
   with the JSON text; the two device calls answer -1 with a console line. Here too: file types
   and paths and jpatcher_filename. */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "box/boxdictionary.h"
#include "box/stylepatcher.h"
#include "data/dictionaryinternals.h"
#include "data/jsonreader.h"
#include "data/jsonstream.h"
#include "data/jsonwriter.h"
#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "kernel/atomarray.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/snapshots.h"
#include "patcher/dependencies.h"
#include "patcher/patcher.h"
#include "patcher/patcherkeys.h"
#include "patcher/patchermonikers.h"
#include "patcher/patchernotify.h"
#include "patcher/patchline.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchernames.h"
#include "patcher/standins.h"

using namespace zov::patcher;

namespace {

/* The outermost patcher of the write in progress: subpatchers written inside it are not. */
std::atomic<t_jpatcher *> g_outermost{nullptr};

/* One patcher's write: the first one in is the outermost until it ends, and its start is a
   new save for the plans of what box classes write. */
class PatcherWrite {
public:
    explicit PatcherWrite(t_jpatcher *x)
    {
        t_jpatcher *none = nullptr;
        outermost_ = g_outermost.compare_exchange_strong(none, x);
        if (outermost_)
            zov::box::renewSavePlans();
        x->savingview = nullptr;
    }
    ~PatcherWrite()
    {
        if (outermost_)
            g_outermost.store(nullptr);
    }
    PatcherWrite(const PatcherWrite &) = delete;
    PatcherWrite &operator=(const PatcherWrite &) = delete;

private:
    zov::box::SavePlanScope plans_;
    bool outermost_ = false;
};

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

/* The list's items, copied once: reading it by index would walk it once per item. */
std::vector<void *> itemsOf(t_linklist *list)
{
    const t_atom_long size = linklist_getsize(list);
    std::vector<void *> items(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0)
        items.resize(static_cast<size_t>(std::max<t_atom_long>(linklist_makearray(list, items.data(), size), 0)));
    return items;
}

/* The cords a document holds: a cord still being drawn on a canvas (one end free), or one
   retracting after it was let go, is left out, or the file would load with a cord hanging from
   one box. */
bool loosePatchline(void *l)
{
    const auto *cord = static_cast<t_jpatchline *>(l);
    return !cord->box1 || !cord->box2;
}

std::vector<void *> documentLines(t_linklist *list)
{
    std::vector<void *> lines = itemsOf(list);
    std::erase_if(lines, loosePatchline);
    return lines;
}

/* The patcher's own keys go through a sink: into a dictionary (DictionarySink), or straight
   into the writer while a save streams the document (WriterSink, below). */
class DictionarySink {
public:
    explicit DictionarySink(t_dictionary *d) : stack_{d} {}
    void putLong(const char *key, t_atom_long v) { dictionary_appendlong(top(), gensym(key), v); }
    void putFloat(const char *key, double v) { dictionary_appendfloat(top(), gensym(key), v); }
    void putSym(const char *key, t_symbol *v) { dictionary_appendsym(top(), gensym(key), v); }
    void putDoubles(const char *key, const double *v, long n)
    {
        t_atom atoms[4];
        for (long i = 0; i < n; ++i)
            atom_setfloat(atoms + i, v[i]);
        dictionary_appendatoms(top(), gensym(key), n, atoms);
    }
    void putKept(t_jpatcher *x, t_symbol *const *keys) { writeKept(x, top(), keys); }
    void putDependencies(t_jpatcher *x) { jpatcher_savedependencies(x, top()); }
    /* A nested dictionary under key, filled until endNested. */
    bool beginNested(const char *key)
    {
        t_dictionary *inner = dictionary_new();
        if (!inner)
            return false;
        dictionary_appenddictionary(top(), gensym(key), reinterpret_cast<t_object *>(inner));
        stack_.push_back(inner);
        return true;
    }
    void endNested() { stack_.pop_back(); }

private:
    t_dictionary *top() { return stack_.back(); }
    std::vector<t_dictionary *> stack_;
};

template <typename Sink>
void putColour(Sink &sink, const char *key, const t_jrgba &c)
{
    sink.putDoubles(key, &c.red, 4);
}

template <typename Sink>
bool putAppVersion(Sink &sink)
{
    if (!sink.beginNested("appversion"))
        return false;
    const short number = zovversion();
    sink.putLong("major", (number >> 8) & 0xf);
    sink.putLong("minor", (number >> 4) & 0xf);
    sink.putLong("revision", number & 0xf);
    sink.putSym("architecture", gensym("x64"));
    sink.putLong("modernui", 1);
    sink.endNested();
    return true;
}

template <typename Sink>
void appendGeometry(t_jpatcher *x, Sink &sink)
{
    const t_rect &o = x->openrect;
    if ((o.x == 0 && o.y == 0) || (o.width == 0 && o.height == 0))
        sink.putDoubles("rect", &x->defrect.x, 4);
    if (o.x != 0 || o.y != 0 || o.width != 0 || o.height != 0)
        sink.putDoubles("openrect", &x->openrect.x, 4);
    if (!isDefaultColour(x, "locked_bgcolor", x->locked_bgcolor))
        putColour(sink, "bgcolor", x->locked_bgcolor);
    if (!isDefaultColour(x, "editing_bgcolor", x->editing_bgcolor))
        putColour(sink, "editing_bgcolor", x->editing_bgcolor);
}

template <typename Sink>
void appendViewSettings(t_jpatcher *x, Sink &sink)
{
    sink.putLong("bglocked", x->bglocked);
    sink.putLong("openinpresentation", x->openinpresentation);
    sink.putFloat("default_fontsize", x->fontsize);
    sink.putLong("default_fontface", x->fontface);
    sink.putSym("default_fontname", x->fontname);
    sink.putLong("gridonopen", x->gridonopen ? 2 : 1);
    sink.putDoubles("gridsize", x->gridsize, 2);
    sink.putLong("gridsnaponopen", x->gridsnaponopen ? 2 : 1);
    sink.putLong("objectsnaponopen", x->objectsnaponopen);
    sink.putLong("statusbarvisible", x->statusbarvisible);
    sink.putLong("toolbarvisible", x->toolbarvisible);
    const char *pinned[] = {"lefttoolbarpinned", "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned"};
    for (int i = 0; i < 4; ++i)
        sink.putLong(pinned[i], x->pinned[i]);
    sink.putLong("toolbars_unpinned_last_save", x->toolbars_unpinned_last_save);
    sink.putLong("tallnewobj", x->tallnewobj);
    sink.putLong("boxanimatetime", x->boxanimatetime);
    sink.putLong("enablehscroll", x->enablehscroll);
    sink.putLong("enablevscroll", x->enablevscroll);
    sink.putFloat("devicewidth", x->devicewidth);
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

template <typename Sink>
void appendDescription(t_jpatcher *x, Sink &sink)
{
    sink.putSym("description", withSnippetText(x, x->description, "description"));
    sink.putSym("digest", x->digest);
    sink.putSym("tags", withSnippetText(x, x->tags, "tags"));
    sink.putSym("style", x->style);
    sink.putSym("subpatcher_template", x->subpatcher_template);
    if (!x->showrootpatcherontab)
        sink.putLong("showrootpatcherontab", 0);
    if (x->hastabrecord)
        sink.putLong("showontab", x->showontab);
    if (x->workspacedisabled)
        sink.putLong("workspacedisabled", 1);
    if (x->isolateaudio)
        sink.putLong("isolateaudio", 1);
    sink.putDependencies(x);
    if (!isEmpty(x->globalpatchername))
        sink.putSym("globalpatchername", x->globalpatchername);
    if (!isEmpty(x->defaultfocusbox))
        sink.putSym("defaultfocusbox", x->defaultfocusbox);
    if (!isEmpty(x->title))
        sink.putSym("title", x->title);
}

/* Every key the sink may receive before "boxes", the arrays included: the keys after them
   must differ from all of these to be written after them as they stand. */
const std::vector<t_symbol *> &headKeys()
{
    static const std::vector<t_symbol *> keys = [] {
        std::vector<t_symbol *> made;
        for (const char *k : {"fileversion", "appversion", "rect", "openrect", "bgcolor", "editing_bgcolor",
                              "bglocked", "openinpresentation", "default_fontsize", "default_fontface",
                              "default_fontname", "gridonopen", "gridsize", "gridsnaponopen", "objectsnaponopen",
                              "statusbarvisible", "toolbarvisible", "lefttoolbarpinned", "toptoolbarpinned",
                              "righttoolbarpinned", "bottomtoolbarpinned", "toolbars_unpinned_last_save",
                              "tallnewobj", "boxanimatetime", "enablehscroll", "enablevscroll", "devicewidth",
                              "description", "digest", "tags", "style", "subpatcher_template",
                              "showrootpatcherontab", "showontab", "workspacedisabled", "isolateaudio",
                              "globalpatchername", "defaultfocusbox", "title", "boxes", "lines"})
            made.push_back(gensym(k));
        made.push_back(gensym("dependencies"));
        return made;
    }();
    return keys;
}

/* A project made for this patcher (a device's) writes itself under "project"; false when there
   is none (a project read from the file and not made again is then written back as kept). */
bool appendEmbeddedProject(t_jpatcher *x, t_dictionary *inner)
{
    t_symbol *serialize = gensym("serialize");
    if (!x->projectembedded || !x->project || !zgetfn(x->project, serialize))
        return false;
    auto *project = static_cast<t_dictionary *>(object_method(x->project, serialize));
    if (!project)
        return false;
    dictionary_appenddictionary(inner, gensym("project"), reinterpret_cast<t_object *>(project));
    return true;
}

void appendOuterSubsystems(t_jpatcher *x, t_dictionary *inner)
{
    if (t_object *hub = parameter_get_hub_for_patcher(&x->ob, 0))
        object_method(hub, gensym("appendtodictionary"), inner);
    jpatcher_doappenddependencycachetodictionary(x, inner, 1);
    t_object *definer = nullptr;
    if (object_obex_lookup(x, gensym("##attributedefiner##"), &definer) == ZOV_ERR_NONE)
        object_method(definer ? definer : &x->ob, gensym("saveattributes"), x, inner);
    if (!appendEmbeddedProject(x, inner))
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

/* The inner dictionary's keys before "boxes" and "lines", and after them. */
template <typename Sink>
void appendHead(t_jpatcher *x, Sink &sink)
{
    sink.putLong("fileversion", x->fileversion);
    putAppVersion(sink);
    appendGeometry(x, sink);
    appendViewSettings(x, sink);
    appendDescription(x, sink);
}

void appendTail(t_jpatcher *x, t_dictionary *inner)
{
    appendOuterSubsystems(x, inner);
    appendSnippet(x, inner);
    jpatcher_snapshot_appendtodictionary(x, inner);
    jpatcher_boxstyles_appendtodictionary(&x->ob, inner);
    jpatcher_toolbarmods_appendtodictionary(x, inner);
    jpatcher_stylecolors_appendtodictionary(&x->ob, inner);
}

/* One entry per box or cord, each {key: {...}} with the inner dictionary the object writes.
   The entries are gathered first and the array made of them at once: appended one by one,
   the array would be copied whole for each. With onlymarked, boxes are taken by the patcher's
   current temporary mark and cords by their own mark flag. */
t_zov_err appendEntries(t_jpatcher *x, t_dictionary *d, const std::vector<void *> &items, const char *arrayKey,
                        const char *entryKey, bool onlymarked, bool lines)
{
    using Write = void (*)(t_object *, t_jpatcher_entryarray *);
    const Write write = !onlymarked ? jpatcher_appendobjtoatomarray
                        : lines     ? jpatcher_appendmarkedlinetoatomarray
                                    : jpatcher_appendmarkedboxtoatomarray;
    long wanted = 0;
    for (void *item : items)
        if (!onlymarked || (lines ? reinterpret_cast<t_jpatchline *>(item)->temp != 0
                                  : boxSeams().isMarked(x, static_cast<t_object *>(item))))
            ++wanted;
    t_atomarray *array = atomarray_new(0, nullptr);
    if (!array)
        return ZOV_ERR_OUT_OF_MEM;
    std::vector<t_atom> entries(static_cast<size_t>(wanted));
    t_jpatcher_entryarray context = {x, gensym(entryKey), 0, entries.data(), wanted};
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        write(static_cast<t_object *>(*item), &context);
    // The array owns its entries: freeing the written dictionary frees them.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    if (atomarray_setatoms64(array, context.count, entries.data()) != ZOV_ERR_NONE) {
        for (long i = 0; i < context.count; ++i)
            object_free(atom_getobj(&entries[static_cast<size_t>(i)]));
        object_free(array);
        return ZOV_ERR_OUT_OF_MEM;
    }
    return dictionary_appendatomarray(d, gensym(arrayKey), reinterpret_cast<t_object *>(array));
}

/* The items of the list that are among the given ones, in list order, each once however often
   it is given: one walk of the list whatever the number given. */
std::vector<void *> chosenItems(t_linklist *list, long count, t_object **given)
{
    std::vector<void *> items = itemsOf(list);
    const std::unordered_set<const void *> chosen(given, given && count > 0 ? given + count : given);
    std::erase_if(items, [&chosen](void *item) { return !chosen.count(item); });
    return items;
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

/* A saved patcher is written as it is made: the keys of the patcher dictionary go to the
   writer, and each box and cord writes its dictionary, which is written and freed before the
   next is made. Whole, the document's dictionary would hold every box at once, only to be
   freed again after the writer; the text is the same, byte for byte, as the writer gives for
   the dictionary jpatcher_appendtodictionary makes (the steps of data/jsonstream.h). */
class StreamedDocument : public zov::data::JsonStream {
public:
    using JsonStream::JsonStream;

    /* "key" : [ {"entryKey" : {...}}, ... ] with one dictionary per item, tail
       first, each made by append and freed once written. */
    template <typename Append>
    void array(const char *key, const char *entryKey, const std::vector<void *> &items, Append append)
    {
        member(key);
        openArray();
        size_t written = 0;
        for (size_t n = items.size(); n-- > 0;) {
            t_dictionary *inner = newReadOnlyDictionary();
            if (!inner)
                continue;
            append(static_cast<t_object *>(items[n]), reinterpret_cast<t_object *>(inner));
            if (written++ > 0)
                separator();
            open();
            member(entryKey);
            jsonwriter_writedictionary(w_, inner);
            close();
            // Nothing else holds it: its values go without each object's full release.
            zov::data::freeValueDeep(reinterpret_cast<t_object *>(inner));
        }
        closeArray();
    }
};

/* The patcher's own keys written straight into the streamed document. */
class WriterSink {
public:
    WriterSink(StreamedDocument &doc, t_jsonwriter *w) : doc_(doc), w_(w) {}
    void putLong(const char *key, t_atom_long v) { put(key, zov::longAtom(v)); }
    void putFloat(const char *key, double v) { put(key, zov::floatAtom(v)); }
    void putSym(const char *key, t_symbol *v) { put(key, zov::symbolAtom(v)); }
    void putDoubles(const char *key, const double *v, long n)
    {
        doc_.member(key);
        jsonwriter_write(w_, "[ ");
        for (long i = 0; i < n; ++i) {
            if (i > 0)
                jsonwriter_write(w_, ", ");
            const t_atom a = zov::floatAtom(v[i]);
            jsonwriter_writeatom(w_, &a);
        }
        jsonwriter_write(w_, " ]");
    }
    void putKept(t_jpatcher *x, t_symbol *const *keys) { writeKeptEntries(x, keys, w_); }
    void putDependencies(t_jpatcher *x)
    {
        if (jpatcher_getnumdependencies(x) < 1)
            return;
        t_dictionary *d = dictionary_new();
        if (!d)
            return;
        jpatcher_savedependencies(x, d);
        if (t_dictionary_entry *e = zov::data::entryOf(d, gensym("dependencies")))
            jsonwriter_writeentry(e, w_);
        object_free(d);
    }
    bool beginNested(const char *key)
    {
        doc_.member(key);
        doc_.open();
        return true;
    }
    void endNested() { doc_.close(); }

private:
    void put(const char *key, const t_atom &a)
    {
        doc_.member(key);
        jsonwriter_writeatom(w_, &a);
    }
    StreamedDocument &doc_;
    t_jsonwriter *w_;
};

/* Whether the keys after the arrays can follow them as they stand: none of them is a key
   that may come before them, nor one of the arrays (a neighbour's writer could add any). */
bool tailApart(t_dictionary *tail)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(tail, &count, &keys) != ZOV_ERR_NONE)
        return count == 0;
    const std::vector<t_symbol *> &head = headKeys();
    bool apart = true;
    for (long i = 0; apart && i < count; ++i)
        apart = std::find(head.begin(), head.end(), keys[i]) == head.end();
    dictionary_freekeys(tail, count, keys);
    return apart;
}

/* The patcher written through the writer as jpatcher_appendtodictionary would build it;
   false, having written nothing, when its keys cannot be written in pieces. The keys after
   the arrays are gathered first (a neighbour's writer may add any key there); the patcher's
   own keys are written straight, and each box and cord as it is made. */
bool streamPatcher(t_jpatcher *x, t_jsonwriter *w)
{
    PatcherWrite write(x);
    t_dictionary *tail = newReadOnlyDictionary();
    if (!tail)
        return false;
    appendTail(x, tail);
    const bool streamed = tailApart(tail);
    if (streamed) {
        StreamedDocument doc(w);
        doc.open();
        doc.member("patcher");
        doc.open();
        WriterSink head(doc, w);
        appendHead(x, head);
        doc.array("boxes", "box", itemsOf(x->boxes), boxSeams().appendBox);
        doc.array("lines", "patchline", documentLines(x->lines), boxSeams().appendLine);
        doc.entries(tail);
        doc.close();
        doc.close();
    }
    object_free(tail);
    return streamed;
}

/* The JSON text of the patcher dictionary in a new handle, or null. */
t_handle jsonText(t_jpatcher *x)
{
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return nullptr;
    t_dictionary *d = nullptr;
    t_zov_err written = ZOV_ERR_GENERIC;
    if (streamPatcher(x, writer)) {
        written = writer->failure;
    } else if ((d = patcherDictionary(x))) {
        written = jsonwriter_writedictionary(writer, d);
    }
    t_handle text = nullptr;
    if (written == ZOV_ERR_NONE && jsonwriter_getoutput(writer, &text) == ZOV_ERR_NONE && text)
        jsonwriter_detachoutput(writer, 1);
    else
        text = nullptr;
    object_free(writer);
    if (d)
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
    if (!d)
        return ZOV_ERR_GENERIC;
    DictionarySink sink(d);
    return putAppVersion(sink) ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err jpatcher_appendtodictionary(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    PatcherWrite write(x);
    t_dictionary *inner = newReadOnlyDictionary();
    if (!inner)
        return ZOV_ERR_OUT_OF_MEM;
    dictionary_appenddictionary(d, names().patcher, reinterpret_cast<t_object *>(inner));
    DictionarySink head(inner);
    appendHead(x, head);
    jpatcher_doappendboxestodictionary(x, inner, 0);
    jpatcher_doappendlinestodictionary(x, inner, 0);
    appendTail(x, inner);
    return ZOV_ERR_NONE;
}

t_zov_err jpatcher_doappendboxestodictionary(t_jpatcher *x, t_dictionary *d, long onlymarked)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    return appendEntries(x, d, itemsOf(x->boxes), "boxes", "box", onlymarked != 0, false);
}

t_zov_err jpatcher_doappendlinestodictionary(t_jpatcher *x, t_dictionary *d, long onlymarked)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    return appendEntries(x, d, documentLines(x->lines), "lines", "patchline", onlymarked != 0, true);
}

t_zov_err jpatcher_appendboxestodictionary(t_jpatcher *x, t_dictionary *d, long count, t_object **boxes)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    // Only the given boxes, tail first like the whole list.
    const std::vector<void *> chosen = chosenItems(x->boxes, count, boxes);
    if (!g_outermost.load())
        zov::box::renewSavePlans();
    jpatcher_box_pushtemp(x);
    const t_zov_err result = appendEntries(x, d, chosen, "boxes", "box", false, false);
    jpatcher_box_poptemp(x);
    return result;
}

t_zov_err jpatcher_appendlinestodictionary(t_jpatcher *x, t_dictionary *d, long count, t_object **lines)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    // A cord still being drawn, or retracting after it was let go, is no copy's.
    std::vector<void *> chosen = chosenItems(x->lines, count, lines);
    std::erase_if(chosen, loosePatchline);
    return appendEntries(x, d, chosen, "lines", "patchline", false, true);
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
    followFile(x, path, filename);
    jpatcher_patchernotify(x, names().filepath);
    jpatcher_patchernotify(x, names().title);
}

/* The saved state is the present one, for the patcher and for every subpatcher written into
   the same file (abstractions keep files of their own). */
static void markSaved(t_jpatcher *x)
{
    x->savedserial = x->controller ? jpatchercontroller_topserialnumber(x->controller) : 0;
    jpatcher_set_dirty(x, 0);
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *held = walk.box(i) ? heldObject(walk.box(i)) : nullptr;
        if (held && held != walk.box(i) && jpatcher_is_patcher(held) && !asPatcher(held)->abstraction)
            markSaved(asPatcher(held));
    }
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
    if (target->snippetinfo)
        zov::patcher::patcherSeams().renewSnippetInfo(&target->ob, target->snippetinfo);
    t_handle text = jsonText(target);
    target->savingpath = 0;
    const bool ownFile = !changed;
    if (ownFile)
        pauseWatching(target);
    int result = text ? writeFileAtomically(filename, path, jpatcher_filetype(target), text) : -1;
    if (text)
        sysmem_freehandle(text);
    target->savingview = nullptr;
    if (ownFile)
        resumeWatching(target, result == 0);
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
        markSaved(target);
    }
    if (target->snippetinfo)
        zov::patcher::patcherSeams().snippetWritten(target->snippetinfo, filename, path);
    target->oldsource = names().empty;
    return ZOV_ERR_NONE;
}

} // extern "C"
