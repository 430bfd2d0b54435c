/* XML trees: a document object owning a tree of element, attribute, text, comment and CDATA
   nodes, all "nobox" objects reached through these exported functions or object_method. */
#ifndef ZOV_XMLTREE_H
#define ZOV_XMLTREE_H

#include "zov/classes.h"
#include "zov/filehandle.h"
#include "zov/linklist.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares a tree of XML nodes that is built either by the caller, through the document's create
   calls and the node calls that link children, or by a parser that reports to the callbacks near
   the end. The node calls work on the general node type, while elements add attributes and the
   character nodes add edits by byte offset. Values can be passed as atoms, as a string, or as
   single or arrayed symbols, integers and floats. The record types stay incomplete, so outside
   code reaches the fields only through calls. */
typedef struct _xmltree_node t_xmltree_node;
typedef struct _xmltree_charnode t_xmltree_charnode;
typedef struct _xmltree_attribute t_xmltree_attribute;
typedef struct _xmltree_element t_xmltree_element;
typedef struct _xmltree_document t_xmltree_document;

/* What the value of a node holds. */
enum {
    XMLTREE_VALUE_NONE = 0,
    /* Matches the calls that pass a count and atoms, such as xmltree_node_getnodevalue. */
    XMLTREE_VALUE_ATOMS = 1,
    /* Matches the string calls, such as xmltree_node_setnodevalasstring. */
    XMLTREE_VALUE_TEXT = 2
};

/* CDATA, comment and text nodes are one and the same C type, so the compiler does not notice when
   one is passed for another, for instance to the wrong free call. */
typedef t_xmltree_charnode t_xmltree_cdata;
typedef t_xmltree_charnode t_xmltree_comment;
typedef t_xmltree_charnode t_xmltree_text;

t_zov_err xmltree_node_addinterface(t_class *c);
t_zov_err xmltree_charnode_addinterface(t_class *c);

/* Creation and release. */
t_xmltree_document *xmltree_document_new(void);
/* Takes no tag name; xmltree_document_createelement is the call that takes one along with the
   document. */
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
/* Takes a record that already exists and answers a result code, unlike xmltree_element_new, which
   returns a new element. The type symbol tells the node kinds apart where the C type does not. */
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
/* Answers only a result code, as does the processing instruction call below, so the caller gets no
   node to hold on to, unlike with the other create calls. */
t_zov_err xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding);
t_zov_err xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data);
t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name);
t_zov_err xmltree_document_filename(t_xmltree_document *x, void *attr, long argc, t_atom *argv);
/* Takes the selector, count and atoms of a message, the argument form that ATOM_VARLIST describes. */
t_atom_long xmltree_document_read(t_xmltree_document *x, t_symbol *s, long argc, t_atom *argv);
t_atom_long xmltree_document_write(t_xmltree_document *x, t_symbol *s, long argc, t_atom *argv);
void xmltree_document_print(t_xmltree_document *x);

/* Node. */
t_atom_long xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child);
/* The new child comes before the reference node it is placed in front of. Both have the same type,
   so a swap compiles unnoticed. */
t_atom_long xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *reference);
/* The new child comes first and the one it replaces second, the order the DOM uses. */
t_atom_long xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild);
t_atom_long xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child);
t_atom_long xmltree_node_haschildnodes(t_xmltree_node *x);
t_atom_long xmltree_node_removeallchildren(t_xmltree_node *x);
/* In the DOM sense, a nonzero deep copies the whole subtree and 0 the node without its children. */
t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *x, long deep);

/* Node value. */
t_zov_err xmltree_node_nodevalue(t_xmltree_node *x, void *attr, long argc, t_atom *argv);
/* Count and atoms both come back through pointers, since the returned value is the result code. */
t_zov_err xmltree_node_getnodevalue(t_xmltree_node *x, void *attr, long *argc, t_atom **argv);
t_zov_err xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text);
t_zov_err xmltree_node_getnodevalasstring(t_xmltree_node *x, long *size, char **text);
t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x);
t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x);
/* The result is a 32-bit float while atoms hold doubles, so precision can be lost: 16777217 comes
   back as 16777216. */
float xmltree_node_getnodevalue_float(t_xmltree_node *x);
t_zov_err xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *value);
t_zov_err xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long value);
t_zov_err xmltree_node_nodevalue_float(t_xmltree_node *x, float value);
/* The caller supplies the array and must give it room for max entries; for the integer form below,
   a max of 4 needs 32 bytes. */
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
/* Removes by node where xmltree_element_removeattribute goes by name. */
t_atom_long xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr);
t_linklist *xmltree_element_getelementsbytagname(t_xmltree_element *x, t_symbol *name);
t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name);
/* The value is the whole answer, so a 0 does not by itself tell a stored zero from a failure;
   xmltree_element_getattribute has a result apart from its value. */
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
/* Both compare calls take the general node type, so one function signature serves for attributes
   and for elements. */
long xmltree_attr_symcompare(t_xmltree_node *node, t_symbol *name);
long xmltree_element_symcompare(t_xmltree_node *node, t_symbol *name);

/* Character data; offsets and counts in bytes. Offsets outside 0..length answer -1 and change
   nothing. */
t_atom_long xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text);
/* With 5 bytes of text, offsets 0 to 5 are accepted, 5 being the very end, and 6 answers -1. A
   character of several bytes in UTF-8 can be cut in two by an offset that falls inside it. */
t_atom_long xmltree_charnode_insertdata(t_xmltree_charnode *x, t_atom_long offset, const char *text);
t_atom_long xmltree_charnode_deletedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count);
/* The count measures the bytes taken out, not the length of the new text, so the two may differ
   and the node's length then changes. */
t_atom_long xmltree_charnode_replacedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count,
                                         const char *text);
char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count);
/* In the DOM sense, the node keeps the bytes before the offset and the returned node gets the
   rest: "abcdef" split at 2 gives "ab" and "cdef". */
t_xmltree_text *xmltree_text_splittext(t_xmltree_text *x, t_atom_long offset);
t_xmltree_cdata *xmltree_cdata_splittext(t_xmltree_cdata *x, t_atom_long offset);

/* The parser's callbacks; the first argument is the document. */
void xmltree_document_xmlparse_element_start(t_xmltree_document *x, const char *name, const char **atts);
void xmltree_document_xmlparse_element_end(t_xmltree_document *x, const char *name);
/* The length is needed because parsers of this kind hand over bytes without a closing null, and
   one run of text may arrive in several calls, so the pieces must be joined. */
void xmltree_document_xmlparse_characterdata(t_xmltree_document *x, const char *bytes, int length);
void xmltree_document_xmlparse_comment(t_xmltree_document *x, const char *text);
/* Carries no text itself: the section's characters arrive through the character data callback
   between this call and the end call, so the document has to remember that a section is open. */
void xmltree_document_xmlparse_cdata_start(t_xmltree_document *x);
void xmltree_document_xmlparse_cdata_end(t_xmltree_document *x);
void xmltree_document_xmlparse_default(t_xmltree_document *x, const char *bytes, int length);
void xmltree_document_xmlparse_doctype_start(t_xmltree_document *x, const char *name, const char *sysid,
                                             const char *pubid, int has_internal_subset);
void xmltree_document_xmlparse_doctype_end(t_xmltree_document *x);

/* Writing and gathering. */
t_zov_err xmltree_node_write(t_xmltree_node *x, t_filehandle fh, long depth);

/* Registration. */
void xmltree_init(void);

#ifdef __cplusplus
}
#endif

#endif
