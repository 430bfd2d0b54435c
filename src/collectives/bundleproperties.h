/* External bundle properties ("OSTObjectProperties" of a bundle's Info.plist) and the check
   of a factory external's version against the program's (7.0.6). */
#ifndef ZOV_COLLECTIVES_BUNDLEPROPERTIES_H
#define ZOV_COLLECTIVES_BUNDLEPROPERTIES_H

#include <cstddef>
#include <string>

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "collectives/propertylist.h"

extern "C" {

t_symbol *class_getproperty(t_class *c, t_symbol *property);
t_symbol *classfilename_getproperty(const char *filename, t_symbol *property);
t_symbol *classfilename_getproperty_forfile(const char *filename, short path, t_symbol *property);
long classfilename_readproperties(const char *filename, short path, t_hashtab *table);
long classfilename_doreadproperties(const char *name, short path, t_hashtab *table);
void *classfilename_loadbundle(const char *name, short path);

}

namespace zov::collectives {

/* Stores the text entries of "OSTObjectProperties" (keys up to 255 bytes, values up to 511);
   -1 when the root is no dictionary. */
long readObjectProperties(const PlistNode *root, t_hashtab *table);
/* "CFBundleVersion", or empty. */
std::string bundleVersion(const PlistNode *root);
/* 0, 1 (newer) or -1 (older) against 7.0.6, with the numbers read. */
long compareWithProgram(const std::string &version, unsigned parts[3]);

/* classfilename_verify_version, behind the file layer's export. */
long verifyVersion(const char *name, short path, const char *classname, long report);

} // namespace zov::collectives

#endif
