/* Remote lessons: the directory of downloadable lessons ("remotelessons.json" under the base URL
   that "setremotelessonurl" sets) read into remote records of the catalogue, their covers
   fetched into the cache folder, a record's package archive downloaded, unpacked and moved into
   the user's "Packages" folder, where the record becomes a local lesson. Transfers go through
   the outside class "zovurl" (made by name; none ships: without it nothing is requested), the
   unpacking through "zovzlib". Nothing is requested before a base URL beginning "https://" or
   "file://" is set: packages run code. Names from the directory are checked before they become
   paths: every file written lies in the cache folder. Main thread only: the transfer class
   calls back there. */
#ifndef ZOV_DOCS_LESSONS_REMOTELESSONS_H
#define ZOV_DOCS_LESSONS_REMOTELESSONS_H

#include <string>

#include "docs/lessons/lesson.h"

extern "C" {

/* The transfer class's completion: a value ignored, the reply ("status", "body"), the context
   given with the request. */
typedef void (*zovurl_completion)(void *ignored, t_dictionary *reply, void *context);

void lessonbrowser_readremotedirectory(void);
void lessonbrowser_initremote(void);
void lessonbrowser_completion_cb(void *x, t_dictionary *reply, void *context);
void lessonbrowser_addremotelessons(t_dictionary *directory);
long lessonbrowser_matchid(t_lesson *x, t_symbol *id);
void lessonbrowser_getcoverimage(t_lesson *x);
void lessonbrowser_coverimage_completion_cb(void *x, t_dictionary *reply, void *lesson);
void lessonbrowser_download(t_lesson *x);
void lessonbrowser_zipfile_completion_cb(void *x, t_dictionary *reply, void *lesson);
void lessonbrowser_unzip(t_lesson *x);
}

namespace zov::docs {

/* The file name a remote location is written under in the cache folder: the text after its
   first "/" (all of it without one); empty when that name could leave the folder (an empty,
   "." or ".." segment, a leading "/", a backslash). */
std::string remoteLocalName(const std::string &location);
/* The cache folder as a slash path ("" before lessonbrowser_initremote). */
const std::string &remoteCachePath();
/* Frees the transfer object and forgets the cache path (tests). */
void forgetRemote();

} // namespace zov::docs

#endif
