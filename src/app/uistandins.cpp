#include "app/uistandins.h"

extern "C" {

void sysabout_show(long) {}
void prefeditors_enumerate(t_object *, t_symbol *) {}
void prefeditors_fromcmd(long) {}

} // extern "C"
