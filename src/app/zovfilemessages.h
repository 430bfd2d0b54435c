/* The application object's messages for the file layer's dialogs and font map. */
#ifndef ZOV_APP_ZOVFILEMESSAGES_H
#define ZOV_APP_ZOVFILEMESSAGES_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "setdialogpath" key pathname ["urlencoded"]: remembers the folder for the dialog key; the
   third word marks a name written URL-encoded (one that is not valid UTF-8). */
/* "objectfile" objectname filename [helpname]: an entry of the object-name table; anything
   but two or three symbols records nothing. */
t_zov_err zov_objectfile(t_object *x, t_symbol *s, long argc, t_atom *argv);
/* "refreshmenu" name: rebuilds that menu (recorded until the menu layer). */
t_zov_err zov_refreshmenu(t_object *x, t_symbol *which);
t_zov_err zov_setdialogpath(t_object *x, t_symbol *s, long argc, t_atom *argv);
/* "setdlgtofilepath" on: whether a document's folder becomes the next save-as folder. */
t_zov_err zov_setdlgtofilepath(t_object *x, t_atom_long on);
/* "getsetdlgtofilepath" receiver: sends the setting as an integer to the receiver's name. */
t_zov_err zov_getsetdlgtofilepath(t_object *x, t_symbol *receiver);
/* "testing_dialogsuppress" value: nonzero suppresses the file dialogs. */
t_zov_err zov_testing_dialogsuppress(t_object *x, t_atom_long value);
/* "fontmap", "genericfontmap", "savefontmap", "genericsavefontmap" font replacement. */
t_zov_err zov_fontmap(t_object *x, t_symbol *font, t_symbol *replacement);
t_zov_err zov_genericfontmap(t_object *x, t_symbol *font, t_symbol *replacement);
t_zov_err zov_savefontmap(t_object *x, t_symbol *font, t_symbol *replacement);
t_zov_err zov_genericsavefontmap(t_object *x, t_symbol *font, t_symbol *replacement);

#ifdef __cplusplus
}
#endif

#endif
