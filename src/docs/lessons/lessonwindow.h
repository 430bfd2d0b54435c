/* The lesson window: the player in a lesson's working patcher's sidebar. A small locked patcher
   of boxes (heading, movie or web page, step counter, time, transport buttons, scrub bar and
   the step's comment) that steps through the lesson, pauses the movie at each step's end,
   shows the step popup and records completion once the last step shows. It lives as long as
   the working patcher. Main thread only. */
#ifndef ZOV_DOCS_LESSONS_LESSONWINDOW_H
#define ZOV_DOCS_LESSONS_LESSONWINDOW_H

#include <cstdint>

#include "docs/lessons/lesson.h"
#include "kernel/types.h"

extern "C" {

/* Registers "lessonwindow" (nobox). Once; later calls do nothing. */
void lessonwindow_initclass(void);
/* The window for the lesson, in the owner view's sidebar when there is one, else in a window of
   its own; null when the class or its patcher cannot be made. */
t_object *lessonwindow_new(t_lesson *lesson, t_object *ownerview);
/* What the completion popup's buttons do: close the working patcher without asking, save it
   under a new name, play the lesson from its start. */
void lessonwindow_closeworkpatcher(t_object *window);
void lessonwindow_saveworkpatcher(t_object *window);
void lessonwindow_replaylessonvideo(t_object *window);
}

namespace zov::docs {

/* What the window holds, for suites. */
struct LessonWindowState {
    t_object *patcher, *view;
    t_object *heading, *counter, *comment, *time;
    t_object *scrubber, *range, *previous, *next, *play, *replay, *movie;
    t_object *popup;
    int64_t step;
    char autostop, playing, intro, completed;
    double position, duration;
    double rect[4];
};
LessonWindowState lessonWindowState(t_object *window);

/* One turn of the 100 ms loop: the movie's state read and shown, then the end of the step
   checked. */
void lessonWindowPoll(t_object *window);

/* The time box's text for a position and a duration in milliseconds ("01:01 / 02:05"). */
void lessonTimeText(double position, double duration, char *out, long size);

} // namespace zov::docs

#endif
