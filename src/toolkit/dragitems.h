/* The drags the program builds itself: files dragged in from the desktop ("filedrag"), colours
   ("colordrag") and URLs ("urldrag"). Each item class has a "dragrole" attribute first, which
   the drag object's role test compares. File and colour drags are keyed by a hash of what is
   dragged, so the toolkit's repeated interest questions during one drag find the same drag
   object with its items and actions; URL drags are keyed by the URL text. */
#ifndef ZOV_TOOLKIT_DRAGITEMS_H
#define ZOV_TOOLKIT_DRAGITEMS_H

#include <string>
#include <vector>

#include "kernel/types.h"
#include "toolkit/dragobject.h"

extern "C" {

t_object *filedrag_new(t_symbol *hash, t_symbol *name, t_symbol *kind);
t_object *colordrag_new(t_symbol *hash, t_symbol *label, double r, double g, double b, double a);
t_object *urldrag_new(const char *url);

const char *jdrag_color_tostring(t_symbol *label, double r, double g, double b, double a);
const char *jdrag_url_tostring(const char *url);
}

namespace zov::toolkit {

/* The drag of a file list: the same list (in the same order) answers the same drag with isNew
   0; another list restarts the drag and makes one "filedrag" item a file. */
t_jdrag *fileDrag(const std::vector<std::string> &paths, bool *isNew);

/* Each item named by a file that the search path finds in the same folder by its bare name
   gets that bare name: a file on the search path drops as its file name, others keep their
   path names. */
void shortenFileNames(t_jdrag *drag);

} // namespace zov::toolkit

#endif
