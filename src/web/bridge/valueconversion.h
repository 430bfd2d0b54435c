/* Between the program's atoms and dictionaries and the value containers that cross to pages:
   integers travel as 32-bit engine integers (wrapping), engine strings come back as symbols,
   nested atom arrays and dictionaries travel as nested lists and dictionaries, and what has no
   mapping is skipped. They keep nothing between calls and report nothing. A container more than
   kMaxValueDepth deep is not followed, so a dictionary that holds itself ends. */
#ifndef ZOV_WEB_BRIDGE_VALUECONVERSION_H
#define ZOV_WEB_BRIDGE_VALUECONVERSION_H

#include <string>

#include "web/channel/values.h"
#include "zov/types.h"

struct dictionary;

/* Atoms into slots offset .. offset + count - 1; grows the list, never shrinks it. */
void SetListFromAtoms(long count, t_atom *atoms, CefRefPtr<CefListValue> list, int offset);
void SetDictionaryFromZovDictionary(struct dictionary *source, CefRefPtr<CefDictionaryValue> destination);

void SetAtomFromCefListValue(CefRefPtr<CefListValue> list, int index, t_atom *atom);
void SetAtomFromCefDictionaryValue(CefRefPtr<CefDictionaryValue> dictionary, const std::string &key, t_atom *atom);

/* The list readers: a block from sysmem_newptr that the caller frees, count 0 and no block for
   an empty list (or when no block can be had). */
void AllocAndSetAtomsFromCefListValue(CefRefPtr<CefListValue> list, long *count, t_atom **atoms);
void SetAtomsFromList(CefRefPtr<CefListValue> list, long *count, t_atom **atoms);
void SetAtomsFromListOffset(CefRefPtr<CefListValue> list, long offset, long *count, t_atom **atoms);

/* Empties the program dictionary, then appends each engine entry in the engine's key order. */
void SetZovDictionaryFromDictionary(CefRefPtr<CefDictionaryValue> source, struct dictionary *destination);

#endif
