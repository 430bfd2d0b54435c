/* Bringing the file layer up: the character sets and the path layer join the start-up after
   the object system. */
#ifndef ZOV_FILES_FILESSTARTUP_H
#define ZOV_FILES_FILESSTARTUP_H

namespace zov {

/* Starts the object system when it is not running yet, then the file layer; once per
   process, later calls do nothing. Main thread. */
void start_files();

/* What the file layer hands the layers below it (the search-path steps of the path layer,
   class loading from externals, the events bundle loader). The application, which runs the
   file layer's start-up steps one by one, calls it after the object system starts and before
   `path_init`. Main thread. */
void install_file_seams();

} // namespace zov

#endif
