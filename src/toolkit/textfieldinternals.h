/* What the text field's files share. */
#ifndef ZOV_TOOLKIT_TEXTFIELDINTERNALS_H
#define ZOV_TOOLKIT_TEXTFIELDINTERNALS_H

#include "toolkit/textfield.h"

namespace zov::toolkit {

bool isTextField(t_object *x);
/* Destroys the cached font: the next measurement measures again. */
void emptyCache(t_textfield *x);
/* The owner's frozen text (the string in its "frozen_text" attribute); null when none. */
const char *frozenText(t_textfield *x);
/* Empties the cache and, once the field is ready, tells the owner's patcher and the owner. */
t_zov_err textChanged(t_textfield *x);

} // namespace zov::toolkit

#endif
