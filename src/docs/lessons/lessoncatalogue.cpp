/*
 * Fills one process-wide lesson catalogue and answers questions about it. A scan walks the lesson
 * folders and hands each opened lesson to lesson_add, which lists it, loads its cover and compares
 * its id with those remembered from earlier runs. The list, covers, remembered ids and quit task
 * flag share one static record used by both the C functions and the zov::docs accessors. The
 * remembered ids are read before the scan and written back from the quit task that the scan
 * installs. Order holds only once the outermost batch has ended, since adds inside a batch leave
 * the list unsorted.
 */
#include "docs/lessons/lessoncatalogue.h"
#include "docs/lessons/remotelessons.h"

#include <cstring>
#include <map>
#include <strings.h>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "zov/cachefolder.h"
#include "zov/fileoperations.h"
#include "zov/jgraphics.h"
#include "zov/pathtable.h"
#include "zov/projectservices.h"
#include "zov/quit.h"
#include "zov/searchpath.h"
#include "zov/simpleprefs.h"

namespace {

// The first letter sits in the top byte, which makes 0x666F6C64.
constexpr uint32_t kFolderType = uint32_t('f') << 24 | uint32_t('o') << 16 | uint32_t('l') << 8 | uint32_t('d');

struct Catalogue {
    t_linklist *lessons = nullptr;
    // Keyed by lesson address; a lesson whose cover did not load has no entry. The surfaces are
    // owned here.
    std::map<t_lesson *, t_jsurface *> covers;
    // The catalogue's own copy, null until first asked for, so edits to it do not touch the
    // preferences before the save.
    t_dictionary *known = nullptr;
    bool quitTask = false;
};

Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

t_symbol *knownKey() { return gensym("knownlessons"); }

void saveAtQuit(void *) { lessonbrowser_saveknownlessons(); }

const char *titleOf(t_lesson *x) { return x->title ? x->title->s_name : ""; }

/* Batches open (CatalogueBatch): their lessons are sorted once the outermost ends (sorting at
   each of 1,000 adds was most of a scan's time). */
int g_scanning = 0;

} // namespace

namespace zov::docs {

CatalogueBatch::CatalogueBatch() { ++g_scanning; }

CatalogueBatch::~CatalogueBatch()
{
    // A subfolder's batch takes the count from 1 to 2 and back to 1 without sorting; only the drop
    // to 0 sorts.
    if (--g_scanning == 0 && catalogue().lessons)
        linklist_sort(catalogue().lessons, &lessonbrowser_sort);
}

t_linklist *catalogueLessons() { return catalogue().lessons; }

t_jsurface *catalogueCover(t_lesson *x)
{
    const auto found = catalogue().covers.find(x);
    return found == catalogue().covers.end() ? nullptr : found->second;
}

void forgetCatalogue()
{
    Catalogue &c = catalogue();
    if (c.quitTask)
        quittask_remove(zov::asMethod(&saveAtQuit));
    for (auto &[lesson, cover] : c.covers)
        jgraphics_surface_destroy(cover);
    c.covers.clear();
    if (c.lessons) {
        // node->next is read after the lesson is freed, so freeing a lesson must leave its list
        // node in place.
        for (t_llelem *node = c.lessons->head; node; node = node->next)
            object_free(node->thing);
        linklist_chuck(c.lessons);
    }
    if (c.known)
        object_free(c.known);
    c = Catalogue{};
}

} // namespace zov::docs

extern "C" {

long lessonbrowser_sort(void *a, void *b)
{
    auto *x = static_cast<t_lesson *>(a);
    auto *y = static_cast<t_lesson *>(b);
    if (x->sequence == -1 && y->sequence == -1)
        return strcasecmp(titleOf(x), titleOf(y)) <= 0;
    // Exactly one of the two is -1 here: -1 against 5 gives 1, 5 against -1 gives 0.
    if (x->sequence == -1 || y->sequence == -1)
        return x->sequence == -1;
    return x->sequence < y->sequence;
}

t_dictionary *lessonbrowser_getknownlessons(void)
{
    Catalogue &c = catalogue();
    if (c.known)
        return c.known;
    t_object *stored = nullptr;
    t_dictionary *prefs = simpleprefs_dictionary();
    if (prefs && dictionary_entryisdictionary(prefs, knownKey()) &&
        dictionary_getdictionary(prefs, knownKey(), &stored) == ZOV_ERR_NONE && stored)
        c.known = dictionary_clone(reinterpret_cast<t_dictionary *>(stored));
    // With no stored entry, or one that is not a dictionary, the run starts from an empty set and
    // every lesson counts as new.
    if (!c.known)
        c.known = dictionary_new();
    return c.known;
}

void lessonbrowser_saveknownlessons(void)
{
    Catalogue &c = catalogue();
    t_dictionary *known = lessonbrowser_getknownlessons();
    t_dictionary *prefs = simpleprefs_dictionary();
    if (!known || !prefs)
        return;
    // Ids are only added, so a lesson no longer installed stays known.
    for (t_llelem *node = c.lessons ? c.lessons->head : nullptr; node; node = node->next) {
        auto *x = static_cast<t_lesson *>(node->thing);
        if (x->id && x->id->s_name[0])
            dictionary_appendlong(known, x->id, 1);
    }
    /* Stored as a new key, so the preferences hear of it and write their file (a changed
       value alone waits for another key). */
    t_dictionary *copy = dictionary_clone(known);
    // Checked before the old entry is deleted, so a failed copy leaves the stored ids as they
    // were.
    if (!copy)
        return;
    if (dictionary_hasentry(prefs, knownKey()))
        dictionary_deleteentry(prefs, knownKey());
    dictionary_appenddictionary(prefs, knownKey(), reinterpret_cast<t_object *>(copy));
}

void lessonbrowser_loadimage(t_lesson *x)
{
    if (!x || !x->coverimage || !x->coverimage->s_name[0] || zov::docs::catalogueCover(x))
        return;
    // The lookup runs with the cache folder as default path; every way out below this line must
    // restore the former one.
    const short before = path_getdefault();
    path_setdefault(zovcache_getpath(), 0);
    char name[MAX_PATH_CHARS];
    std::strncpy(name, x->coverimage->s_name, sizeof name - 1);
    // strncpy writes no terminator when the name fills the buffer.
    name[sizeof name - 1] = '\0';
    short folder = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &folder, &type, nullptr, 0) == 0)
        if (t_jsurface *cover = jgraphics_image_surface_create_from_file(name, folder))
            catalogue().covers[x] = cover;
    path_setdefault(before, 0);
}

void lesson_add(t_lesson *x)
{
    if (!x)
        return;
    Catalogue &c = catalogue();
    if (!c.lessons)
        c.lessons = linklist_new();
    if (!c.lessons)
        return;
    linklist_append(c.lessons, x);
    if (x->coverimage)
        lessonbrowser_loadimage(x);
    t_dictionary *known = lessonbrowser_getknownlessons();
    // A lesson without an id always counts as new.
    x->isnew = !(x->id && known && dictionary_hasentry(known, x->id));
    if (!g_scanning)
        linklist_sort(c.lessons, &lessonbrowser_sort);
}

void lesson_checkfolder(short path)
{
    t_folderstate *folder = path_openfolder(path);
    if (!folder)
        return;
    zov::docs::CatalogueBatch batch;
    char name[MAX_PATH_CHARS];
    uint32_t type = 0;
    while (path_foldernextfile(folder, &type, name, 0)) {
        // Tested before the type, so a folder with this in its name is not descended into.
        if (std::strstr(name, ".zovlesson")) {
            if (t_lesson *x = zov::docs::lesson_open(name, path, 0))
                lesson_add(x);
        } else if (type == kFolderType) {
            short sub = 0;
            if (path_getpath(path, name, &sub) == 0 && sub)
                lesson_checkfolder(sub);
        }
    }
    path_closefolder(folder);
}

void lessonbrowser_findlessons(void)
{
    Catalogue &c = catalogue();
    if (c.lessons && c.lessons->head)
        return;
    t_linklist *folders = packages_createsubpathlist("lessons", 1);
    lessonbrowser_getknownlessons();
    // A scan that found nothing can run again; the flag keeps the task from being installed twice.
    if (!c.quitTask) {
        quittask_install(zov::asMethod(&saveAtQuit), nullptr);
        c.quitTask = true;
    }
    // The list carries path numbers in its pointers, not objects.
    for (t_llelem *node = folders ? folders->head : nullptr; node; node = node->next)
        lesson_checkfolder(static_cast<short>(reinterpret_cast<t_ptr_int>(node->thing)));
    if (folders)
        object_free(folders);
    lessonbrowser_readremotedirectory();
}

} // extern "C"
