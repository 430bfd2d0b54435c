/* The projects layer's start-up, run by the application before the object system starts. */
#ifndef ZOV_PROJECTS_PROJECTSSTARTUP_H
#define ZOV_PROJECTS_PROJECTSSTARTUP_H

#include <string>

#include "kernel/types.h"

namespace zov::projects {

/* The cover image, kept as an image surface of the drawing layer above this one: made from an
   image file, from PNG text in Base64, written as that text (false when it cannot be) and
   released.
   Without them (tools, tests that leave them out) a project keeps no cover image. */
struct CoverImageSeams {
    t_object *(*fromFile)(const char *name, short path);
    t_object *(*fromBase64)(const char *text, unsigned long length);
    bool (*toBase64)(t_object *image, std::string *text);
    void (*release)(t_object *image);
};
void setCoverImageSeams(const CoverImageSeams &seams);
const CoverImageSeams &coverImageSeams();

/* The drag object of the editing layer above this one, as the project view's drops use it:
   whether any dragged item has a drag role, the source object of an item, and an item's name.
   Until they are installed no drag is accepted. */
struct DragSeams {
    long (*matchDragRole)(t_object *drag, t_symbol *role);
    t_object *(*sourceObject)(t_object *drag, long index);
    const char *(*itemName)(t_object *drag, long index);
};
void setDragSeams(const DragSeams &seams);

/* Adds the class "project" to the object system's start-up, puts the projects behind the file
   layer's project calls and ends them at quit. */
void start();

} // namespace zov::projects

#endif
