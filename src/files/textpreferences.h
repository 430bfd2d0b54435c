/* Text preference files: messages to the application object "zov", one a line, written from
   a message buffer into the preferences folder and read back by loading the file like a
   patcher, so that each line reaches "zov" as a message. */
#ifndef ZOV_FILES_TEXTPREFERENCES_H
#define ZOV_FILES_TEXTPREFERENCES_H

#include "kernel/messagebuffer.h"
#include "zov/textpreferences.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Each appends one line: "zov" and the atoms of the format (binbuf_vinsert's letters);
   "zov setoption" and the atoms; "zov", the name and four integers; the atoms alone. */
/* Loads the file from the preferences folder, each line a message. A nonzero path reads
   nothing and answers 0; a missing folder or file answers its error (-1 for a file), with
   report set after a bug line. */

#ifdef __cplusplus
}
#endif

#endif
