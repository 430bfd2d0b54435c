/* Lessons: the lesson file (a JSON dictionary, ".zovlesson", type 'zLsn') read into a "lesson"
   object with its steps, the program's topic table, the lesson states with their texts and
   colours, and the one "headmaster" through which every viewer hears that a lesson's state
   changed. Lessons are made by the catalogue, an opener or the remote directory and are never
   freed (their text fields point into the dictionary they keep). Main thread only. */
#ifndef ZOV_DOCS_LESSONS_LESSON_H
#define ZOV_DOCS_LESSONS_LESSON_H

#include <cstdint>
#include <string>

#include "data/dictionary.h"
#include "kernel/datetime.h"
#include "kernel/types.h"
#include "zov/jgraphics.h"

struct t_lessonstep {
    double start; /* milliseconds */
    double stop;  /* milliseconds; -1 for an open end */
    const char *description;
    const char *comment;
    int64_t number;
    t_symbol *name; /* the step's page (HTML lessons only) */
};

struct t_lesson {
    t_object ob;
    int64_t stepcount;
    int64_t hasmovie;
    t_lessonstep *steps;
    const char *description;
    int64_t estimatedtime; /* minutes */
    int64_t level;         /* 0 intro, 1 intermediate, 2 advanced */
    int64_t sequence;
    t_symbol *filename;
    short path;
    t_symbol *coverimage;
    t_symbol *id;
    t_symbol *title;
    t_symbol *startpatcher;
    t_symbol *endpatcher;
    t_symbol *movie;
    t_object *workpatcher;
    t_object *workview;
    t_object *lessonwindow;
    t_symbol *htmlfolder;
    short contentpath;
    t_symbol *htmlintro;
    char remote;
    char downloading;
    char isnew;
    std::string *remoteurl;
    std::string *coverurl;
    int64_t downloadsize;
    t_symbol *fetchedfilename;
    t_dictionary *dictionary;
};

/* The states `lesson_status` answers. */
enum {
    LESSON_NOTSTARTED = 0,
    LESSON_STARTED = 1,
    LESSON_COMPLETED = 2,
    LESSON_INPROGRESS = 3,
    LESSON_NOTDOWNLOADED = 4,
    LESSON_DOWNLOADING = 5
};

extern "C" {

/* Registers "lesson" and "headmaster" (nobox), makes the topic table and the headmaster, and
   takes the drawer width from the main display. Once; later calls do nothing. */
void lesson_initclass(void);
t_lesson *lesson_new(void);
/* Takes the dictionary (kept for the lesson's life) and fills the lesson from it. */
void lesson_fromdictionary(t_lesson *x, t_dictionary *d, long remote);
/* Opens the lesson for work, or brings its working patcher to the front. */
void lesson_show(t_lesson *x);
/* Records a calendar event ("completed_lesson" when completed, else "lesson") for the lesson's
   file and announces the change. */
void lesson_addevent(t_lesson *x, long completed);
/* Always writes the state; 1 with the date filled when the calendar reported an event. */
long lesson_status(t_lesson *x, t_datetime *date, long *state);
/* The translated text of a state; "" outside 0 to 5. */
const char *lesson_statetext(long state);
void lesson_colorforstate(long state, t_jrgba *colour);
/* Every topic name, sorted: a new array the caller frees with sysmem_freeptr (none for 0). */
void lesson_gettopics(long *count, t_symbol ***symbols);
long lesson_hastopic(t_lesson *x, t_symbol *topic);
/* 0 once the lesson's "html" folder, beside its file, is found (its path id is kept). */
long lesson_resolvecontenturl(t_lesson *x);
t_object *lesson_getheadmaster(void);
}

namespace zov::docs {

/* Reads the file into a new lesson (shown when show is non-zero); null, with the console
   error "lesson NAME: can't open", when the file does not read as a dictionary. */
t_lesson *lesson_open(const char *filename, short path, long show);
/* A time atom in milliseconds: a number as it stands (0 when not finite), a text
   "minutes:seconds:hundredths" (fields that do not parse count 0), anything else 0. */
double lessonTime(const t_atom *a);
/* The sidebar width of every working patcher's view: 0.38 of the display width, at most 500. */
long drawerWidthFor(double displayWidth);
/* Fills the application's lesson opener (the loader's and recent files' `lesson_open`). */
void installLessonServices();

} // namespace zov::docs

#endif
