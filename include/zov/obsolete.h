/* Interfaces whose services no longer exist, kept so that older external objects still load: each
   reports that it is not supported (or does nothing) and answers a fixed failure. */
#ifndef ZOV_OBSOLETE_H
#define ZOV_OBSOLETE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void wind_setcursor(long number);
void drawstr(void *any, ...);
void *ed_new(void *any, ...);
void ed_settext(void *any, ...);
void ed_vis(void *any, ...);

void plug_setloopfun(void *any, ...);
void CopyFromGWorld(void *any, ...);
void GWorldFromPict(void *any, ...);
void zfu_init(void);
void zfu_idle(void);

t_atom_long qtimage_open(void *any, ...);
t_atom_long qtimage_getrect(void *any, ...);
void *qti_extra_new(void *any, ...);
void qti_extra_free(void *any, ...);
t_atom_long qti_extra_matrix_get(void *any, ...);
t_atom_long qti_extra_matrix_set(void *any, ...);
t_atom_long qti_extra_pixelformat_get(void *any, ...);
t_atom_long qti_extra_pixelformat_set(void *any, ...);
t_atom_long qti_extra_rect_get(void *any, ...);
t_atom_long qti_extra_rect_set(void *any, ...);
t_atom_long qti_extra_scalemode_get(void *any, ...);
t_atom_long qti_extra_scalemode_set(void *any, ...);
t_atom_long qti_extra_time_get(void *any, ...);
t_atom_long qti_extra_time_set(void *any, ...);
t_atom_long qti_extra_flags_get(void *any, ...);
t_atom_long qti_extra_flags_set(void *any, ...);
t_atom_long handle2tempfile(void *any, ...);

#ifdef __cplusplus
}
#endif

#endif
