/* Loading patcher files: a file name becomes a loaded document or object. */
#ifndef ZOV_PATCHERLOAD_H
#define ZOV_PATCHERLOAD_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The ten symbols "#0" ... "#9" of a top-level load. */
extern t_atom crosshatch[10];

/* Abstraction arguments: always 10 atoms, the next "#0" number first, then the first nine
   given atoms, then long 0 atoms. outv holds 10 atoms. */
void argpad(short argc, t_atom *argv, short *outc, t_atom *outv);
void *fileload(const char *name, short path);
void *stringload(const char *name);
void *nameload(const char *name, short argc, t_atom *argv, long show);
void *nameload_unique(const char *name, short argc, t_atom *argv, long show, long unique);
void *nameload_unique_internal(const char *name, short path, uint32_t type, short argc, t_atom *argv, long show,
                               long unique);

/* Objects from files. */
void *intload(const char *name, short path, t_symbol *s, short argc, t_atom *argv, short opentext);
void loader_setpath(uint32_t type, short path);
void loadbang_suspend(void);
void loadbang_resume(void);

#ifdef __cplusplus
}
#endif

#endif
