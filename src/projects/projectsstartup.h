/* The projects layer's start-up, run by the application before the object system starts. */
#ifndef ZOV_PROJECTS_PROJECTSSTARTUP_H
#define ZOV_PROJECTS_PROJECTSSTARTUP_H

namespace zov::projects {

/* Adds the class "project" to the object system's start-up, puts the projects behind the file
   layer's project calls and ends them at quit. */
void start();

} // namespace zov::projects

#endif
