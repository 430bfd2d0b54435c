/* "photogrid": a file browser's results as a grid of square thumbnails. The controller (the
   browser panel) is asked for the results and told of presses, hovering, drags and context
   menus ("results_*"); an image supplier may hand the thumbnails and play previews. The cells
   a refresh makes are kept in a process-wide cache by full path, so a later refresh shows them
   again with their thumbnails. Main thread only. */
#ifndef ZOV_BROWSERUI_RESULTS_PHOTOGRID_H
#define ZOV_BROWSERUI_RESULTS_PHOTOGRID_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "box/jbox.h"
#include "kernel/types.h"
#include "zov/mainqueue.h"

namespace zov::browserui {
class PhotoGrid2Component;
class Photo2Component;
} // namespace zov::browserui

typedef struct _photogrid {
    t_jbox box;
    juce::Component::SafePointer<zov::browserui::PhotoGrid2Component> *component; /* owned by the view */
    t_object *view;
    t_object *controller;
    t_symbol *controllername;
    long count;
    long next;
    t_qelem *loader;
    double bgcolor[4];
    double imagebgcolor[4];
    t_symbol *kind;
    long itemsize;
    char centeringmode;
    char scalingmode;
    char playpreview;
    char readpending;
    char multiselect;
    t_object *imagesupplier;
    /* Cells of "additem" and placeholders: not cached, freed when the view clears. */
    std::vector<std::unique_ptr<zov::browserui::Photo2Component>> *added;
} t_photogrid;

/* Registers "photogrid" in "box" (once). */
void photogrid_initclass(void);

namespace zov::browserui {

/* The most thumbnail bytes the cache keeps for cells no grid shows. */
constexpr std::size_t photoCacheLimit = 64u << 20;

/* The cache's cell for a full path, made with (file name, path id, play button) when absent;
   it becomes the most recently shown. */
Photo2Component *cachedPhoto(const juce::String &fullPath, const juce::String &fileName, short pathId,
                             bool withPlayButton);
/* Drops the least recently shown cells no grid shows until the thumbnails fit the limit. */
void trimPhotoCache(std::size_t limit = photoCacheLimit);
/* Cells and thumbnail bytes the cache holds, for tests and reports. */
std::size_t photoCacheCells();
std::size_t photoCacheBytes();
/* Empties the cache (cells no grid shows; the others stay where they are). For tests. */
void clearPhotoCache();

/* The grid's view of the box, null when there is none. */
PhotoGrid2Component *photogridComponent(t_photogrid *x);

} // namespace zov::browserui

#endif
