/* Posting a dictionary to the console as its JSON text. */
#ifndef ZOV_DATA_POSTDICTIONARY_H
#define ZOV_DATA_POSTDICTIONARY_H

#include "data/dictionary.h"
#include "zov/postdictionary.h"

#endif
