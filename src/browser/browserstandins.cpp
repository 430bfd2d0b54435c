#include "browser/browserstandins.h"

extern "C" {

void examples_enumerate(t_object *, t_symbol *) {}
void examples_fromcmd(long) {}
void examples_fromname(const char *) {}

} // extern "C"
