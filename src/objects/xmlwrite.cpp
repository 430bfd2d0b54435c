/* Writing XML trees back to text, printing their outline, and gathering the text of text
   nodes. What is written always reads back: "]]>" inside CDATA is split over two sections, a
   comment's "--" becomes "- -" (and a final "-" gets a space), and a character the document's
   encoding lacks becomes a character reference in text and attribute values; anywhere else
   (names, comments, CDATA) the write stops with a console line. A file is written through a
   temporary beside it and renamed at the end, so a failed write keeps the old file.

   Trees are walked with an explicit stack: a parsed document may nest deeper than the C
   stack could follow. */
#include "objects/xmltree.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "files/fileentry.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "kernel/memory.h"

namespace {

// The letters T, E, X and T packed into one 32-bit number, the first in the top byte. The save
// dialog and the file replacement are both given the file's type in this form.
constexpr uint32_t kTextType = 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T';

// Text for Utf8 and Utf16 is gathered as UTF-8 while the tree is walked, and finish turns the
// whole of it into UTF-16 at the end. Latin1 and Ascii are converted piece by piece in emit.
enum class Encoding { Utf8, Utf16, Latin1, Ascii };

/* Indentation stops growing at this depth: a document nested a million deep would otherwise
   write (or print) half a million million tabs. White space between tags means nothing to
   the tree, so the text reads back the same. */
constexpr long kMaxIndent = 256;

// A negative depth gives 0 and a depth past 256 gives 256. xmltree_node_write passes on its
// caller's depth unchecked, and a negative number cast straight to size_t would ask for a huge
// indent.
size_t indentWidth(long depth)
{
    return static_cast<size_t>(std::clamp(depth, 0L, kMaxIndent));
}

// Symbols are interned, so the names are compared as pointers. A node outside any document is
// written as UTF-8, and so is one whose document names an encoding other than the three tested
// here.
Encoding encodingOf(t_xmltree_node *x)
{
    t_xmltree_node *owner = x->nodetype == gensym("document") ? x : x->ownerdocument;
    // The cast below holds only for a document node, so the owner's type is tested before its
    // encoding is read.
    if (!owner || owner->nodetype != gensym("document"))
        return Encoding::Utf8;
    t_symbol *e = reinterpret_cast<t_xmltree_document *>(owner)->encoding;
    if (e == gensym("utf-16"))
        return Encoding::Utf16;
    if (e == gensym("iso-8859-1"))
        return Encoding::Latin1;
    if (e == gensym("us-ascii"))
        return Encoding::Ascii;
    return Encoding::Utf8;
}

/* The next code point of UTF-8 text at i, or -1 for a byte that starts no valid sequence. */
long nextCodePoint(const std::string &text, size_t &i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The top bits of the first byte tell how many bytes follow: 110 means one, 1110 two, 11110
    // three. Any other byte from 0x80 up, or a sequence cut off by the end of the text, answers -1
    // and is stepped over alone, so a caller's loop still moves forward.
    const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
        ++i;
        return -1;
    }
    // The mask keeps the bits of the first byte that belong to the character: five, four or three
    // of them for one, two or three further bytes. For the bytes C3 A9, C3 leaves 3, and 3 << 6 |
    // 0x29 is 233.
    long cp = c & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + static_cast<size_t>(k)) & 0xc0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3f);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

/* Text in UTF-8 into the output's encoding; escapable pieces (text and attribute values) get
   character references for what the encoding lacks. False when the piece cannot be written. */
bool emit(std::string &out, const std::string &piece, Encoding encoding, bool escapable)
{
    // Text bound for UTF-16 must stay UTF-8 until finish converts it, so both cases take the piece
    // unchanged.
    if (encoding == Encoding::Utf8 || encoding == Encoding::Utf16) {
        out += piece;
        return true;
    }
    // A code point under the limit is one byte of the same value in these encodings. Code point
    // 233 becomes the byte E9 in Latin-1; in ASCII it is past 0x80, so it becomes "&#233;" in an
    // escapable piece and fails in any other.
    const long limit = encoding == Encoding::Latin1 ? 0x100 : 0x80;
    for (size_t i = 0; i < piece.size();) {
        const long cp = nextCodePoint(piece, i);
        if (cp < 0)
            return false;
        if (cp < limit) {
            out += static_cast<char>(cp);
        } else if (escapable) {
            out += "&#" + std::to_string(cp) + ";";
        } else {
            return false;
        }
    }
    return true;
}

// Working byte by byte is enough for UTF-8, because the bytes of a longer character are all 0x80
// or above and cannot be mistaken for these four. An apostrophe can stay, since attribute values
// are written between double quotes.
std::string escaped(const char *text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += text[i]; break;
        }
    }
    return out;
}

// These are the four characters XML counts as white space, tested without the locale that
// std::isspace depends on.
bool isBreakSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text handed back has to be freed here. Copying it into a string first lets callers return
// early without a leak, and a null text counts as an empty value.
std::string attributeValue(t_xmltree_node *a)
{
    char *text = nullptr;
    long size = 0;
    xmltree_node_getnodevalasstring(a, &size, &text);
    std::string value = text ? text : "";
    if (text)
        sysmem_freeptr(text);
    return value;
}

/* The node types the writer tells apart, interned once: a document of 20,000 nodes asks
   after each node's type several times. */
struct NodeTypes {
    t_symbol *text = gensym("text");
    t_symbol *cdata = gensym("cdata");
    t_symbol *comment = gensym("comment");
};

// The static is made at the first call and not at program load, so gensym first runs when
// something is written.
const NodeTypes &nodeTypes()
{
    static const NodeTypes types;
    return types;
}

// Appends a node and its subtree to a string it borrows, which must outlive the Writer. Names and
// data from the tree go through plain or text so that the encoding applies to them; the fixed
// markup is ASCII and is appended directly. Once a method answers false the string holds a partial
// text, and the callers give up the whole write.
class Writer {
public:
    Writer(std::string &out, Encoding encoding) : out_(out), encoding_(encoding) {}

    bool node(t_xmltree_node *root, long depth)
    {
        struct Step {
            t_xmltree_node *node;
            long depth;
            bool closing;
        };
        // The top of the stack is the next thing to do. After a node with children b and c is
        // opened, the stack holds from the bottom its closing step, c and b, so b and all below it
        // are written first, then c, then the closing tag.
        std::vector<Step> work{{root, depth, false}};
        std::vector<t_xmltree_node *> children;
        while (!work.empty()) {
            // The step is copied because it leaves the stack on the next line and later pushes may
            // move the storage.
            const Step step = work.back();
            work.pop_back();
            if (step.closing) {
                if (!closeTag(step.node, step.depth))
                    return false;
                continue;
            }
            if (!open(step.node, step.depth))
                return false;
            if (!hasChildren(step.node))
                continue;
            work.push_back({step.node, step.depth, true});
            children.clear();
            // The children are collected in list order and then pushed from last to first, which
            // makes the first child the next one popped. List elements that hold nothing are
            // passed over.
            for (t_llelem *e = step.node->childnodes->head; e; e = e->next)
                if (e->thing)
                    children.push_back(static_cast<t_xmltree_node *>(e->thing));
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                work.push_back({*it, step.depth + 1, false});
        }
        return true;
    }

private:
    // Both open and node ask this and must get the same answer: true makes open end the tag with
    // ">" and makes node queue the closing tag. Text, CDATA and comment nodes answer false even if
    // they have a child list, since they write no tag that could be closed.
    static bool hasChildren(t_xmltree_node *x)
    {
        const t_symbol *type = x->nodetype;
        const NodeTypes &types = nodeTypes();
        if (type == types.text || type == types.cdata || type == types.comment)
            return false;
        return x->childnodes && linklist_getsize(x->childnodes) > 0;
    }

    bool plain(const std::string &piece) { return emit(out_, piece, encoding_, false); }
    bool text(const std::string &piece) { return emit(out_, piece, encoding_, true); }
    void indent(long depth) { out_.append(indentWidth(depth), '\t'); }

    bool open(t_xmltree_node *x, long depth)
    {
        // The cast is made for every node, but c is read only in the three branches for character
        // nodes. Their node is the first member, so both pointers hold the same address.
        auto *c = reinterpret_cast<t_xmltree_charnode *>(x);
        const NodeTypes &types = nodeTypes();
        if (x->nodetype == types.text)
            return textNode(c->data ? c->data : "", depth);
        // CDATA is taken by its byte length, while text and comments are read up to their
        // terminating NUL. Null data writes an empty section.
        if (x->nodetype == types.cdata)
            return cdata(std::string(c->data ? c->data : "", static_cast<size_t>(c->data ? c->length : 0)), depth);
        if (x->nodetype == types.comment)
            return commentNode(c->data ? c->data : "", depth);
        indent(depth);
        out_ += '<';
        if (!plain(x->nodename->s_name))
            return false;
        for (t_llelem *e = x->attributes ? x->attributes->head : nullptr; e; e = e->next) {
            auto *a = static_cast<t_xmltree_node *>(e->thing);
            if (!a)
                continue;
            out_ += ' ';
            if (!plain(a->nodename->s_name))
                return false;
            out_ += "=\"";
            const std::string value = attributeValue(a);
            // Escaping has to come before the encoding step. The other way round, a reference such
            // as "&#233;" made by emit would have its own "&" escaped and would read back as plain
            // characters.
            if (!text(escaped(value.data(), value.size())))
                return false;
            out_ += '"';
        }
        out_ += hasChildren(x) ? ">\n" : " />\n";
        return true;
    }

    bool closeTag(t_xmltree_node *x, long depth)
    {
        indent(depth);
        out_ += "</";
        if (!plain(x->nodename->s_name))
            return false;
        out_ += ">\n";
        return true;
    }

    // Each line of the data becomes an output line at the current depth; blank lines are dropped
    // and the white space at both ends gives way to the new indentation. The data "  one \n\n
    // two" at depth 1 gives a tab and "one", then a tab and "two", each ended by a newline. Data
    // made up of spaces, tabs and line ends writes nothing.
    bool textNode(const char *data, long depth)
    {
        const char *p = data;
        while (*p && isBreakSpace(*p))
            ++p;
        while (*p) {
            const char *end = p;
            while (*end && *end != '\n' && *end != '\r')
                ++end;
            const char *last = end;
            while (last > p && std::isspace(static_cast<unsigned char>(last[-1])))
                --last;
            indent(depth);
            if (!text(escaped(p, static_cast<size_t>(last - p))))
                return false;
            out_ += '\n';
            p = end;
            while (*p && isBreakSpace(*p))
                ++p;
        }
        return true;
    }

    // The cut falls between "]]" and ">", so neither section holds the full terminator. The data
    // "a]]>b" gives "a]]" in the first section and ">b" in the second, and a reader that joins
    // them has the data again. The search resumes at the ">", which belongs to the next section.
    bool cdata(const std::string &data, long depth)
    {
        std::string body;
        size_t from = 0;
        for (size_t at = data.find("]]>"); at != std::string::npos; at = data.find("]]>", from)) {
            body.append(data, from, at + 2 - from);
            body += "]]><![CDATA[";
            from = at + 2;
        }
        body.append(data, from, std::string::npos);
        indent(depth);
        out_ += "<![CDATA[";
        if (!plain(body))
            return false;
        out_ += "]]>\n";
        return true;
    }

    // Each hyphen is compared with the last character already put in body, so longer runs come
    // apart too: "a---b" becomes "a- - -b". The final space keeps a last hyphen from joining the
    // "-->" that follows.
    bool commentNode(const char *data, long depth)
    {
        std::string body;
        for (const char *p = data; *p; ++p) {
            if (*p == '-' && !body.empty() && body.back() == '-')
                body += ' ';
            body += *p;
        }
        if (!body.empty() && body.back() == '-')
            body += ' ';
        indent(depth);
        out_ += "<!--";
        if (!plain(body))
            return false;
        out_ += "-->\n";
        return true;
    }

    std::string &out_;
    Encoding encoding_;
};

// One write may take fewer bytes than it was given, so the loop goes on from what is done and
// repeats a call that a signal interrupted. A result of zero counts as failure, as trying again
// might never end. An empty text succeeds without a call.
bool writeAllBytes(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

/* The whole text in UTF-16 (big-endian, after a byte-order mark) when the document asks for
   it; false for text that is not UTF-8. */
bool finish(std::string &out, Encoding encoding)
{
    if (encoding != Encoding::Utf16)
        return true;
    std::string wide = "\xfe\xff";
    // The largest growth is an ASCII character going from one byte to two, so twice the size plus
    // the two bytes of the mark is enough.
    wide.reserve(2 * out.size() + 2);
    const auto unit = [&wide](long u) {
        wide += static_cast<char>((u >> 8) & 0xff);
        wide += static_cast<char>(u & 0xff);
    };
    for (size_t i = 0; i < out.size();) {
        const long cp = nextCodePoint(out, i);
        // UTF-16 has no form for a number past 0x10ffff, and 0xd800 to 0xdfff are its own
        // surrogate units, so neither can stand as a character.
        if (cp < 0 || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000))
            return false;
        if (cp < 0x10000) {
            unit(cp);
        } else {
            // A character past 0xffff takes two units. For 0x1f600 the remainder is 0xf600: its
            // upper bits, 0x3d, give d83d and its lower ten bits, 0x200, give de00.
            unit(0xd800 + ((cp - 0x10000) >> 10));
            unit(0xdc00 + ((cp - 0x10000) & 0x3ff));
        }
    }
    // The swap comes after the last character is converted, so a failed conversion leaves out in
    // UTF-8 as it was.
    out.swap(wide);
    return true;
}

// This is the walk of Writer::node with one console line per step. Names and values are shown as
// the tree holds them, neither escaped nor converted, and a text node prints as a tag with its
// name, without its data.
void printNode(t_xmltree_node *root)
{
    struct Step {
        t_xmltree_node *node;
        long depth;
        bool closing;
    };
    std::vector<Step> work{{root, 0, false}};
    std::vector<t_xmltree_node *> children;
    while (!work.empty()) {
        const Step step = work.back();
        work.pop_back();
        const std::string indent(4 * indentWidth(step.depth), ' ');
        t_xmltree_node *x = step.node;
        if (step.closing) {
            post("%s</%s>", indent.c_str(), x->nodename->s_name);
            continue;
        }
        std::string line = indent + "<" + x->nodename->s_name;
        for (t_llelem *e = x->attributes ? x->attributes->head : nullptr; e; e = e->next) {
            auto *a = static_cast<t_xmltree_node *>(e->thing);
            if (!a)
                continue;
            std::string value = attributeValue(a);
            if (value.size() > 1023)
                value.resize(1023);
            line += std::string(" ") + a->nodename->s_name + "=\"" + value + "\"";
        }
        const bool children_ = x->childnodes && linklist_getsize(x->childnodes) > 0;
        line += children_ ? ">" : " />";
        post("%s", line.c_str());
        if (!children_)
            continue;
        work.push_back({x, step.depth, true});
        children.clear();
        for (t_llelem *e = x->childnodes->head; e; e = e->next)
            if (e->thing)
                children.push_back(static_cast<t_xmltree_node *>(e->thing));
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            work.push_back({*it, step.depth + 1, false});
    }
}

} // namespace

namespace zov::objects {

// The string should come in empty: text is appended to it, and finish then converts everything it
// holds, the declaration included. After false it holds an unfinished text.
bool xmlDocumentText(t_xmltree_document *x, std::string &out)
{
    const Encoding encoding = encodingOf(&x->node);
    if (x->header)
        out += std::string("<?xml version=\"1.0\" encoding=\"") + x->encoding->s_name +
               "\" standalone=\"yes\"?>\n\n";
    if (x->pi) {
        out += "<?";
        if (!emit(out, std::string(x->pitarget->s_name) + " " + x->pidata->s_name, encoding, false))
            return false;
        out += "?>\n";
    }
    Writer writer(out, encoding);
    // The document node writes no tag of its own, so its children start at depth 0.
    for (t_llelem *e = x->node.childnodes ? x->node.childnodes->head : nullptr; e; e = e->next)
        if (e->thing && !writer.node(static_cast<t_xmltree_node *>(e->thing), 0))
            return false;
    return finish(out, encoding);
}

} // namespace zov::objects

extern "C" {

// Null tells the caller to keep its own text: nothing needed replacing, there was no input, or
// memory ran out, and *length is unchanged. Otherwise the answer is a new NUL-terminated block
// that the caller frees, and *length becomes its size without the terminator. For "a<b" it goes
// from 3 to 6.
char *xmltree_convert_entities(const char *bytes, long *length)
{
    if (!bytes || !length || *length < 1)
        return nullptr;
    long added = 0;
    for (long i = 0; i < *length; ++i) {
        switch (bytes[i]) {
        case '"': added += 5; break;
        case '&': added += 4; break;
        case '<':
        case '>': added += 3; break;
        default: break;
        }
    }
    if (added == 0)
        return nullptr;
    const std::string out = escaped(bytes, static_cast<size_t>(*length));
    char *buffer = sysmem_newptrclear(out.size() + 1);
    if (!buffer)
        return nullptr;
    std::memcpy(buffer, out.data(), out.size());
    *length = static_cast<long>(out.size());
    return buffer;
}

// The fragment is built whole in memory before the file is touched, so a node that cannot be
// encoded writes nothing.
t_zov_err xmltree_node_write(t_xmltree_node *x, t_filehandle fh, long depth)
{
    if (!x || !fh)
        return -1;
    const Encoding encoding = encodingOf(x);
    std::string out;
    Writer writer(out, encoding);
    if (!writer.node(x, depth) || !finish(out, encoding))
        return -1;
    // The count goes in by pointer and is compared again after the call, so a write that reports
    // fewer bytes also answers -1.
    t_ptr_uint count = out.size();
    return sysfile_write(fh, &count, out.data()) == 0 && count == out.size() ? 0 : -1;
}

// Every path answers 0, so a failure shows only on the console, and a dialog that ends without a
// choice stops the write silently. A name given as a symbol is used with path 0; otherwise the
// dialog fills in both name and path.
t_atom_long xmltree_document_write(t_xmltree_document *x, t_symbol *, long argc, t_atom *argv)
{
    char name[MAX_FILENAME_CHARS * 4];
    std::strcpy(name, "untitled.xml");
    uint32_t type = kTextType;
    short path = 0;
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym) {
        std::strncpy(name, argv[0].a_w.w_sym->s_name, sizeof name - 1);
        // strncpy adds no terminator when the name fills the buffer.
        name[sizeof name - 1] = 0;
    } else {
        uint32_t types[1] = {kTextType};
        if (saveasdialog_extended(name, &path, &type, types, 1) != 0)
            return 0;
    }
    std::string text;
    // The text is complete before the replacement begins, so a character the encoding lacks stops
    // the write before any file work.
    if (!zov::objects::xmlDocumentText(x, text)) {
        error("xmltree_document_write: cannot write %s in %s", name, x->encoding->s_name);
        return 0;
    }
    zov::files::AtomicReplacement replacement;
    if (zov::files::beginFileReplacement(path, name, kTextType, replacement) != 0) {
        error("xmltree_document_write: could not open file %s", name);
        return 0;
    }
    // The commit is tried only after every byte is written. If either step fails, the replacement
    // is abandoned.
    if (!writeAllBytes(replacement.descriptor(), text) || replacement.commit() != 0) {
        replacement.abandon();
        error("xmltree_document_write: could not open file %s", name);
        return 0;
    }
    // The name and path are recorded after the commit, so a failed write leaves the document with
    // its earlier ones.
    x->filename = gensym(name);
    x->path = path;
    return 0;
}

void xmltree_document_print(t_xmltree_document *x)
{
    for (t_llelem *e = x->node.childnodes ? x->node.childnodes->head : nullptr; e; e = e->next)
        if (e->thing)
            printNode(static_cast<t_xmltree_node *>(e->thing));
}

// Meant to be called for node after node with one state, whose position carries on from call to
// call. With "foo" gathered and position 3, the data " a \n b" adds a space, "a", one space for
// the whole run between, and "b", giving "foo a b" and position 7. Nodes of other types, and text
// with nothing but white space, leave the state alone.
void xml_textslurp(t_xmltree_node *x, t_xml_textslurp_state *state)
{
    if (!x || !state || !state->buffer || x->nodetype != gensym("text"))
        return;
    auto *c = reinterpret_cast<t_xmltree_charnode *>(x);
    if (!c->data || c->length <= 0 || std::strstr(c->data, "TEXT_HERE"))
        return;
    const char *p = c->data;
    const char *end = c->data + c->length;
    while (p < end && *p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (p == end || !*p)
        return;
    const t_atom_long capacity = state->capacity > 0 ? state->capacity : 0;
    // The clamp keeps the final NUL at index capacity or below, which is why the buffer needs
    // capacity + 1 bytes. Text that does not fit is dropped.
    t_atom_long position = std::clamp<t_atom_long>(state->position, 0, capacity);
    bool afterSpace = false;
    if (position > 0 && position < capacity) {
        state->buffer[position++] = ' ';
        afterSpace = true;
    }
    for (; p < end && *p && position < capacity; ++p) {
        if (isBreakSpace(*p)) {
            if (!afterSpace)
                state->buffer[position++] = ' ';
            afterSpace = true;
            continue;
        }
        // Double quotes become apostrophes, so this call adds no double quote to the buffer.
        state->buffer[position++] = *p == '"' ? '\'' : *p;
        afterSpace = false;
    }
    state->buffer[position] = 0;
    state->position = position;
}

} // extern "C"
