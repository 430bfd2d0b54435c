/* Dictionaries in files: JSON by file name and path id, and YAML through an object of the class
   "yaml", which this system does not provide (the YAML calls answer -1 until a loaded class of
   that name answers "dictionary_yamlread" and "dictionary_yamlwrite"). */
#ifndef ZOV_DICTIONARYFILES_H
#define ZOV_DICTIONARYFILES_H

#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_zov_err dictionary_read(const char *filename, short path, t_dictionary **d);

/* Replaces the file with the dictionary's JSON text (type 'JSON'): 0, the writer's -4 (the
   file untouched), or the file layer's code (the old file then stays whole). */
t_zov_err dictionary_write(t_dictionary *d, const char *filename, short path);
t_zov_err dictionary_read_yaml(const char *filename, short path, t_dictionary **d);
t_zov_err dictionary_write_yaml(const t_dictionary *d, const char *filename, short path);

#ifdef __cplusplus
}
#endif

#endif
