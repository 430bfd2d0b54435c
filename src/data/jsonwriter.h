/* The JSON writer: dictionaries, atom arrays and atoms as JSON text in a growing handle, in
   the one layout saved documents have (tab indentation, " : " between key and value, arrays
   on one line). Nested values are written from an explicit stack, so any depth fits. */
#ifndef ZOV_DATA_JSONWRITER_H
#define ZOV_DATA_JSONWRITER_H

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jsonwriter {
    t_object ob;
    t_atom_long level;   /* indentation level */
    t_handle output;     /* NUL-terminated text */
    t_atom_long length;  /* bytes written, without the terminator */
    long first;          /* the current dictionary has had an entry */
    long detach;         /* the output belongs to whoever took it */
    t_zov_err failure;   /* -4 once the output could not grow; the text is then incomplete */
    t_atom_long capacity; /* bytes the output holds, so that appends need not ask the handle */
} t_jsonwriter;

/* Makes the class "jsonwriter" in "nobox"; later calls do nothing. */
void jsonwriter_initclass(void);

t_jsonwriter *jsonwriter_new(void);
void jsonwriter_free(t_jsonwriter *x);

/* Append the value's text. 0, or -4 once the output could not grow (every later write
   answers -4 too). jsonwriter_writeatom answers -1 for a value written in a substitute form
   (separators, dollar atoms, objects other than dictionaries, arrays and strings). */
t_zov_err jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d);
t_zov_err jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a);
t_zov_err jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a);

/* Trims the output to its text and hands it out (the writer still frees it unless detached).
   0, or -4 when the text is incomplete because the output could not grow. */
t_zov_err jsonwriter_getoutput(t_jsonwriter *x, t_handle *output);
void jsonwriter_detachoutput(t_jsonwriter *x, long detach);

/* The writer's own steps. */
void jsonwriter_write(t_jsonwriter *x, const char *text);
void jsonwriter_writeindent(t_jsonwriter *x);
void jsonwriter_writeentry(t_dictionary_entry *entry, t_jsonwriter *x);
void jsonwriter_writestring(t_jsonwriter *x, const char *text);

#ifdef __cplusplus
}
#endif

#endif
