/* Modal open, save-as and choose-folder dialogs for the program and external objects: the
   settings that the next dialog reads, the remembered folder per dialog key, and the seam to the
   panels that the interface layer installs. */
#ifndef ZOV_FILEDIALOGS_H
#define ZOV_FILEDIALOGS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The key whose remembered folder the next open or save-as dialog uses and sets. */
void dialog_setkey(uint32_t key);

/* Texts kept (copied) until replaced. */
void open_promptset(const char *text);
void open_messageset(const char *text);
void saveas_promptset(const char *text);
void saveas_messageset(const char *text);

/* Whether the save-as dialog adds the chosen type's suffix; on at start. */
void saveas_autoextension(char flag);

/* The type preselected in the next save-as dialog. */
void saveas_setselectedtype(uint32_t type);

/* The next save-as dialog's start folder: only with force, or while "setdlgtofilepath" is on. */
void saveasdialog_pathset(short path, short force);

/* 0 chosen (name, folder and type filled), 1 cancelled or suppressed. */
short open_dialog(char *name, short *path, uint32_t *type, uint32_t *types, short count);

/* 0 chosen, nonzero cancelled or suppressed; a count of 0 or below is saveas_dialog. */
short saveasdialog_extended(char *name, short *path, uint32_t *type, uint32_t *types, short count);

/* Patchers: with binary, the types 'zovb' and 'TEXT', and binary comes back 2 for 'zovb',
   else 0; without, 'TEXT' alone. 0 chosen, 1 cancelled or suppressed. */
short saveas_dialog(char *name, short *path, short *binary);

/* 0 chosen, else the dialog's nonzero result (1 when suppressed). */
short getfolder(short *path);

#ifdef __cplusplus
}
#endif

#endif
