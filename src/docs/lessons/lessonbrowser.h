/* The Lessons sidebar: the catalogue in three level sections (a header and a rect bar of one
   rectangle per lesson, coloured by its state, a hover bubble naming it), a topic menu
   filtering the lessons, and a scrolling list of lesson rows ("lessonlist", its view
   `LessonListComponent` over the model `LessonList`). A row's button or a rectangle's click
   opens the lesson, or starts a remote record's download. The sidebar ("lessonbrowser") hears
   the headmaster and shows every change of a lesson's state. Main thread only. */
#ifndef ZOV_DOCS_LESSONS_LESSONBROWSER_H
#define ZOV_DOCS_LESSONS_LESSONBROWSER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/lessons/lesson.h"
#include "kernel/types.h"

extern "C" {

/* Registers "lessonbrowser" (nobox) and "lessonlist" (box). Once. */
void lessonbrowser_initclass(void);
}

namespace zov::docs {

/* A browser with its patcher of boxes (three headers and rect bars, the list) for the owner
   view's sidebar, its view made; null when it cannot be made. */
t_object *lessonbrowserBuild(t_object *ownerView);

/* What a browser holds, for suites. */
struct LessonBrowserState {
    t_object *patcher, *view, *list;
    t_object *headers[3], *bars[3];
    t_object *topiclabel, *topicmenu;
    long levelCounts[3];
    long filtered;
};
LessonBrowserState lessonBrowserState(t_object *browser);

/* The list box's component in its view, or null. */
juce::Component *lessonListComponent(t_object *list);
/* The row's lesson in the browser's filtered list, or null. */
t_lesson *lessonbrowserLessonAt(t_object *browser, long row);

/* The hover bubble of a rect bar's rectangle: its lesson and where its arrow points. */
struct LessonBubbleState {
    t_lesson *lesson;
    juce::Point<int> tip;
};
LessonBubbleState lessonBubbleState(t_object *browser);

} // namespace zov::docs

#endif
