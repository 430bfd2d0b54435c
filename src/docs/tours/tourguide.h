/* Guided tours: "tourguide" plays a tour file in a tour window, one stop patcher at a time laid
   over the window by a "tourholder" (touroverlay.h); "tourpatcher" lets a stop patcher script
   the tour window. Main thread only: button selectors run from the low-priority queue, so a
   button may free the stop patcher that holds it. */
#ifndef ZOV_DOCS_TOURS_TOURGUIDE_H
#define ZOV_DOCS_TOURS_TOURGUIDE_H

#include <juce_graphics/juce_graphics.h>

#include <vector>

#include "kernel/types.h"

namespace zov::docs {

struct TourGuide;

/* A tour window's canvas takes 100 to 16,384 pixels a side. */
constexpr long kTourMinSide = 100, kTourMaxSide = 16384;

/* The guide an object is, else null. */
TourGuide *asTourGuide(t_object *o);

/* What the overlay reads of its guide. */
struct TourMask {
    double x = 0, y = 0, width = 0, height = 0;
    t_object *box = nullptr;
};
const std::vector<TourMask> &tourguide_masks(const TourGuide *x);
t_atom_long tourguide_direction(const TourGuide *x);
bool tourguide_freeing(const TourGuide *x);
juce::Colour tourguide_overlaycolour(const TourGuide *x);
/* The tour window's view and its frame's component (null before the window or after it). */
t_object *tourguide_tourview(const TourGuide *x);

/* For the tests: the stop shown (-1 before the first), the number of stops, the window's canvas
   size and title, the stop patcher, and whether a command is left to the tour window's view. */
t_atom_long tourguide_currentstop(const TourGuide *x);
t_atom_long tourguide_stopcount(const TourGuide *x);
void tourguide_size(const TourGuide *x, t_atom_long *width, t_atom_long *height);
t_symbol *tourguide_title(const TourGuide *x);
t_object *tourguide_stoppatcher(const TourGuide *x);
t_object *tourguide_tourpatcher(const TourGuide *x);
/* Runs a tour button's selector at once (the deferred path's own step). */
void tourguide_select(TourGuide *x, t_symbol *selector);
void tourguide_gotostop(TourGuide *x, t_symbol *id);

/* Registers "tourguide", "tourpatcher" and the overlay's classes, once. */
void tourguide_initclass();

} // namespace zov::docs

#endif
