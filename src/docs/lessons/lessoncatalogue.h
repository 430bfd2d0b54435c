/* The lesson catalogue: every lesson found in the packages' "lessons" folders (and, later, the
   remote directory's records), kept in one order, with each lesson's cover image loaded once
   and the ids of lessons seen in an earlier run remembered ("knownlessons" of the simple
   preferences), so that lessons new since then can be marked. Main thread only. */
#ifndef ZOV_DOCS_LESSONS_LESSONCATALOGUE_H
#define ZOV_DOCS_LESSONS_LESSONCATALOGUE_H

#include "docs/lessons/lesson.h"
#include "kernel/linklist.h"

extern "C" {

/* Scans every package's "lessons" folder (the known lessons read first, their saving at quit
   installed); a catalogue that holds a lesson already is not scanned again. */
void lessonbrowser_findlessons(void);
/* The known-lessons dictionary: a copy of the preference taken on the first call. */
t_dictionary *lessonbrowser_getknownlessons(void);
/* Marks every catalogue id known and stores the dictionary as "knownlessons". */
void lessonbrowser_saveknownlessons(void);
/* Adds the lessons of the folder and, depth first, of its subfolders. */
void lesson_checkfolder(short path);
/* Puts the lesson into the catalogue: cover loaded, new flag set, list sorted again. */
void lesson_add(t_lesson *x);
void lessonbrowser_loadimage(t_lesson *x);
/* True when a goes before b: sequence -1 first (by title, ignoring case), then by sequence. */
long lessonbrowser_sort(void *a, void *b);
}

namespace zov::docs {

/* The catalogue's lessons in order; null before the first lesson is added. */
t_linklist *catalogueLessons();
/* The cover image of a catalogue lesson, null when it has none. */
t_jsurface *catalogueCover(t_lesson *x);
/* While one lives, lessons added are sorted once, as the last one goes (a scan of 1,000 files
   or a directory of 10,000 records sorted at each add was quadratic). */
class CatalogueBatch {
public:
    CatalogueBatch();
    ~CatalogueBatch();
    CatalogueBatch(const CatalogueBatch &) = delete;
    CatalogueBatch &operator=(const CatalogueBatch &) = delete;
};
/* Frees the catalogue, its lessons, covers and known lessons, and removes the quit task: the
   next scan starts as in a new run (tests). */
void forgetCatalogue();

} // namespace zov::docs

#endif
