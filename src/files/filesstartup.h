/* Bringing the file layer up: the character sets and the path layer join the start-up after
   the object system. */
#ifndef ZOV_FILES_FILESSTARTUP_H
#define ZOV_FILES_FILESSTARTUP_H

namespace zov {

/* Starts the object system when it is not running yet, then the file layer; once per
   process, later calls do nothing. Main thread. */
void start_files();

} // namespace zov

#endif
