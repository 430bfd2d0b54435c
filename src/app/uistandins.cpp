/*
 * Gives the command an empty body, so calling it does nothing.
 */
#include "app/uistandins.h"

extern "C" {

void defaults_listskinfiles(t_object *, t_symbol *) {}

} // extern "C"
