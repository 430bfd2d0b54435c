/* Image surfaces made from image files (PNG, JPEG and the other formats the toolkit decodes),
   shared by file: a second request for the same name and path id answers the same surface
   with one more reference. The graphics layer draws them; the file layer only makes them, for
   the kinds' icons and for external code. */
#ifndef ZOV_FILES_IMAGESURFACE_H
#define ZOV_FILES_IMAGESURFACE_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jsurface t_jsurface;

/* The shared surface of the file, its reference count increased; null when the file cannot
   be read as an image. */
t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, short path);

#ifdef __cplusplus
}

namespace zov::files {

int imageSurfaceWidth(const t_jsurface *surface);
int imageSurfaceHeight(const t_jsurface *surface);
long imageSurfaceReferences(const t_jsurface *surface);
/* Drops one reference; the last one frees the surface and its place in the table. */
void imageSurfaceRelease(t_jsurface *surface);

} // namespace zov::files
#endif

#endif
