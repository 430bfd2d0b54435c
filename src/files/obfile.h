/* The "obfile" class (name space "nobox"): a file that scripts and external code open by name
   and read or write as bytes, characters, strings, lines, integers and floats through messages
   answering in a return atom; its settings are attributes. */
#ifndef ZOV_FILES_OBFILE_H
#define ZOV_FILES_OBFILE_H

#include <stdint.h>

#include "files/filehandle.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { OBFILE_MAX_TYPES = 128 };

/* External code reaches the fields in this order. */
typedef struct _obfile {
    t_object ob;
    void *obex;
    t_symbol *filename;
    short path;
    long typecount;
    t_symbol *typelist[OBFILE_MAX_TYPES];
    t_symbol *filetype;  /* the empty symbol means 'TEXT' */
    t_symbol *byteorder; /* "big", "little" or "native" */
    t_symbol *linebreak; /* "dos", "mac", "unix" or "native" */
    t_symbol *access;    /* "read", "write" or "readwrite" */
    long isopen;
    t_filehandle fh;
    void *ahead; /* the class's own: lines read ahead of the position (obfile.cpp) */
} t_obfile;

/* Creates the class with its attributes and messages, registers it in "nobox" and makes the
   symbols it uses; later calls do nothing. Main thread, start-up. */
void obfile_init(void);

/* Opens the file the attributes name, closing an open one first: 0 (also when no name is set),
   or the file layer's error with the object left closed. */
t_zov_err obfile_open(t_obfile *x);

/* 'TEXT' for the empty symbol, else the first four characters padded with spaces. */
uint32_t sym2type(t_symbol *s);
/* The type list as codes, into at least `typecount` slots. */
void obfile_typelistconvert(t_obfile *x, uint32_t *types);

void byteorder_swap_pointer_32(unsigned char *bytes);
void byteorder_swap_pointer_64(unsigned char *bytes);

#ifdef __cplusplus
}
#endif

#endif
