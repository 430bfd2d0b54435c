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

/* Adds the class "project" to the object system's start-up, puts the projects behind the file
   layer's project calls and ends them at quit. */
void start();

} // namespace zov::projects

#endif
