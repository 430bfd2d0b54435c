/* The video owner, "browser_video": movie files with the image owner's collection tabs,
   option and view switch, and in the grid a poster for every movie (a frame from 20 % in,
   cached as a JPEG in the cache folder, remade when the movie changed) and a moving picture
   for the movie being played, refreshed every 33 ms while it plays. The tick runs in the
   scheduler's timer context and only reads the playing flag and sets the queue element. */

#include <atomic>
#include <string>

#include "browser/categoryowner.h"
#include "browserui/categories/clipview.h"
#include "browserui/categories/postername.h"
#include "browserui/categories/tabbedowner.h"
#include "browserui/categories/uiowners.h"
#include "files/cachefolder.h"
#include "files/pathnames.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patchertypes.h"
#include "time/clocks.h"
#include "time/mainqueue.h"

namespace zov::browserui {

namespace {

// Its address goes both to the preference option and to each owner. tabbedInit copies the value
// into the owner, and includeChanged later writes the copy and this flag together.
char g_videoIncludeBuiltIn = 1; /* the preference "videobrowser_factorycontent"; main thread */
t_class *g_videoClass = nullptr;

// The TabbedOwner must stay the first member, since the shared handlers receive this record as a
// TabbedOwner.
struct VideoOwner {
    TabbedOwner base;
    std::atomic<bool> *playing; /* read by the tick */
    // Set while an asynchronous read is under way and cleared by readFinished; until then
    // movingPicture gives no picture for a playing movie.
    char readPending;
    // Stays set after the read has finished, until movingPicture gets its first surface and can
    // lower the grid's "readpending".
    char firstFramePending;
    t_atom_long previewedRow;
    short cache;
    t_clipview *clip;
    t_qelem *refresh;
    t_clock *tick;
    t_symbol *previewedFile;
    t_object *grid;
};

// Each run arms the next one 33 ms later, about 30 a second. Once playing is false it returns
// without arming the clock, which ends the chain.
void video_tick(VideoOwner *x)
{
    if (!x->playing->load())
        return;
    qelem_set(x->refresh);
    clock_fdelay(x->tick, 33);
}

void video_refresh(VideoOwner *x)
{
    // Playing is tested again because the preview may have stopped between the tick that set the
    // queue element and this call.
    if (x->playing->load() && x->grid)
        object_method(x->grid, gensym("refreshpreview"));
}

t_object *video_new(t_symbol *, t_symbol *)
{
    auto *x = static_cast<VideoOwner *>(object_alloc(g_videoClass));
    if (!x)
        return nullptr;
    tabbedInit(&x->base, {{20, 60, "Videos", "videos", "kind:video factory:true", ""},
                          "videofile",
                          1,
                          "video_categoryowner_resultsclass",
                          &g_videoIncludeBuiltIn});
    // Made before the queue element and the clock, because both of their callbacks read it.
    // object_alloc runs no C++ constructor, which is why the atomic is a separate heap object.
    x->playing = new std::atomic<bool>(false);
    // No row has the number -1, so until the first playpreview the rows get posters.
    x->previewedRow = -1;
    x->cache = zovcache_getpath();
    x->refresh = qelem_new(x, zov::asMethod(&video_refresh));
    x->tick = clock_new(x, zov::asMethod(&video_tick));
    return &x->base.common.ob;
}

void video_free(VideoOwner *x)
{
    // The clock goes first because its tick sets the queue element, and playing is deleted last
    // because both callbacks read it. The owner detaches from the clip's video object before the
    // clip is freed.
    clock_unset(x->tick);
    clock_free(x->tick);
    qelem_free(x->refresh);
    if (x->clip) {
        if (x->clip->video)
            object_detach_byptr(&x->base.common.ob, x->clip->video);
        clipview_free(x->clip);
    }
    tabbedFree(&x->base);
    delete x->playing;
}

long video_basequery(VideoOwner *x, long n, char **sql)
{
    if (!sql)
        return 0;
    *sql = nullptr;
    // A null statement is the answer for other query numbers and once finalize has set basedone,
    // as the tabs are then already filled.
    if ((n != 0 && n != 1) || x->base.life.basedone)
        return 0;
    return zov::browser::handOut(x->base.texts->sql,
                                 "SELECT DISTINCT _filename FROM _things WHERE _kind IS 'moviefile' AND _path NOT LIKE "
                                 "'%lesson%' AND _status = '' " +
                                     factoryCondition(n == 1),
                                 sql);
}

// The column order matters: video_filter reads _filename as field 0 and _path as field 1.
long video_query(VideoOwner *x, t_symbol *text, t_dictionary *, char **sql)
{
    return zov::browser::handOut(x->base.texts->sql,
                                 "SELECT DISTINCT _filename, _path FROM _things WHERE _kind IS 'moviefile' " +
                                     zov::browser::filterCondition("_filename", text ? text->s_name : "", 0) + " " +
                                     factoryCondition(x->base.include) +
                                     " AND _path NOT LIKE '%lesson%' AND _status = '' ORDER BY _filename",
                                 sql);
}

long video_filter(VideoOwner *x, long, long fieldcount, char **fields, t_dictionary *extra, char **display,
                  char *skip, t_dictionary **metadata, t_symbol **kind)
{
    const char *filename = fieldAt(fieldcount, fields, 0);
    // _path is the folder and _filename the file in it. A row whose file no longer resolves, or
    // which lies outside the chosen collection, is skipped before any of the other outputs is
    // written.
    if (!resolves(fieldAt(fieldcount, fields, 1), filename) || !inCategory(filename, extra)) {
        if (skip)
            *skip = 1;
        return 0;
    }
    zov::browser::handOut(x->base.texts->display, zov::browser::beforeLastDot(filename), display);
    if (kind)
        *kind = gensym("moviefile");
    if (metadata)
        *metadata = pathMetadata(fieldAt(fieldcount, fields, 1));
    return 0;
}

long video_makedetails(VideoOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    std::string details = "<b>" + zov::browser::markupEscaped(zov::browser::rowFilename(row).c_str()) + "</b> ";
    if (const char *path = dictionaryText(rowMetadata(row), "path"))
        details += "<br />" + zov::browser::markupEscaped(path);
    // clearFree answers 0, so the OR runs both calls and keeps the result of handOut. The cleared
    // flag tells the caller not to free the text, which stays with the owner.
    return zov::browser::handOut(x->base.texts->details, std::move(details), text) | clearFree(mustfree);
}

long video_results_customize(VideoOwner *x, t_object *view)
{
    // The clip is made once, on the first call, and before the view is tested, so even a call
    // without a view prepares it. The attachment brings the "typedmess" notifications that
    // video_notify waits for.
    if (!x->clip) {
        x->clip = clipview_new();
        if (x->clip && x->clip->video)
            object_attach_byptr_register(&x->base.common.ob, x->clip->video, gensym("nobox"));
    }
    if (!view)
        return 0;
    object_attr_setlong(view, gensym("itemsize"), 120);
    t_atom self;
    // The owner names itself as the view's image supplier, the role that video_supplyimage fills.
    atom_setobj(&self, &x->base.common.ob);
    object_attr_setvalueof(view, gensym("imagesupplier"), 1, &self);
    object_attr_setlong(view, gensym("playpreview"), 1);
    return 0;
}

/* The cached poster of the movie, made from a frame when there is none or the movie changed. */
t_jsurface *poster(VideoOwner *x, const char *filename, short path)
{
    // A cache folder number of 0 means there is none, and then no poster is made at all.
    if (!x->cache || !filename || !*filename)
        return nullptr;
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, filename, full) != 0)
        return nullptr;
    const std::string name = posterName(filename, full);
    /* Read from the file itself: a poster deleted or overwritten since gets remade. */
    if (zovcache_checkfile(name.c_str(), path, filename)) {
        if (t_jsurface *cached = jgraphics_image_surface_create_from_file(name.c_str(), x->cache)) {
            zovcache_usefile(name.c_str(), path, filename);
            return cached;
        }
    }
    t_jsurface *frame = nullptr;
    if (!x->clip || clipview_readframe(x->clip, gensym(filename), &frame) != 0 || !frame)
        return nullptr;
    // The poster is entered in the cache only after the JPEG has been written. If writing fails
    // the frame is still shown, and the next request finds no fresh entry for it.
    if (jgraphics_image_surface_writejpeg(frame, name.c_str(), x->cache) == 0)
        zovcache_usefile(name.c_str(), path, filename);
    return frame;
}

t_jsurface *movingPicture(VideoOwner *x)
{
    // The pending read is tested first, so that a movie still loading is not taken for one that
    // has ended. When the clip has ended, playing goes false and the tick stops by itself. With
    // playing already false these tests are skipped and the clip's current picture is still given.
    if (x->playing->load()) {
        if (x->readPending)
            return nullptr;
        if (!clipview_isplaying(x->clip)) {
            x->playing->store(false);
            return nullptr;
        }
    }
    t_jsurface *surface = nullptr;
    clipview_previewimage(x->clip, &surface);
    if (surface && x->firstFramePending) {
        x->firstFramePending = 0;
        if (x->grid)
            object_attr_setchar(x->grid, gensym("readpending"), 0);
    }
    return surface;
}

long video_supplyimage(VideoOwner *x, long row, char *filename, short path, t_jsurface **surface)
{
    // With row 3 previewed, row 3 gets the moving picture and row 4 its poster. Without a clip the
    // previewed row gets a poster too.
    if (!surface)
        return 0;
    *surface = row == x->previewedRow && x->clip ? movingPicture(x) : poster(x, filename, path);
    return 0;
}

// The row, grid and playing flag are stored before the clip is looked at, because the tick and
// video_supplyimage rely on them. A stop only touches the movie if the file is the one previewed.
// A start resumes or restarts that same file, or reads a new one, and then sets the tick going.
long video_playpreview(VideoOwner *x, t_object *grid, long row, char *filename, short, long play)
{
    t_symbol *file = gensym(filename ? filename : "");
    x->grid = grid;
    x->previewedRow = row;
    x->playing->store(play != 0);
    if (!x->clip || !x->clip->movie)
        return 0;
    if (!play) {
        // Symbols are unique for each text, so comparing the pointers compares the file names.
        if (file == x->previewedFile) {
            object_method(x->clip->movie, gensym("stop"));
            x->clip->hold = 1;
        }
        return 0;
    }
    if (file == x->previewedFile) {
        if (clipview_isplaying(x->clip)) {
            object_method(x->clip->movie, gensym("start"));
            x->clip->hold = 0;
        } else {
            clipview_restart(x->clip);
        }
    } else {
        const bool async = object_attr_getsym(x->clip->movie, gensym("engine")) == gensym("avf");
        // Clears what an unfinished read of the previous file may have left, in the owner and in
        // the grid, before the new read begins.
        x->readPending = 0;
        if (grid)
            object_attr_setchar(grid, gensym("readpending"), 0);
        if (clipview_readfile(x->clip, file, async) != 0)
            return 0;
        // Only the "avf" engine reads asynchronously here. Both flags go up and the grid is told
        // to wait; a synchronous read leaves them alone.
        if (async) {
            x->readPending = x->firstFramePending = 1;
            if (grid)
                object_attr_setchar(grid, gensym("readpending"), 1);
        }
        x->previewedFile = file;
        clipview_play(x->clip, 1);
    }
    // A delay of 0 makes the first tick come at once. The clock holds one pending time, so a
    // repeated start moves it and does not add a second chain.
    clock_fdelay(x->tick, 0);
    return 0;
}

long video_imagedimensions(VideoOwner *x, long, long)
{
    // The same 120 that video_results_customize sets as the view's "itemsize"; change the two
    // together.
    if (x->clip)
        x->clip->size = 120;
    return 0;
}

long video_viewcontrol(VideoOwner *, t_symbol **first, t_symbol **second)
{
    viewLabels("View by Preview", first, second);
    return 0;
}

void readFinished(VideoOwner *x, void *data)
{
    const std::vector<t_atom> atoms = controlValue(static_cast<t_object *>(data));
    // The size is tested before the atoms are read. A value such as "read clip.mov 1" ends the
    // wait, while "read clip.mov 0" leaves readPending set. The middle atom is not examined.
    if (atoms.size() >= 3 && atom_gettype(&atoms[0]) == ATOM_SYMBOL && atom_getsym(&atoms[0]) == gensym("read") &&
        atom_gettype(&atoms[2]) == ATOM_LONG && atom_getlong(&atoms[2]) != 0 && x->grid)
        x->readPending = 0;
}

long video_notify(VideoOwner *x, t_symbol *s, t_symbol *message, t_object *sender, void *data)
{
    // Only a "typedmess" from the clip's own video object is taken here; everything else, such as
    // collection changes and the checkbox, goes on to the shared handler.
    if (message == gensym("typedmess") && x->clip && sender && sender == x->clip->video && data)
        readFinished(x, data);
    else
        tabbed_notify(&x->base, s, message, sender, data);
    return 0;
}

long video_close(VideoOwner *x)
{
    if (x->clip && x->clip->movie) {
        object_method(x->clip->movie, gensym("stop"));
        x->clip->hold = 0;
    }
    x->playing->store(false);
    // The clock is stopped before the queue element, since a tick in between could set the element
    // again.
    clock_unset(x->tick);
    qelem_unset(x->refresh);
    return tabbed_close(&x->base);
}

} // namespace

void videoowner_initclass()
{
    if (g_videoClass)
        return;
    // The flags leave "notify" and "close" to this file, so both are added below, while
    // "baseresult" and "option_layout" come from the shared code.
    t_class *c = tabbedClass("video_categoryowner", zov::asMethod(&video_free), sizeof(VideoOwner),
                             TABBED_OPTION | TABBED_OWN_NOTIFY_CLOSE);
    addMethod(c, zov::asMethod(&video_basequery), "basequery");
    addMethod(c, zov::asMethod(&video_query), "query");
    addMethod(c, zov::asMethod(&video_filter), "filter");
    addMethod(c, zov::asMethod(&video_makedetails), "makedetails");
    addMethod(c, zov::asMethod(&video_results_customize), "results_customize");
    addMethod(c, zov::asMethod(&video_supplyimage), "supplyimage");
    addMethod(c, zov::asMethod(&video_playpreview), "playpreview");
    addMethod(c, zov::asMethod(&video_imagedimensions), "imagedimensions");
    addMethod(c, zov::asMethod(&video_viewcontrol), "viewcontrol");
    addMethod(c, zov::asMethod(&video_notify), "notify");
    addMethod(c, zov::asMethod(&video_close), "close");
    class_register(gensym("nobox"), c);
    // Set before the owner is registered, because video_new allocates from this pointer. It also
    // makes a second call of this function return at once.
    g_videoClass = c;
    defineFactoryPreference("videobrowser_factorycontent", "Video Browser Built-in Content", &g_videoIncludeBuiltIn);
    categoryowner_register(gensym("browser_video"), &video_new);
}

} // namespace zov::browserui
