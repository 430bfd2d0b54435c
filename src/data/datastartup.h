/* Brings the data layer into the object system's start-up: the string class at its place,
   the dictionary classes and the object system's dictionary seams at theirs. Call before
   (or after) zov::start_object_system(); a later call does nothing. */
#ifndef ZOV_DATA_DATASTARTUP_H
#define ZOV_DATA_DATASTARTUP_H

namespace zov::data {

void addDataStartup();

} // namespace zov::data

#endif
