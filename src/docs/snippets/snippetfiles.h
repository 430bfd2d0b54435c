/* Snippet files: the user's snippet folder, free file names, saving a snippet there, finding a
   snippet's file by id or name through the file database, and opening the file browser at a
   snippet. Names reach SQL between double quotes with '"' doubled, ids as integers. A "/" in a
   snippet's name becomes "-" in its file name; a name whose file name would be empty, "." or
   ".." is refused. Main thread only. */
#ifndef ZOV_DOCS_SNIPPETS_SNIPPETFILES_H
#define ZOV_DOCS_SNIPPETS_SNIPPETFILES_H

#include <string>

#include "data/dictionary.h"
#include "kernel/types.h"

extern "C" {
/* The user snippet folder's path id, 0 when it does not exist. */
short snippet_getuserfolder(void);
/* 1 when the folder is neither the user snippet folder nor inside it, else 0. */
long snippet_pathisreadonly(short path);
/* Writes into out (512 bytes) a file name without suffix, from name, that with ".zovsnip" names
   no file in folder: 0, or -1 (out empty) when the name gives no usable file name. */
long snippet_verify_filename(const char *name, char *out, short folder);
/* Writes the snippet file dictionary (whose info is info) into the user snippet folder, made as
   "Snippets" when missing, under a free name written back as the info's "name": the new file's
   database id, 0 when there is none. */
long snippet_savetouserfolder(t_dictionary *file, t_dictionary *info);
/* The file of the snippet the dictionary names by "id" (non-zero) or else by "name": 0 with
   its file name (512 bytes) and folder, else -1. */
long snippet_locate(t_dictionary *snippet, char *name, short *folder);
/* The database id of the snippet file in the folder, 0 for none. */
long snippet_file_to_dbid(const char *filename, short folder);
/* 1 when the snippet "<name> Example" is found with a folder, else 0. */
long snippet_exists_forobjectname(const char *name);
/* The file browser at the snippet file, when the file browser's page server is present or
   the browser has its own page. */
void snippet_showbrowserforname(const char *filename);
void snippet_showbrowserforid(long id);
/* The Save Snippet strip's save: the view's selected boxes (all boxes without a selection) as
   a snippet named name in the user folder; 0 with its database id (the one the database gives
   the file, or that of the row it already holds for it; 0 when none) in *id once the file is
   written, else -1 with *id untouched. */
long patcherview_savesnippetwithname(t_object *view, const char *name, long flags, long *id);
}

namespace zov::docs {

constexpr const char *kSnippetSuffix = ".zovsnip";

/* The snippet name that, made a file name, names no file "<file name>.zovsnip" in folder;
   empty when the name gives no usable file name. Cuts fall on UTF-8 boundaries so that the
   file name and suffix fit 512 bytes and the file system's longest name (255 bytes). */
std::string freeSnippetName(const std::string &name, short folder);
/* The file name (without suffix) of a snippet name: "/" becomes "-". */
std::string snippetFileStem(const std::string &name);
/* Finds or makes the user snippet folder (and the user library it lies in): its path id, 0 when
   neither can be made. */
short makeUserSnippetFolder();
/* Writes the file dictionary as "<free name>.zovsnip" into folder with info's "name" set to
   the free name; false when no name is free or the write fails. The file name is in *filename. */
bool writeSnippetFile(t_dictionary *file, t_dictionary *info, short folder, std::string *filename);
/* The full path text of a file in a folder, empty when there is none. */
std::string fullPathOf(short folder, const char *filename);
/* zovdb_addfile's answer as an id: 0 when it gives none. */
long addToFileDatabase(short folder, const char *filename);
/* A text entry of a dictionary (string or symbol), null when absent or of another kind. */
const char *textEntry(t_dictionary *d, const char *key);
/* The dictionary under key, or null. */
t_dictionary *dictionaryEntry(t_dictionary *d, const char *key);

} // namespace zov::docs

#endif
