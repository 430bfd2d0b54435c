/* The two popups that drop from a patcher window: the calendar popup (a month grid or a
   stream of recent files over the history calendar; a day's menu opens what was opened that
   day) and the save-as-template popup (a name, a make-default toggle and Save). Each is a
   small locked patcher in a popover following its owner view, at most one per view of each
   kind, closed by a click outside it, by its owner view going, and (the calendar) by the
   owner being locked or unlocked or a document being chosen from a day's menu. Main thread
   only. */
#ifndef ZOV_BROWSERUI_CALENDAR_CALENDARWINDOW_H
#define ZOV_BROWSERUI_CALENDAR_CALENDARWINDOW_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "calendarwindow" and "saveastemplatewindow" in "box" (calendar_init calls it). */
void calendarwindow_initclasses(void);

/* Closes the view's calendar popup (0) or opens one (1); -1 for no live view. */
long calendarwindow_show(t_object *view);
long calendarwindow_isshowing(t_object *view);
t_object *calendarwindow_new(void);

t_object *saveastemplatewindow_new(void);

#ifdef __cplusplus
}

namespace zov::browserui {

/* File > Save As Template...: the patcher view's command "saveastemplate". The view class is
   registered late in start-up, so this runs at its end. */
void addSaveAsTemplateCommand();
/* Opens the save-as-template popup for the view (closing one already open); false when none
   could be made. */
bool showSaveAsTemplate(t_object *view);
bool saveAsTemplateIsShowing(t_object *view);
/* 0 month grid, 1 stream: shared by every calendar popup until the program quits. */
char calendarViewType();

} // namespace zov::browserui

#endif

#endif
