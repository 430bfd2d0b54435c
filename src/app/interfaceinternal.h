/* What the interface file's units share inside the application layer. */
#ifndef ZOV_APP_INTERFACEINTERNAL_H
#define ZOV_APP_INTERFACEINTERNAL_H

#include <vector>

#include "app/interface.h"

namespace zov::app {

/* Registered by jmenu_init, once each. */
void makeCommandClass();
void makeCommandGroupClass();

/* jcommand_fromdictionary; privateEntry says that only the caller can reach the entry (the
   loader's own file), so that its members are gathered without the list's lock. */
t_jcommand *commandFromDictionary(t_dictionary *d, bool privateEntry);
/* jmenu_interface_fromdictionary, with privateEntry as above for every entry. */
void buildInterface(t_dictionary *d, bool privateEntry);

/* A key of the file with its "_mac" variant, interned once by the reader that keeps it. */
struct VariantKey {
    explicit VariantKey(const char *name);
    t_symbol *key;
    t_symbol *mac;
};

/* The read rules of the file's platform variants: the key, else the key with "_mac"; "missing"
   means the key is absent (a command entry reads its members so). Menus and toolbars read
   their lists by the third rule: the first present of key_runtime, key_runtime_mac, key,
   key_mac. */

/* The value under key as a symbol (a string's text); null when the key is absent. */
t_symbol *entrySymbol(t_dictionary *d, t_symbol *key);
/* The values under key (an array's elements, or the one value); with convert, string
   values become symbols in the dictionary first. */
std::vector<t_atom> entryAtoms(t_dictionary *d, t_symbol *key, bool convert = true);
/* The rules of a symbol read (a string's text) and of a text read (the first value's text, not
   interned; "" when it is not text) on values already found (argc atoms at argv). */
t_symbol *valuesSymbol(long argc, t_atom *argv);
const char *valuesText(long argc, t_atom *argv);
/* The dictionary an atom holds, or null. */
t_dictionary *dictionaryIn(const t_atom &a);

} // namespace zov::app

#endif
