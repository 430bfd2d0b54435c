/* Function names coloured by the code editors' tokenisers: loadable code adds the names its
   scripting object knows to a language's lists. */
#ifndef ZOV_SYNTAXCOLOURS_H
#define ZOV_SYNTAXCOLOURS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* syntax ".js", ".expr" or ".lua"; which 0 the core list, else the second. Any thread: a call
   off the main thread is carried to it (the name copied). */
void syntax_addtoken(t_symbol *syntax, const char *name, long which);

#ifdef __cplusplus
}
#endif

#endif
