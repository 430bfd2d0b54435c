/* The clipboard's conversion of older message text, the least the kernel needs of the
   patcher editor's clipboard until that editor exists. */
#ifndef ZOV_KERNEL_CLIPBOARD_H
#define ZOV_KERNEL_CLIPBOARD_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the contents of the message buffer b by the atoms of the clipboard text
   text[0..size), read in the older tokenizer dialect. Answers binbuf_text's result. */
long clipboard_tobinbuf(void *b, char **text, long size);

#ifdef __cplusplus
}
#endif

#endif
