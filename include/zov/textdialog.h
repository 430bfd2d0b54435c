/* The one-line text question: the message, a field holding the default text, "OK" and
   "Cancel". */
#ifndef ZOV_TEXTDIALOG_H
#define ZOV_TEXTDIALOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 on "OK", with *text a new UTF-8 block of the entered text (the caller frees it with
   sysmem_freeptr); 0 on "Cancel", while dialogs are suppressed for testing or without a
   display, *text then untouched. The third argument is not used. */
short jdialog_showtext(const char *message, const char *defaulttext, long unused, char **text);

#ifdef __cplusplus
}
#endif

#endif
