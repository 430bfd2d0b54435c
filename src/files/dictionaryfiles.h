/* Dictionaries in files: JSON by file name and path id, and YAML through an object of the
   class "yaml", which this system does not provide (the YAML calls answer -1 until a loaded
   class of that name answers "dictionary_yamlread" and "dictionary_yamlwrite"). */
#ifndef ZOV_FILES_DICTIONARYFILES_H
#define ZOV_FILES_DICTIONARYFILES_H

#include "data/dictionary.h"
#include "data/jsonwriter.h"
#include "kernel/types.h"
#include "zov/dictionaryfiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 with a new dictionary in *d (the caller's) when the file holds a JSON object at the top;
   0 and no dictionary for a top-level array; the file's or the parse's error otherwise, and
   -1 for a file that holds no value at all. *d is null unless a dictionary was read. */

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace zov::files {

/* Replaces the file with the text the writer holds, as dictionary_write does with the text it
   writes: 0, the writer's -4 (the file untouched), or the file layer's code. */
t_zov_err writeJsonFile(t_jsonwriter *writer, const char *filename, short path);

} // namespace zov::files
#endif

#endif
