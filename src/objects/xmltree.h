/* XML trees: a document object owning a tree of element, attribute, text, comment and CDATA
   nodes, all "nobox" objects reached through these exported functions or object_method. A
   node owns its child list and its attribute list (freeing a node frees its subtree) and the
   objects held in its value atoms. Documents are read with expat (xmlparse.cpp) and written,
   printed and gathered as text by xmlwrite.cpp.

   Trees may be as deep as a document nests (expat accepts any depth): freeing, searching,
   writing and printing walk them with explicit stacks, never by recursion. */
#ifndef ZOV_OBJECTS_XMLTREE_H
#define ZOV_OBJECTS_XMLTREE_H

#include "files/charset.h"
#include "files/filehandle.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "zov/xmltree.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _xmltree_node {
    t_object ob;
    t_symbol *nodename;
    t_atom *nodevalue;          /* owned; the value atoms */
    t_atom_long nodevaluecount;
    char *nodevaluetext;        /* owned; the value text */
    t_symbol *nodetype;
    struct _xmltree_node *parentnode;
    t_linklist *childnodes;
    struct _xmltree_node *firstchild;
    struct _xmltree_node *lastchild;
    struct _xmltree_node *previoussibling;
    struct _xmltree_node *nextsibling;
    t_linklist *attributes;
    struct _xmltree_node *ownerdocument;
    char valuekind;             /* XMLTREE_VALUE_... */
};

typedef struct _xmltree_charnode {
    t_xmltree_node node;
    t_atom_long length;         /* bytes of data */
    char *data;                 /* owned, NUL-terminated, or null */
    t_atom_long capacity;       /* private: bytes allocated for data */
} t_xmltree_charnode;

struct _xmltree_attribute {
    t_xmltree_node node;
    t_atom_long specified;
    struct _xmltree_element *ownerelement; /* private: the element whose list holds it, or null */
};

struct _xmltree_element {
    t_xmltree_node node;
};

struct _xmltree_document {
    t_xmltree_node node;
    t_symbol *filename;
    short path;
    t_xmltree_node *currentnode;   /* while parsing */
    long depth;                    /* while parsing */
    char header;
    t_symbol *encoding;
    char pi;
    t_symbol *pitarget;
    t_symbol *pidata;
    t_charset_converter *converter; /* during one write */
};

/* The state of xml_textslurp, the caller's. */
typedef struct _xml_textslurp_state {
    char *buffer;          /* at least capacity + 1 bytes */
    t_atom_long capacity;  /* characters, the terminator not counted */
    t_atom_long position;
} t_xml_textslurp_state;

/* Document. */
t_atom_long xmltree_document_read_frombuffer(t_xmltree_document *x, const char *bytes, t_atom_long length);
t_atom_long xmltree_document_parse(t_xmltree_document *x, const char *bytes, t_atom_long length, const char *path);

/* Node. */
t_atom_long xmltree_node_sortchildnodes(t_xmltree_node *x, t_llcmpfn cmpfn);

/* Value conversions. xmltree_atoms_totext answers a new text (sysmem_freeptr). */
char *xmltree_atoms_totext(long argc, const t_atom *argv);
t_zov_err xmltree_text_toatoms(const char *text, long *argc, t_atom **argv);

/* Writing and gathering. */
char *xmltree_convert_entities(const char *bytes, long *length);
void xml_textslurp(t_xmltree_node *x, t_xml_textslurp_state *state);

#ifdef __cplusplus
}

#include <string>

namespace zov::objects {

/* Appends a node made a moment ago (no parent, no children) as appendchild does, without the
   walk up the ancestors that guards against cycles: the parser's appends stay linear however
   deep the document nests. */
void xmlAppendNewChild(t_xmltree_node *parent, t_xmltree_node *child);

/* The text a document writes, in its encoding: what "write" puts in the file. False (with
   the console line) when a piece cannot be written in that encoding. */
bool xmlDocumentText(t_xmltree_document *x, std::string &out);

} // namespace zov::objects
#endif

#endif
