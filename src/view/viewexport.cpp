/* Pictures of a view. The canvas is drawn at the picture's zoom and set back at once; the
   export's resolution picks the zoom in whole steps of 72 dots per inch and is recorded in
   the PNG file. */
#include "view/viewexport.h"

#include <cstdio>
#include <cstring>

#include "files/filedialogs.h"
#include "files/loaderstate.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewpreferences.h"

using zov::files::typeCode;

namespace {

// Zero and negative values select the preference. A value of 1 or more passes through unchanged,
// so resolving the same number twice is harmless, as happens on the export path.
long exportDpi(long dpi) { return dpi < 1 ? zov::view::preferenceLong("export_dpi", 72) : dpi; }

/* The export's file: the given name resolved (it need not exist), else the save dialog's
   choice. False when there is none. */
bool chooseFile(t_object *patcher, t_symbol *name, char *file, short *folder)
{
    if (name && name->s_name[0]) {
        // A name that resolves to a folder but leaves the file part empty counts as a failure too.
        // A given name that fails ends here with a message and does not fall back to the dialog.
        if (path_frompotentialpathname(name->s_name, folder, file) == 0 && file[0])
            return true;
        error("export image: %s: no such folder", name->s_name);
        return false;
    }
    t_symbol *title = jpatcher_get_name(patcher);
    std::snprintf(file, MAX_PATH_CHARS, "%s.png", title ? title->s_name : "");
    char inside[MAX_PATH_CHARS];
    short start = 0;
    t_symbol *filepath = jpatcher_get_filepath(patcher);
    // Only the folder of the patcher's own file is used, as the dialog's starting place; the file
    // name left in inside is dropped.
    if (filepath && filepath->s_name[0] && path_frompathname(filepath->s_name, &start, inside) == 0)
        saveasdialog_pathset(start, 1);
    uint32_t types[1] = {typeCode("PNG ")};
    uint32_t type = types[0];
    dialog_setkey(typeCode("expi"));
    *folder = 0;
    return saveasdialog_extended(file, folder, &type, types, 1) == 0 && file[0];
}

} // namespace

extern "C" {

t_jsurface *patcherview_dogetimage_ex(t_object *view, t_rect *rect, double zoom, long selectedonly, long nofade)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    if (!canvas)
        return nullptr;
    // The old zoom goes back before the picture is tested, so the early return below cannot leave
    // the view at the export zoom. Keep returns out from between the two set calls.
    const double was = patcherview_get_zoomfactor(view);
    patcherview_set_zoomfactor(view, zoom);
    const juce::Image picture = canvas->createPatcherSnapshot(rect, selectedonly != 0, nofade != 0);
    patcherview_set_zoomfactor(view, was);
    if (!picture.isValid() || picture.getWidth() < 1 || picture.getHeight() < 1)
        return nullptr;
    return jgraphics_image_surface_create_from_juce_image(picture);
}

t_jsurface *patcherview_getexportimagesurface_ex(t_object *view, long dpi, long count, t_atom *boxes,
                                                 long selectedonly, long nofade, t_rect *rect)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    if (!canvas)
        return nullptr;
    // Below 72 the quotient would be 0, a picture of nothing: such resolutions draw at 1.
    const long steps = exportDpi(dpi) / 72;
    // The division drops the remainder: 300 / 72 gives 4, so the picture is drawn at 288 dots per
    // inch, while 150 gives 2 and 50 gives 0, raised to 1.
    const double zoom = steps < 1 ? 1.0 : static_cast<double>(steps);
    if (rect && rect->width > 0 && rect->height > 0)
        return patcherview_dogetimage_ex(view, rect, zoom, selectedonly, nofade);
    t_rect span{};
    if (count > 0 && boxes) {
        // The given boxes only set the area. Zero is passed for selectedonly because they need not
        // be part of the selection.
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(canvas->patcher), view, count, boxes, &span);
        return patcherview_dogetimage_ex(view, &span, zoom, 0, nofade);
    }
    long n = 0;
    t_atom *selected = canvas->getSelectedBoxes().getSelectedObjects(n);
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(canvas->patcher), view, n, selected, &span);
    // The array of selected boxes belongs to this function; span already holds plain numbers, so
    // the array can go before drawing.
    sysmem_freeptr(selected);
    return patcherview_dogetimage_ex(view, &span, zoom, selectedonly, nofade);
}

void patcherview_doexportimage(t_object *view, t_symbol *name, long dpi, t_rect *rect)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    if (!canvas)
        return;
    // Resolved here as well, because the error text and the PNG writer below need the real number
    // rather than a 0 standing for the preference.
    dpi = exportDpi(dpi);
    if (jpatcher_get_count(canvas->patcher) < 1) {
        post("export image: nothing to do since patcher is empty");
        return;
    }
    // The picture is made before a file is asked for, so a failed drawing opens no dialog. With no
    // usable rect the area is that of the selection, if there is one, but unselected boxes inside
    // it are drawn too.
    t_jsurface *surface = patcherview_getexportimagesurface_ex(view, dpi, 0, nullptr, 0, 0, rect);
    if (!surface) {
        error("export image: could not make a picture at %ld dpi", dpi);
        return;
    }
    char file[MAX_PATH_CHARS] = "";
    short folder = 0;
    // A false result from chooseFile skips the write without a further message; a bad name has
    // been reported there already. The writer gets dpi itself, not the multiple of 72 used for
    // drawing.
    if (chooseFile(canvas->patcher, name, file, &folder) &&
        jgraphics_image_surface_writepng(surface, file, folder, dpi) != 0)
        error("export image: could not write %s", file);
    // Reached whether the file was written, refused or not chosen, so the surface is released in
    // each case.
    jgraphics_surface_destroy(surface);
}

} // extern "C"
