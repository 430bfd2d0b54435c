/* Posting a dictionary to the console as its JSON text. */
#ifndef ZOV_POSTDICTIONARY_H
#define ZOV_POSTDICTIONARY_H

#include "zov/dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Posts the JSON text of the dictionary as one console line; nothing for a null dictionary
   or when the writer gives no text. */
void postdictionary(t_dictionary *d);

#ifdef __cplusplus
}
#endif

#endif
