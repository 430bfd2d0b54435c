#include "view/viewpreferences.h"

#include "editing/editingseams.h"

namespace zov::view {

bool preferenceOn(const char *name, bool fallback) { return zov::editing::preferenceOn(name, fallback); }

} // namespace zov::view
