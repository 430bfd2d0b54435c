/* Reading XML into a document with expat. Documents may come from anywhere, so the parser
   reads nothing but the bytes it is given: no external-entity handler is installed and
   parameter entities are never parsed, so no file or URL is fetched. References to entities
   declared in the document are not expanded in content (the default handler takes them and
   they are dropped); in attribute values, which expat always expands, expat's amplification
   guard is set explicitly, so a "billion laughs" document fails with expat's own error.

   expat hands every string over in UTF-8 whatever the document's encoding, so no decoding
   converter is made. Character data runs are kept whole. */
#include "objects/xmltree.h"

// The system's expat is built with DTD support; its header declares the amplification guard
// only for programs that say so.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "files/filedialogs.h"
#include "files/fileentry.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "kernel/memory.h"
#include "object/objects.h"

namespace {

// Expat applies this ratio of total processed bytes to input bytes only once the threshold below
// is passed. A 10 KB document whose entities grow to 2 MB is 200 times its size yet still parses,
// because 2 MB is under 8 MiB; past that point, anything over 100 times ends the parse.
constexpr float kMaximumAmplification = 100.0f;
constexpr unsigned long long kAmplificationThreshold = 8ull * 1024 * 1024;

t_xmltree_document *documentOf(void *user)
{
    return static_cast<t_xmltree_document *>(user);
}

// The node that new children go under. A null currentnode stands for the top level, so the
// handlers attach to the document's own node.
t_xmltree_node *current(t_xmltree_document *x)
{
    return x->currentnode ? x->currentnode : &x->node;
}

void declaration(void *user, const XML_Char *, const XML_Char *encoding, int)
{
    t_xmltree_document *x = documentOf(user);
    static const char *const accepted[] = {"utf-8", "utf-16", "iso-8859-1", "us-ascii"};
    for (const char *name : accepted) {
        if (encoding && std::strcmp(encoding, name) == 0) {
            x->header = 1;
            x->encoding = gensym(name);
            return;
        }
    }
    // Reached also when the declaration names no encoding, since expat then passes null.
    x->header = 0;
    x->encoding = gensym("utf-8");
}

// Kept as fields of the document, not as a node, so a later instruction replaces the target and
// data of an earlier one.
void processingInstruction(void *user, const XML_Char *target, const XML_Char *data)
{
    t_xmltree_document *x = documentOf(user);
    x->pi = 1;
    x->pitarget = gensym(target ? target : "");
    x->pidata = gensym(data ? data : "");
}

void elementStart(void *user, const XML_Char *name, const XML_Char **atts)
{
    xmltree_document_xmlparse_element_start(documentOf(user), name, atts);
}

void elementEnd(void *user, const XML_Char *name)
{
    xmltree_document_xmlparse_element_end(documentOf(user), name);
}

void characterData(void *user, const XML_Char *s, int length)
{
    xmltree_document_xmlparse_characterdata(documentOf(user), s, length);
}

void comment(void *user, const XML_Char *text)
{
    xmltree_document_xmlparse_comment(documentOf(user), text);
}

void cdataStart(void *user)
{
    xmltree_document_xmlparse_cdata_start(documentOf(user));
}

void cdataEnd(void *user)
{
    xmltree_document_xmlparse_cdata_end(documentOf(user));
}

void defaultHandler(void *user, const XML_Char *s, int length)
{
    xmltree_document_xmlparse_default(documentOf(user), s, length);
}

void doctypeStart(void *user, const XML_Char *name, const XML_Char *sysid, const XML_Char *pubid, int subset)
{
    xmltree_document_xmlparse_doctype_start(documentOf(user), name, sysid, pubid, subset);
}

void doctypeEnd(void *user)
{
    xmltree_document_xmlparse_doctype_end(documentOf(user));
}

/* Feeds the text in pieces XML_Parse can take (its length is an int). */
XML_Status parseAll(XML_Parser parser, const char *bytes, t_atom_long length)
{
    // 1,073,741,823 bytes. A text of 2,500,000,000 bytes goes in as two full pieces and a last one
    // of 352,516,354.
    const t_atom_long piece = INT_MAX / 2;
    t_atom_long done = 0;
    // The body runs once even for length 0: expat must get a final call to report that an empty
    // document has no root element.
    do {
        const t_atom_long n = std::min(piece, length - done);
        const bool last = done + n >= length;
        if (XML_Parse(parser, bytes + done, static_cast<int>(n), last) != XML_STATUS_OK)
            return XML_STATUS_ERROR;
        done += n;
    } while (done < length);
    return XML_STATUS_OK;
}

// Reads the position and error code out of the parser, so it must run before XML_ParserFree.
void postParseError(XML_Parser parser, const char *bytes, t_atom_long length, const char *path)
{
    // Expat gives -1 when it has no position; clamping keeps the index usable for the pointer
    // arithmetic below.
    const t_atom_long index = std::clamp<t_atom_long>(XML_GetCurrentByteIndex(parser), 0, length);
    const char *message = XML_ErrorString(XML_GetErrorCode(parser));
    if (path)
        error("xmltree_document: error reading file %s at byte offset %d / %s", path, static_cast<int>(index),
              message ? message : "");
    else
        error("xmltree_document: error reading buffer at byte offset %d / %s", static_cast<int>(index),
              message ? message : "");
    const long line = 1 + static_cast<long>(std::count(bytes, bytes + index, '\n'));
    t_atom_long end = index;
    // The excerpt begins at the failing byte, not at the start of its line, and stops at the
    // line's end, a zero byte or 255 bytes. It is empty when the error is at the end of the text.
    while (end < length && end - index < 255 && bytes[end] && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    const std::string excerpt(bytes + index, static_cast<size_t>(end - index));
    error("line (%d): %s", static_cast<int>(line), excerpt.c_str());
}

} // namespace

extern "C" {

void xmltree_document_xmlparse_element_start(t_xmltree_document *x, const char *name, const char **atts)
{
    t_xmltree_element *e = xmltree_document_createelement(x, gensym(name ? name : ""));
    if (!e)
        return;
    // The append must come before currentnode moves, or the element would be added under itself.
    zov::objects::xmlAppendNewChild(current(x), &e->node);
    x->currentnode = &e->node;
    ++x->depth;
    // Expat passes names and values alternately, ended by a null: {"id", "7", null} gives one
    // attribute.
    for (const char **pair = atts; pair && pair[0] && pair[1]; pair += 2) {
        t_xmltree_attribute *a = xmltree_document_createattribute(x, gensym(pair[0]));
        if (!a)
            continue;
        xmltree_node_setnodevalasstring(&a->node, pair[1]);
        a->specified = 1;
        xmltree_element_setattributenode(e, a);
    }
}

// Steps back to the parent, staying at the document's node if there is none. The name can be
// ignored because expat itself rejects mismatched tags.
void xmltree_document_xmlparse_element_end(t_xmltree_document *x, const char *)
{
    --x->depth;
    t_xmltree_node *n = current(x);
    x->currentnode = n->parentnode ? n->parentnode : &x->node;
}

void xmltree_document_xmlparse_characterdata(t_xmltree_document *x, const char *bytes, int length)
{
    if (!bytes || length <= 0)
        return;
    static t_symbol *const cdata = gensym("cdata");
    static t_symbol *const text = gensym("text");
    // Expat's run has a length but no terminating zero, and the node functions take a C string.
    const std::string run(bytes, static_cast<size_t>(length));
    t_xmltree_node *n = current(x);
    if (n->nodetype == cdata) {
        xmltree_charnode_appenddata(reinterpret_cast<t_xmltree_charnode *>(n), run.c_str());
        return;
    }
    // Expat may deliver one stretch of text in several calls, for instance around a line break, so
    // a run following a text node extends it. In "a<!--x-->b" the comment comes between, and "b"
    // starts a node of its own.
    if (n->lastchild && n->lastchild->nodetype == text) {
        xmltree_charnode_appenddata(reinterpret_cast<t_xmltree_charnode *>(n->lastchild), run.c_str());
        return;
    }
    if (t_xmltree_text *t = xmltree_document_createtextnode(x, run.c_str()))
        zov::objects::xmlAppendNewChild(n, &t->node);
}

void xmltree_document_xmlparse_comment(t_xmltree_document *x, const char *text)
{
    if (t_xmltree_comment *c = xmltree_document_createcomment(x, text))
        zov::objects::xmlAppendNewChild(current(x), &c->node);
}

// The section becomes the current node, which is how the character data handler knows to append to
// it until the end handler steps back out.
void xmltree_document_xmlparse_cdata_start(t_xmltree_document *x)
{
    t_xmltree_cdata *c = xmltree_document_createcdatasection(x, "");
    if (!c)
        return;
    zov::objects::xmlAppendNewChild(current(x), &c->node);
    x->currentnode = &c->node;
    ++x->depth;
}

void xmltree_document_xmlparse_cdata_end(t_xmltree_document *x)
{
    xmltree_document_xmlparse_element_end(x, nullptr);
}

void xmltree_document_xmlparse_default(t_xmltree_document *, const char *, int)
{
}

void xmltree_document_xmlparse_doctype_start(t_xmltree_document *, const char *, const char *, const char *, int)
{
}

void xmltree_document_xmlparse_doctype_end(t_xmltree_document *)
{
}

// Returns 0 on success, -1 when expat rejects the text and -4 when no parser can be made. Existing
// children are not removed here, and nodes built before an error stay in the tree.
t_atom_long xmltree_document_parse(t_xmltree_document *x, const char *bytes, t_atom_long length, const char *path)
{
    x->currentnode = &x->node;
    x->depth = 0;
    // With no encoding given, expat works it out from the byte order mark or the XML declaration.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        error("xmltree_document: could not allocate memory for parser");
        return -4;
    }
    XML_SetUserData(parser, x);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaximumAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
    XML_SetXmlDeclHandler(parser, &declaration);
    XML_SetElementHandler(parser, &elementStart, &elementEnd);
    // XML_SetDefaultHandlerExpand would install the same callback but leave entity expansion in
    // content switched on.
    XML_SetDefaultHandler(parser, &defaultHandler);
    XML_SetCharacterDataHandler(parser, &characterData);
    XML_SetCommentHandler(parser, &comment);
    XML_SetDoctypeDeclHandler(parser, &doctypeStart, &doctypeEnd);
    XML_SetCdataSectionHandler(parser, &cdataStart, &cdataEnd);
    XML_SetProcessingInstructionHandler(parser, &processingInstruction);
    t_atom_long result = 0;
    // Null bytes or a negative length are parsed as an empty text, which expat reports as an
    // error, so the result is -1.
    if (parseAll(parser, bytes ? bytes : "", bytes ? std::max<t_atom_long>(length, 0) : 0) != XML_STATUS_OK) {
        postParseError(parser, bytes ? bytes : "", bytes ? std::max<t_atom_long>(length, 0) : 0, path);
        result = -1;
    }
    XML_ParserFree(parser);
    x->currentnode = nullptr;
    x->depth = 0;
    return result;
}

// The null path makes a parse error speak of a buffer instead of a file.
t_atom_long xmltree_document_read_frombuffer(t_xmltree_document *x, const char *bytes, t_atom_long length)
{
    if (!x)
        return -1;
    return xmltree_document_parse(x, bytes, length, nullptr);
}

t_atom_long xmltree_document_read(t_xmltree_document *x, t_symbol *, long argc, t_atom *argv)
{
    char name[MAX_PATH_CHARS];
    std::strcpy(name, "<none>");
    short path = 0;
    uint32_t type = 0;
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym) {
        std::strncpy(name, argv[0].a_w.w_sym->s_name, sizeof name - 1);
        // strncpy writes no terminator when the name fills the buffer.
        name[sizeof name - 1] = 0;
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
            return -1;
    } else if (open_dialog(name, &path, &type, nullptr, 0) != 0) {
        return -1;
    }
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0)
        return -1;
    x->filename = gensym(name);
    x->path = path;
    const auto real = zov::files::entryPath(path, name);
    const std::string full = real ? *real : std::string(name);
    // Done only after the file has opened, so a cancelled dialog or a file not found leaves the
    // old tree in place. A failure from here on does not bring it back.
    xmltree_node_removeallchildren(&x->node);
    t_handle h = sysmem_newhandle(1);
    if (!h) {
        error("xmltree_document: could not allocate buffer for reading file");
        sysfile_close(fh);
        return -1;
    }
    t_atom_long result = -1;
    if (sysfile_readtextfile(fh, h, 0, 0x108) == 0) {
        // The extra byte holds a terminator and is not counted in the length parsed: 10 bytes of
        // text make an 11-byte handle and a length of 10.
        const t_ptr_uint size = sysmem_handlesize(h);
        if (sysmem_resizehandle(h, size + 1) == 0) {
            (*h)[size] = 0;
            result = xmltree_document_parse(x, *h, static_cast<t_atom_long>(size), full.c_str());
        }
    }
    sysmem_freehandle(h);
    sysfile_close(fh);
    return result;
}

} // extern "C"
