/* Text preference files: messages to the application object "zov", one a line, written from a
   message buffer into the preferences folder and read back by loading the file like a patcher, so
   that each line reaches "zov" as a message. */
#ifndef ZOV_TEXTPREFERENCES_H
#define ZOV_TEXTPREFERENCES_H

#include "zov/messagebuffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new, empty buffer of lines. */
t_binbuf *textpreferences_open(void);
void textpreferences_add(t_binbuf *b, const char *fmt, ...);
void textpreferences_addoption(t_binbuf *b, const char *fmt, ...);
void textpreferences_addrect(t_binbuf *b, const char *name, long left, long top, long right, long bottom);
void textpreferences_addraw(t_binbuf *b, const char *fmt, ...);

/* Writes the buffer's text over the file (type 'TEXT') in the folder and frees the buffer:
   0, or the file layer's code, the old file then staying whole. */
short textpreferences_close(t_binbuf *b, const char *name, short path);
short textpreferences_read(const char *name, short path, short report);

/* Not supported any more: a bug line and -1. */
short textpreferences_default(void *any);

#ifdef __cplusplus
}
#endif

#endif
