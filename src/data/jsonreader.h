/* The JSON reader: a table-driven state machine that turns JSON text into dictionaries, atom
   arrays and atoms in one pass, keeping its open containers on an explicit stack so that
   nesting depth is bounded by memory, not by the thread's stack. Text values stay string
   objects until a typed read turns them into symbols. */
#ifndef ZOV_DATA_JSONREADER_H
#define ZOV_DATA_JSONREADER_H

#include "data/dictionary.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of stack entries. */
enum {
    JSONREADER_MODE_DONE = 1,       /* bottom entry: receives the top-level value */
    JSONREADER_MODE_DICTIONARY = 2, /* holds the dictionary being filled */
    JSONREADER_MODE_KEY = 3,        /* a member's key is being read */
    JSONREADER_MODE_DICTVALUE = 5,  /* holds the member's key and then its value */
    JSONREADER_MODE_ARRAY = 9       /* holds the elements read so far */
};

/* Bytes a caller's buffer for jsonreader_errorstring must hold; a key quoted in the
   description is cut at 256 bytes so that every description fits. */
enum { JSONREADER_ERRORSTRING_SIZE = 512 };

struct jsonreader_stack;

typedef struct _jsonreader {
    t_object ob;
    const char *text;        /* not owned; only during a parse */
    t_atom_long length;
    t_atom_long position;    /* byte being examined, or where the scan stopped */
    int32_t state;
    t_symbol *key;           /* the last key read */
    struct jsonreader_stack *stack; /* open entries; only during a parse */
    t_zov_err result;        /* of the last parse */
    t_atom_long line;
    t_atom_long linebreak;   /* position of the last line break */
    t_atom_long column;
    long topmode;            /* mode of the top entry when the last parse ended; -1 none */
    char *token;
    t_atom_long tokenlength;
    t_atom_long tokencapacity;
    long escaped;            /* the current string token held a \u escape */
} t_jsonreader;

typedef struct _jsonreader_stack_entry {
    t_object ob;
    t_jsonreader *reader;
    int32_t mode;
    t_atom_long count;
    t_atom *atoms;
    t_atom_long capacity;
} t_jsonreader_stack_entry;

/* Makes the classes "jsonreader" and "jsonreader_stack_entry" in "nobox"; later calls do
   nothing. */
void jsonreader_initclass(void);

t_jsonreader *jsonreader_new(void);
void jsonreader_free(t_jsonreader *x);

/* Parses the NUL-terminated text; -1 when any argument is null. */
t_zov_err jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result);
/* Parses at most length bytes (a zero byte ends the text earlier). 0 with the top-level
   value (an object atom holding a dictionary or an atom array) in result, 0 without a value
   when the text ends before the value does, or -1 with a description for errorstring. The
   result atom is cleared first and holds a value only after a complete parse. */
t_zov_err jsonreader_parse_len(t_jsonreader *x, const char *text, t_atom_long length, t_atom *result);
/* Describes the last parse of that text into out, which holds JSONREADER_ERRORSTRING_SIZE
   bytes: "error: none", or what failed with its line, column and the text before it. 0. */
t_zov_err jsonreader_errorstring(t_jsonreader *x, const char *text, char *out);

/* The reader's own steps. */
t_jsonreader_stack_entry *jsonreader_stack_entry_new(t_jsonreader *reader, long mode);
void jsonreader_stack_entry_free(t_jsonreader_stack_entry *x);
t_zov_err jsonreader_stack_entry_appendatoms(t_jsonreader_stack_entry *x, long count, const t_atom *atoms);
t_zov_err jsonreader_push(t_jsonreader *x, long mode);
t_zov_err jsonreader_pop(t_jsonreader *x, long mode);
/* What the state of the last parse says, into out of size bytes. */
void jsonreader_statestring(t_jsonreader *x, char *out, long size);

/* The position just after the section that text begins with (open ... matching close,
   counting nesting, skipping quoted text), or null. */
const char *json_skipsection(const char *text, char open, char close);
const char *json_skipobject(const char *text);

/* The dictionary parsed from the text, or null when it cannot be parsed or its top value is
   not a dictionary. */
t_dictionary *dictionary_fromjson(const char *text);

#ifdef __cplusplus
}

namespace zov::data {

/* Frees a value and everything it owns without recursing on the thread's stack, however
   deeply dictionaries and atom arrays are nested in it. */
void freeValueDeep(t_object *value);

/* Whether the byte 0xA0 at pos continues a UTF-8 sequence begun by the bytes before it; a
   stray one is white space to the reader. */
bool a0ContinuesSequence(const unsigned char *text, t_atom_long pos);

} // namespace zov::data
#endif

#endif
