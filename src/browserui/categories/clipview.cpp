/* The clip's reads: a synchronous read sizes the picture to the clip (the shorter side 120
   for a movie larger than that both ways); a poster frame is taken at 20 % of the movie. A
   "read_frame" reply counts only when it is an object atom (a surface), never its symbol
   slot, which would be a pointer made of a symbol. */

#include "browserui/categories/clipview.h"

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

/* The extension's entry point, found as a method of the object bound to "vorlen". */
t_object *extensionVideoObject(t_object *movie)
{
    // Without a movie or the extension the answer is null, which clipview_readframe later checks
    // before it sends "read_frame".
    if (!movie || !obex_vor_init())
        return nullptr;
    t_object *vorlen = zov::symbol_bound_object(gensym("vorlen"));
    if (!vorlen)
        return nullptr;
    method get = object_getmethod(vorlen, gensym("exp_zov_vor_obex_vorob_get"));
    // The method is looked up by name and comes back untyped, so it is cast to the signature it is
    // called with: the movie in, its inner object out.
    return get ? reinterpret_cast<t_object *(*)(t_object *)>(get)(movie) : nullptr;
}

zov::browserui::VideoObjectSource g_videoSource = &extensionVideoObject; /* main thread */

void clipSetLong(t_object *x, const char *name, t_atom_long value) { object_attr_setlong(x, gensym(name), value); }

void clipSendSymbol(t_object *x, const char *message, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    object_method_typed(x, gensym(message), 1, &a, nullptr);
}

// Looks the output up under the clip's name and keeps the first one found. While none is
// registered the field stays null and the next call looks again, so callers go through here before
// they use clip->matrix.
t_object *outputMatrix(t_clipview *clip)
{
    if (!clip->matrix)
        clip->matrix = static_cast<t_object *>(object_findregistered(gensym("vorlen"), clip->name));
    return clip->matrix;
}

} // namespace

namespace zov::browserui {

// Null restores the extension's own lookup, so g_videoSource can be called without a check.
// clipview_new reads it once per clip, so a change does not reach clips that already exist.
void setVideoObjectSource(VideoObjectSource source) { g_videoSource = source ? source : &extensionVideoObject; }

} // namespace zov::browserui

extern "C" {

// Returns null only when memory runs out. Without the extension the clip still exists with a null
// movie, and the other functions test for that.
t_clipview *clipview_new(void)
{
    auto *clip = reinterpret_cast<t_clipview *>(sysmem_newptrclear(sizeof(t_clipview)));
    if (!clip)
        return nullptr;
    clip->name = symbol_unique();
    clip->size = 120;
    clip->movie = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("vor.movie"), 0, nullptr));
    if (clip->movie) {
        // The movie must publish under the same unique name that outputMatrix searches for, or the
        // clip would never find its picture.
        object_attr_setsym(clip->movie, gensym("out_name"), clip->name);
        clipSetLong(clip->movie, "autostart", 0);
        clipSetLong(clip->movie, "loop", 0);
        clipSetLong(clip->movie, "vol", 0);
        clip->video = g_videoSource(clip->movie);
    }
    outputMatrix(clip);
    return clip;
}

void clipview_free(t_clipview *clip)
{
    if (!clip)
        return;
    // Only the movie was created by the clip. The video object and the matrix were obtained by
    // lookup and are not freed here.
    if (clip->movie)
        object_free(clip->movie);
    sysmem_freeptr(clip);
}

long clipview_isplaying(t_clipview *clip)
{
    if (!clip || !clip->movie)
        return 0;
    // A held clip counts as playing without the movie being asked; reading a file, play and
    // restart all clear the flag.
    if (clip->hold)
        return 1;
    return object_attr_getlong(clip->movie, gensym("movie_isplaying")) & 0xff;
}

void clipview_previewimage(t_clipview *clip, t_jsurface **surface)
{
    if (!surface)
        return;
    *surface = nullptr;
    if (!clip || !clip->movie || !outputMatrix(clip))
        return;
    // The movie is told to output its current frame first, so that the surface is then taken from
    // an up-to-date matrix.
    object_method(clip->movie, gensym("outputmatrix"));
    *surface = static_cast<t_jsurface *>(object_method(clip->matrix, gensym("get_image_surface")));
}

// Returns 0 on success and -1 on failure. With async set, 0 says only that the request was sent,
// not that the file could be read.
long clipview_readfile(t_clipview *clip, t_symbol *file, long async)
{
    if (!clip || !clip->movie || !file)
        return -1;
    if (async) {
        clipview_readfileasync(clip, file);
        return 0;
    }
    clip->hold = 0;
    clipSetLong(clip->movie, "adapt", 1);
    clipSendSymbol(clip->movie, "read", file);
    // The read's own result is not looked at; a duration of 0 is taken as the sign that no movie
    // was loaded.
    if (object_attr_getlong(clip->movie, gensym("duration")) == 0)
        return -1;
    t_atom_long dim[2] = {0, 0};
    object_attr_getlong_array(clip->movie, gensym("movie_dim"), 2, dim);
    // A height of 0 would divide by zero, so the aspect falls back to 1.
    const double aspect = dim[1] ? static_cast<double>(dim[0]) / static_cast<double>(dim[1]) : 1.0;
    // Scales only when both sides exceed the size. With size 120, a 1280 by 640 movie has aspect 2
    // and becomes 240 by 120; a 640 by 1280 one has aspect 0.5 and becomes 120 by 240. A 400 by
    // 100 movie is left alone.
    if (dim[0] > clip->size && dim[1] > clip->size && aspect > 0) {
        if (aspect > 1) {
            dim[0] = static_cast<t_atom_long>(aspect * static_cast<double>(clip->size));
            dim[1] = clip->size;
        } else {
            dim[0] = clip->size;
            dim[1] = static_cast<t_atom_long>(static_cast<double>(clip->size) / aspect);
        }
        clipSetLong(clip->movie, "adapt", 0);
        object_attr_setlong_array(clip->movie, gensym("dim"), 2, dim);
    }
    return 0;
}

void clipview_readfileasync(t_clipview *clip, t_symbol *file)
{
    if (!clip || !clip->movie || !file)
        return;
    clip->hold = 0;
    clipSetLong(clip->movie, "adapt", 0);
    // The movie's own dimensions are not known before an asynchronous read, so a fixed picture
    // size is set in advance.
    t_atom_long dim[2] = {160, 120};
    object_attr_setlong_array(clip->movie, gensym("dim"), 2, dim);
    clipSendSymbol(clip->movie, "asyncread", file);
}

// With a surface to fill, 0 does not promise a picture: a missing movie or a failed read in the
// "qt" branch also gives 0 with a null surface. The result is -1 when there is no inner object or
// "read_frame" fails.
long clipview_readframe(t_clipview *clip, t_symbol *file, t_jsurface **surface)
{
    if (!surface)
        return -1;
    *surface = nullptr;
    if (!clip || !clip->movie || !file)
        return 0;
    t_symbol *engine = object_attr_getsym(clip->movie, gensym("engine"));
    if (engine == gensym("qt")) {
        if (clipview_readfile(clip, file, 0) != 0)
            return 0;
        t_atom at;
        // This engine is moved to the poster position by time: a duration of 600 gives 120.
        atom_setlong(&at, static_cast<t_atom_long>(static_cast<double>(object_attr_getlong(clip->movie, gensym("duration"))) * 0.2));
        object_method_typed(clip->movie, gensym("time"), 1, &at, nullptr);
        clipview_previewimage(clip, surface);
        return 0;
    }
    clipSetLong(clip->movie, "adapt", 1);
    if (!clip->video)
        return -1;
    t_atom args[4];
    atom_setsym(args, file);
    atom_setfloat(args + 1, 0.2);
    atom_setlong(args + 2, 160);
    atom_setlong(args + 3, 120);
    t_atom reply;
    // The reply starts as a number, so if the method leaves it untouched the type test below fails
    // and the surface stays null.
    atom_setlong(&reply, 0);
    if (object_method_typed(clip->video, gensym("read_frame"), 4, args, &reply) != 0)
        return -1;
    // For this engine the picture is fetched from the movie's output matrix, and the reply is not
    // used.
    if (engine == gensym("avf"))
        clipview_previewimage(clip, surface);
    else if (atom_gettype(&reply) == ATOM_OBJECT)
        *surface = static_cast<t_jsurface *>(atom_getobj(&reply));
    return 0;
}

void clipview_play(t_clipview *clip, long play)
{
    if (!clip || !clip->movie)
        return;
    object_method(clip->movie, gensym(play ? "start" : "stop"));
    clip->hold = 0;
}

void clipview_restart(t_clipview *clip)
{
    if (!clip || !clip->movie)
        return;
    // The position is set back before the start message, so playback begins at the first frame.
    clipSetLong(clip->movie, "time", 0);
    object_method(clip->movie, gensym("start"));
    clip->hold = 0;
}

} // extern "C"
