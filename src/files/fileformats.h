/* The file formats registry: file-name suffixes mapped to four-character type codes, the
   content sniffers that recognise a type from a file's first bytes, and the helpers that
   split names into base and suffix and convert type codes. */
#ifndef ZOV_FILES_FILEFORMATS_H
#define ZOV_FILES_FILEFORMATS_H

#include <stdint.h>

#include "files/pathtable.h"
#include "kernel/types.h"
#include "zov/fileformats.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _fileformat {
    t_symbol *suffix;      /* with its leading '.' */
    uint32_t type;
    t_atom_long flags;     /* FILEFORMAT_HELPSUFFIX */
    t_symbol *description; /* the empty symbol when none */
    short ambiguous;       /* 1 when another record has the same suffix */
} t_fileformat;

enum { FILEFORMAT_HELPSUFFIX = 0x1 };

/* Sniffers examine at most this many leading bytes; longer patterns are cut to it. */
enum { FILEFORMAT_SNIFFBYTES = 256 };

void fileformat_init(void);
void fileformat_shutdown(void);
t_zov_err fileformat_add(t_symbol *suffix, t_symbol *type, t_atom_long flags, t_symbol *description, t_symbol *kind);
t_zov_err fileformat_definesniffer(t_object *x, t_symbol *s, long argc, t_atom *argv);
void fileformat_printlist(void);

/* Names and suffixes. Suffix buffers hold 256 bytes; a suffix longer than 255 bytes counts
   as none. Base buffers hold 2,048 bytes. */
void fileformat_suffix2(const char *name, char *suffix);
long fileformat_type(const char *name, uint32_t *type);
t_atom_long fileformat_getflags(const char *name);
long fileformat_subok(const char *suffix);
uint32_t fileformat_suffixtotype(const char *suffix);
t_symbol *fileformat_suffixtodesc(const char *suffix);
/* The arrays are cut at 64 entries. */
void fileformat_typetosuffix_description(uint32_t type, t_symbol **suffixes, t_symbol **descriptions, long *count);
void fileformat_typetosuffix(uint32_t type, t_symbol **suffixes, long *count);
void fileformat_typetofirstsuffix(uint32_t type, t_symbol **suffix);
long fileformat_suffixcouldmap(const char *name, uint32_t type);
void fileformat_typesuffix(const char *name, char *suffix, const uint32_t *types, long count);
void fileformat_stripsuffixnosub(char *name, const uint32_t *types, long count, long allowhelp);
void fileformat_symtofiletype(t_symbol *s, uint32_t *type);
void fileformat_filetypetosym(uint32_t type, t_symbol **s);
void fileformat_typetostring(uint32_t type, char *text);

/* Classifying a file. */
long fileformat_filetype(const char *name, short path, uint32_t *type, const uint32_t *types, long count, long sniff);
long fileformat_filetype_foldertest(const char *name, short path, uint32_t *type, const uint32_t *types, long count,
                                    long sniff, long foldertest);
long fileformat_sniffambiguous(const char *name, short path, const t_fileformat *record, uint32_t *type);

#ifdef __cplusplus
}

#include <string>

namespace zov::files {

/* fileformat_filetype without the folder test for an entry already found: the content, when
   sniffed, is read from real. */
long classifyFileByName(const char *name, const std::string &real, uint32_t *type, const uint32_t *types, long count,
                        long sniff);

} // namespace zov::files
#endif

#endif
