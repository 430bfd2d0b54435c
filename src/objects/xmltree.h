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

#ifdef __cplusplus
extern "C" {
#endif

/* What the value of a node holds. */
enum {
    XMLTREE_VALUE_NONE = 0,
    XMLTREE_VALUE_ATOMS = 1,
    XMLTREE_VALUE_TEXT = 2
};

typedef struct _xmltree_node {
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
} t_xmltree_node;

typedef struct _xmltree_charnode {
    t_xmltree_node node;
    t_atom_long length;         /* bytes of data */
    char *data;                 /* owned, NUL-terminated, or null */
    t_atom_long capacity;       /* private: bytes allocated for data */
} t_xmltree_charnode;

typedef t_xmltree_charnode t_xmltree_text;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_cdata;

typedef struct _xmltree_attribute {
    t_xmltree_node node;
    t_atom_long specified;
    struct _xmltree_element *ownerelement; /* private: the element whose list holds it, or null */
} t_xmltree_attribute;

typedef struct _xmltree_element {
    t_xmltree_node node;
} t_xmltree_element;

typedef struct _xmltree_document {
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
} t_xmltree_document;

/* The state of xml_textslurp, the caller's. */
typedef struct _xml_textslurp_state {
    char *buffer;          /* at least capacity + 1 bytes */
    t_atom_long capacity;  /* characters, the terminator not counted */
    t_atom_long position;
} t_xml_textslurp_state;

/* Registration. */
void xmltree_init(void);
t_zov_err xmltree_node_addinterface(t_class *c);
t_zov_err xmltree_charnode_addinterface(t_class *c);

/* Creation and release. */
t_xmltree_document *xmltree_document_new(void);
t_xmltree_element *xmltree_element_new(void);
t_xmltree_attribute *xmltree_attribute_new(void);
t_xmltree_text *xmltree_text_new(void);
t_xmltree_comment *xmltree_comment_new(void);
t_xmltree_cdata *xmltree_cdata_new(void);
t_zov_err xmltree_document_free(t_xmltree_document *x);
t_zov_err xmltree_element_free(t_xmltree_element *x);
t_zov_err xmltree_attribute_free(t_xmltree_attribute *x);
t_zov_err xmltree_text_free(t_xmltree_text *x);
t_zov_err xmltree_comment_free(t_xmltree_comment *x);
t_zov_err xmltree_cdata_free(t_xmltree_cdata *x);
t_zov_err xmltree_node_new(t_xmltree_node *x, t_symbol *type);
t_zov_err xmltree_charnode_new(t_xmltree_charnode *x, t_symbol *type);
t_zov_err xmltree_node_free(t_xmltree_node *x);
t_zov_err xmltree_charnode_free(t_xmltree_charnode *x);

/* Document. */
t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *tagname);
t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text);
t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text);
t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text);
t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name);
t_zov_err xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding);
t_zov_err xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data);
t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name);
t_zov_err xmltree_document_filename(t_xmltree_document *x, void *attr, long argc, t_atom *argv);
t_atom_long xmltree_document_read(t_xmltree_document *x, t_symbol *s, long argc, t_atom *argv);
t_atom_long xmltree_document_read_frombuffer(t_xmltree_document *x, const char *bytes, t_atom_long length);
t_atom_long xmltree_document_parse(t_xmltree_document *x, const char *bytes, t_atom_long length, const char *path);
t_atom_long xmltree_document_write(t_xmltree_document *x, t_symbol *s, long argc, t_atom *argv);
void xmltree_document_print(t_xmltree_document *x);

/* Node. */
t_atom_long xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child);
t_atom_long xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *reference);
t_atom_long xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild);
t_atom_long xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child);
t_atom_long xmltree_node_haschildnodes(t_xmltree_node *x);
t_atom_long xmltree_node_removeallchildren(t_xmltree_node *x);
t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *x, long deep);
t_atom_long xmltree_node_sortchildnodes(t_xmltree_node *x, t_llcmpfn cmpfn);

/* Node value. */
t_zov_err xmltree_node_nodevalue(t_xmltree_node *x, void *attr, long argc, t_atom *argv);
t_zov_err xmltree_node_getnodevalue(t_xmltree_node *x, void *attr, long *argc, t_atom **argv);
t_zov_err xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text);
t_zov_err xmltree_node_getnodevalasstring(t_xmltree_node *x, long *size, char **text);
t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x);
t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x);
float xmltree_node_getnodevalue_float(t_xmltree_node *x);
t_zov_err xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *value);
t_zov_err xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long value);
t_zov_err xmltree_node_nodevalue_float(t_xmltree_node *x, float value);
long xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, long max, t_symbol **values);
long xmltree_node_getnodevalue_long_array(t_xmltree_node *x, long max, t_atom_long *values);
long xmltree_node_getnodevalue_float_array(t_xmltree_node *x, long max, float *values);
t_zov_err xmltree_node_nodevalue_sym_array(t_xmltree_node *x, long count, t_symbol **values);
t_zov_err xmltree_node_nodevalue_long_array(t_xmltree_node *x, long count, t_atom_long *values);
t_zov_err xmltree_node_nodevalue_float_array(t_xmltree_node *x, long count, float *values);

/* Element. */
t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, t_symbol *name);
t_atom_long xmltree_element_getattribute(t_xmltree_element *x, t_symbol *name, long *argc, t_atom **argv);
t_atom_long xmltree_element_setattribute(t_xmltree_element *x, t_symbol *name, long argc, t_atom *argv);
t_atom_long xmltree_element_removeattribute(t_xmltree_element *x, t_symbol *name);
t_atom_long xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
t_atom_long xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
t_linklist *xmltree_element_getelementsbytagname(t_xmltree_element *x, t_symbol *name);
t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name);
t_atom_long xmltree_element_getattribute_long(t_xmltree_element *x, t_symbol *name);
float xmltree_element_getattribute_float(t_xmltree_element *x, t_symbol *name);
t_atom_long xmltree_element_setattribute_sym(t_xmltree_element *x, t_symbol *name, t_symbol *value);
t_atom_long xmltree_element_setattribute_long(t_xmltree_element *x, t_symbol *name, t_atom_long value);
t_atom_long xmltree_element_setattribute_float(t_xmltree_element *x, t_symbol *name, float value);
long xmltree_element_getattribute_sym_array(t_xmltree_element *x, t_symbol *name, long max, t_symbol **values);
long xmltree_element_getattribute_long_array(t_xmltree_element *x, t_symbol *name, long max, t_atom_long *values);
long xmltree_element_getattribute_float_array(t_xmltree_element *x, t_symbol *name, long max, float *values);
t_atom_long xmltree_element_setattribute_sym_array(t_xmltree_element *x, t_symbol *name, long count,
                                                   t_symbol **values);
t_atom_long xmltree_element_setattribute_long_array(t_xmltree_element *x, t_symbol *name, long count,
                                                    t_atom_long *values);
t_atom_long xmltree_element_setattribute_float_array(t_xmltree_element *x, t_symbol *name, long count,
                                                     float *values);
long xmltree_attr_symcompare(t_xmltree_node *node, t_symbol *name);
long xmltree_element_symcompare(t_xmltree_node *node, t_symbol *name);

/* Character data; offsets and counts in bytes. Offsets outside 0..length answer -1 and change
   nothing. */
t_atom_long xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text);
t_atom_long xmltree_charnode_insertdata(t_xmltree_charnode *x, t_atom_long offset, const char *text);
t_atom_long xmltree_charnode_deletedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count);
t_atom_long xmltree_charnode_replacedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count,
                                         const char *text);
char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count);
t_xmltree_text *xmltree_text_splittext(t_xmltree_text *x, t_atom_long offset);
t_xmltree_cdata *xmltree_cdata_splittext(t_xmltree_cdata *x, t_atom_long offset);

/* Value conversions. xmltree_atoms_totext answers a new text (sysmem_freeptr). */
char *xmltree_atoms_totext(long argc, const t_atom *argv);
t_zov_err xmltree_text_toatoms(const char *text, long *argc, t_atom **argv);

/* The parser's callbacks; the first argument is the document. */
void xmltree_document_xmlparse_element_start(t_xmltree_document *x, const char *name, const char **atts);
void xmltree_document_xmlparse_element_end(t_xmltree_document *x, const char *name);
void xmltree_document_xmlparse_characterdata(t_xmltree_document *x, const char *bytes, int length);
void xmltree_document_xmlparse_comment(t_xmltree_document *x, const char *text);
void xmltree_document_xmlparse_cdata_start(t_xmltree_document *x);
void xmltree_document_xmlparse_cdata_end(t_xmltree_document *x);
void xmltree_document_xmlparse_default(t_xmltree_document *x, const char *bytes, int length);
void xmltree_document_xmlparse_doctype_start(t_xmltree_document *x, const char *name, const char *sysid,
                                             const char *pubid, int has_internal_subset);
void xmltree_document_xmlparse_doctype_end(t_xmltree_document *x);

/* Writing and gathering. */
t_zov_err xmltree_node_write(t_xmltree_node *x, t_filehandle fh, long depth);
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
