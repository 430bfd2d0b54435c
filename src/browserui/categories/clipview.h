/* The clip: one movie of the video extension ("vor.movie") that the video owner reads posters
   and previews through. The extension is outside this system: the clip uses only the
   attributes and messages named here, and without the extension it has no movie, so every
   picture is null. */
#ifndef ZOV_BROWSERUI_CATEGORIES_CLIPVIEW_H
#define ZOV_BROWSERUI_CATEGORIES_CLIPVIEW_H

#include "graphics/jgraphics.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _clipview {
    t_symbol *name;   /* under which the movie publishes its output */
    t_object *movie;  /* "vor.movie", null without the extension */
    t_object *video;  /* the movie's inner object of the extension, or null */
    long size;        /* the picture size, 120 */
    t_object *matrix; /* the output registered under name in "vorlen" */
    char hold;        /* a paused movie keeps showing its frame */
} t_clipview;

t_clipview *clipview_new(void);
void clipview_free(t_clipview *clip);
long clipview_isplaying(t_clipview *clip);
void clipview_previewimage(t_clipview *clip, t_jsurface **surface);
long clipview_readfile(t_clipview *clip, t_symbol *file, long async);
void clipview_readfileasync(t_clipview *clip, t_symbol *file);
long clipview_readframe(t_clipview *clip, t_symbol *file, t_jsurface **surface);
void clipview_play(t_clipview *clip, long play);
void clipview_restart(t_clipview *clip);

#ifdef __cplusplus
}

namespace zov::browserui {

/* The movie's inner object of the video extension: through the extension's entry point once
   obex_vor_init has bound it, null without the extension. Suites put their own in its place. */
using VideoObjectSource = t_object *(*)(t_object *movie);
void setVideoObjectSource(VideoObjectSource source);

} // namespace zov::browserui
#endif

#endif
