/* The step popup that floats over a lesson's working patcher beside its sidebar ("lessondesc":
   the introduction with its picture, a step's number and description, or the completion panel
   with Save, Close and Replay), its draggable frame ("lessondescui") and the lesson window's
   scrub bar ("scrubber"). A dragged popup moves where the later ones open for the rest of the
   run. Main thread only. */
#ifndef ZOV_DOCS_LESSONS_LESSONDESC_H
#define ZOV_DOCS_LESSONS_LESSONDESC_H

#include "kernel/types.h"
#include "zov/jgraphics.h"

/* The popup's step numbers besides the 1-based steps. */
enum { LESSONDESC_INTRO = -1, LESSONDESC_COMPLETED = 1000 };

extern "C" {

/* Registers "lessondesc" (nobox), "lessondescui" and "scrubber" (box). Once. */
void lessondesc_initclass(void);
}

namespace zov::docs {

/* The popup's patcher size for a step number and its text. */
void lessondescSize(long step, const char *text, double *width, double *height);
/* Where a popup of the patcher rectangle opens over the owner view's rectangle (screen), its
   anchor the offset from the owner's left edge. */
t_rect lessondescPlacement(long step, t_rect patcher, t_rect owner, double anchorOffset);
/* A popup dragged to the rectangle: later step popups open at the same place beside the owner. */
void lessondescDraggedTo(t_rect popup, t_rect owner);
void lessondescResetOrigin();

/* What a popup holds, for suites. */
struct LessonDescState {
    t_object *patcher, *view, *markup, *frame, *save, *close, *replay, *closebox;
    long step;
};
LessonDescState lessonDescState(t_object *popup);

/* The scrub bar's value for a point x in a box w wide. */
double scrubberValueAt(double x, double w);

} // namespace zov::docs

#endif
