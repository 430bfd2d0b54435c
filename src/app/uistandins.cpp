#include "app/uistandins.h"

extern "C" {

void sysabout_show(long) {}

} // extern "C"
