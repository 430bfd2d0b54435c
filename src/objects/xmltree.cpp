/* The XML tree's node model: the six "nobox" classes, child and attribute lists, node values
   and character data. Child-list edits run in the kernel's global critical region. An edit
   that would make a cycle (a node under itself or a descendant, or a document under anything)
   is refused; a child that already hangs under a parent leaves that list first, so that no
   node sits in two lists and is freed twice. */
#include "objects/xmltree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/commonsymbols.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// Builds, edits and frees an in-memory XML tree whose node kinds share one leading struct, so that
// a document, element, attribute or text node can be handled as a t_xmltree_node. A node's
// childnodes list decides the order of its children; firstchild, lastchild and the sibling
// pointers mirror it and must be brought up to date after an edit. A value is held either as atoms
// or as text, as valuekind says, and is converted when it is read in the other form. Attributes
// hang in a separate list on their element and keep their content as an ordinary node value.
// xmltree_init must run before a node is made, because the constructors allocate from the class
// pointers it fills. Kinds and names are interned symbols, compared by pointer.
struct Symbols {
    t_symbol *empty, *nobox, *atomarray, *nodevalue, *specified, *document, *element, *attribute, *text,
        *comment, *cdata;
};

// The table is a function-local static, so the gensym calls run on first use and not during static
// initialisation. Since gensym gives one pointer per name, comparing a nodetype with an entry here
// needs no string comparison.
Symbols &syms()
{
    static Symbols s{gensym(""),        gensym("nobox"),   gensym("atomarray"), gensym("nodevalue"),
                     gensym("specified"), gensym("document"), gensym("element"), gensym("attribute"),
                     gensym("text"),      gensym("comment"), gensym("cdata")};
    return s;
}

// Filled by xmltree_init and read by the node constructors; null until then. g_document also
// serves as the sign that registration has been done.
t_class *g_document, *g_element, *g_attribute, *g_text, *g_comment, *g_cdata;

// Holds the region for the lifetime of a local variable, so the early returns of the edit
// functions release it too. Declare it before the first check whose answer must still be true when
// the edit is made.
struct CriticalRegion {
    CriticalRegion() { critical_enter(nullptr); }
    ~CriticalRegion() { critical_exit(nullptr); }
};

/* The nodes of a list in order, read through its chain (removed entries skipped). */
template <typename F>
void eachItem(t_linklist *list, F f)
{
    if (!list)
        return;
    // The next entry is read only after f returns, so f must not remove or free the entry it is
    // given. Callers that want to do so first collect the nodes in a vector, as freeChildren does.
    for (t_llelem *e = list->head; e; e = e->next)
        if (e->thing)
            f(static_cast<t_xmltree_node *>(e->thing));
}

// Rebuilds the parent's end pointers and the siblings' links from childnodes in one walk. It must
// run after an insertion, removal or sort that changed the list alone. The cost grows with the
// number of children, which is why appendChild updates the tail itself instead of calling this.
void relink(t_xmltree_node *parent)
{
    t_xmltree_node *previous = nullptr;
    // Cleared up front because the walk sets firstchild only when it meets a child; an empty or
    // absent list must leave both ends null.
    parent->firstchild = nullptr;
    parent->lastchild = nullptr;
    eachItem(parent->childnodes, [&](t_xmltree_node *child) {
        child->previoussibling = previous;
        // The forward link is null until the next child fills it in, so the last child ends the
        // chain and no link from an earlier order survives.
        child->nextsibling = nullptr;
        if (previous)
            previous->nextsibling = child;
        else
            parent->firstchild = child;
        previous = child;
    });
    parent->lastchild = previous;
}

// A document has no ownerdocument of its own, so it stands as the owner of what is put directly
// under it. Deeper parents pass on the owner they already carry.
t_xmltree_node *ownerOf(t_xmltree_node *parent)
{
    return parent->ownerdocument ? parent->ownerdocument : parent;
}

/* A child that may not go under parent: none, a document, the parent or one of its ancestors. */
bool refusedChild(t_xmltree_node *parent, t_xmltree_node *child)
{
    if (!child || child->nodetype == syms().document)
        return true;
    // The walk starts at parent itself, so one loop covers both a node put under itself and a node
    // put under its own descendant. With a above b above c, putting a under c visits c, b, a and
    // is refused. The loop ends because the tree holds no cycle, which is what this check
    // preserves.
    for (t_xmltree_node *up = parent; up; up = up->parentnode)
        if (up == child)
            return true;
    return false;
}

/* Takes a child out of the list it hangs in, without freeing it. */
void detach(t_xmltree_node *child)
{
    t_xmltree_node *old = child->parentnode;
    // linklist_chuckobject unhooks the entry but leaves the node alive, where
    // linklist_deleteobject would free it. The old siblings are relinked only if the list really
    // held the child; otherwise nothing there has changed.
    if (old && old->childnodes && linklist_chuckobject(old->childnodes, child) >= 0)
        relink(old);
    // Cleared even when there was no parent, so the caller gets a node without stale links. The
    // ownerdocument is kept, since a detached node still belongs to its document until adopt
    // assigns another.
    child->parentnode = nullptr;
    child->previoussibling = nullptr;
    child->nextsibling = nullptr;
}

// Must follow detach, which would wipe the parent set here. Only the child itself gets the new
// owner; the nodes below it are not visited.
void adopt(t_xmltree_node *parent, t_xmltree_node *child)
{
    child->parentnode = parent;
    child->ownerdocument = ownerOf(parent);
}

// Leaf nodes carry no list until the first insertion asks for one. The list then stays when its
// last child is detached, so a non-null childnodes does not mean that there are children.
bool ensureChildList(t_xmltree_node *x)
{
    if (!x->childnodes)
        x->childnodes = linklist_new();
    return x->childnodes != nullptr;
}

// Releases whichever form the value has and leaves the node with none, so it can be called
// repeatedly and before each new value is stored.
void clearValue(t_xmltree_node *x)
{
    if (x->nodevalue) {
        // A node owns the objects in its atom value: they are freed with it. Whoever passes an
        // object atom to the setter hands that object over and must not free it as well.
        for (t_atom_long i = 0; i < x->nodevaluecount; ++i)
            if (x->nodevalue[i].a_type == ATOM_OBJECT && x->nodevalue[i].a_w.w_obj)
                object_free(x->nodevalue[i].a_w.w_obj);
        sysmem_freeptr(x->nodevalue);
    }
    if (x->nodevaluetext)
        sysmem_freeptr(x->nodevaluetext);
    x->nodevalue = nullptr;
    x->nodevaluecount = 0;
    x->nodevaluetext = nullptr;
    x->valuekind = XMLTREE_VALUE_NONE;
}

// Returns a terminated copy that its receiver frees with sysmem_freeptr, or null when memory runs
// out. A zero length still gives a one-byte empty string, so null means failure and not empty
// text.
char *copyText(const char *text, size_t length)
{
    char *copy = sysmem_newptr(length + 1);
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

/* Frees the children of x and everything under them without recursing: every node's child
   list is emptied into a work stack before the node itself is freed. */
void freeChildren(t_xmltree_node *x)
{
    std::vector<t_xmltree_node *> work;
    auto take = [&work](t_xmltree_node *n) {
        if (!n->childnodes)
            return;
        eachItem(n->childnodes, [&](t_xmltree_node *child) { work.push_back(child); });
        // linklist_chuck disposes of the list without freeing the nodes, which the work stack now
        // holds. Freeing the list together with its contents would leave the stack with dangling
        // pointers.
        linklist_chuck(n->childnodes);
        n->childnodes = nullptr;
        n->firstchild = nullptr;
        n->lastchild = nullptr;
    };
    take(x);
    while (!work.empty()) {
        t_xmltree_node *n = work.back();
        work.pop_back();
        // The node's own children go onto the stack before it is freed. The free function calls
        // freeChildren again, but by then finds no child list, so a very deep tree does not use up
        // the call stack.
        take(n);
        object_free(n);
    }
}

// Allocates from the class and sets the shared fields; null means the allocation failed. The casts
// rely on the node struct being the first member of each node type, so a new type has to keep that
// layout.
template <typename T>
T *makeNode(t_class *c, t_symbol *type, bool character)
{
    T *x = static_cast<T *>(object_alloc(c));
    if (!x)
        return nullptr;
    t_xmltree_node *node = reinterpret_cast<t_xmltree_node *>(x);
    // This flag has to match the allocated size: the charnode initialiser also writes length, data
    // and capacity, which a plain node does not have. A character node set up without it would
    // reach its free function with an undefined data pointer.
    if (character)
        xmltree_charnode_new(reinterpret_cast<t_xmltree_charnode *>(node), type);
    else
        xmltree_node_new(node, type);
    return x;
}

/* Charnode data with room for growth: appends made while parsing stay linear. */
bool setData(t_xmltree_charnode *x, const char *head, size_t headLength, const char *middle, size_t middleLength,
             const char *tail, size_t tailLength)
{
    const size_t length = headLength + middleLength + tailLength;
    // The old text is released only after the three pieces have been copied, because insertdata
    // and deletedata pass pieces that point into x->data. If the allocation fails, the node keeps
    // its former text and length.
    char *data = sysmem_newptr(length + 1);
    if (!data)
        return false;
    if (headLength)
        std::memcpy(data, head, headLength);
    if (middleLength)
        std::memcpy(data + headLength, middle, middleLength);
    if (tailLength)
        std::memcpy(data + headLength + middleLength, tail, tailLength);
    data[length] = 0;
    if (x->data)
        sysmem_freeptr(x->data);
    x->data = data;
    x->length = static_cast<t_atom_long>(length);
    // Capacity counts the terminating zero, length does not. For "abc" they are 4 and 3; the
    // in-place test in xmltree_charnode_appenddata depends on this difference.
    x->capacity = static_cast<t_atom_long>(length + 1);
    return true;
}

/* Finds the named attribute node. */
t_xmltree_attribute *findAttribute(t_xmltree_element *x, t_symbol *name)
{
    t_xmltree_attribute *found = nullptr;
    // A null element becomes a null list, which eachItem skips, so callers need no check of their
    // own. The walk cannot stop early, so the test on found keeps the first match. A null name
    // matches nothing.
    eachItem(x ? x->node.attributes : nullptr, [&](t_xmltree_node *a) {
        if (!found && name && a->nodename == name)
            found = reinterpret_cast<t_xmltree_attribute *>(a);
    });
    return found;
}

// Collects matches in document order, the root included if its own name matches. The explicit
// stack keeps deep trees off the call stack. The result is null when nothing matches, because the
// list is created at the first match; the nodes in it still hang in the tree.
t_linklist *elementsByName(t_xmltree_node *root, t_symbol *name)
{
    if (!root || !name)
        return nullptr;
    t_linklist *list = nullptr;
    std::vector<t_xmltree_node *> work{root};
    std::vector<t_xmltree_node *> children;
    while (!work.empty()) {
        t_xmltree_node *n = work.back();
        work.pop_back();
        if (n->nodename == name) {
            if (!list)
                list = linklist_new();
            if (list)
                linklist_append(list, n);
        }
        children.clear();
        eachItem(n->childnodes, [&](t_xmltree_node *c) { children.push_back(c); });
        // Children are pushed in reverse so that the first one is popped first. For children b, c
        // the stack becomes c, b, and b with everything under it is visited before c.
        work.insert(work.end(), children.rbegin(), children.rend());
    }
    return list;
}

/* The value as atoms (the getter's rules), in a vector. */
std::vector<t_atom> valueAtoms(t_xmltree_node *x)
{
    std::vector<t_atom> atoms;
    if (!x)
        return atoms;
    // The pointers are checked as well as the kind, because a failed text copy leaves the kind set
    // with nothing behind it; such a value reads as empty. Atoms are copied shallowly, so objects
    // in the result still belong to the node. Text is parsed afresh at each read.
    if (x->valuekind == XMLTREE_VALUE_ATOMS && x->nodevalue)
        atoms.assign(x->nodevalue, x->nodevalue + x->nodevaluecount);
    else if (x->valuekind == XMLTREE_VALUE_TEXT && x->nodevaluetext)
        zov::textToAtoms(std::string_view(x->nodevaluetext), atoms);
    return atoms;
}

// Fills at most max values but returns the full number available, so a caller can see that its
// array was too short: five atoms with a max of 3 write three values and return 5. A null array
// returns 0, not the count.
template <typename T, typename Get>
long copyValues(const std::vector<t_atom> &atoms, long max, T *values, Get get)
{
    if (!values)
        return 0;
    const long n = std::min<long>(max, static_cast<long>(atoms.size()));
    for (long i = 0; i < n; ++i)
        values[i] = get(&atoms[static_cast<size_t>(i)]);
    return static_cast<long>(atoms.size());
}

template <typename T, typename Set>
std::vector<t_atom> atomsOf(long count, const T *values, Set set)
{
    // A negative count gives an empty vector and the loop is skipped. The setters then pass the
    // same count to xmltree_node_nodevalue, which treats it as a request to clear the value.
    std::vector<t_atom> atoms(static_cast<size_t>(std::max(count, 0L)));
    for (long i = 0; i < count; ++i)
        set(&atoms[static_cast<size_t>(i)], values[i]);
    return atoms;
}

void appendAtomText(std::string &out, const t_atom &a)
{
    // Large enough for the longest double in plain notation: a sign, 309 digits, the point and six
    // decimals come to 317 characters.
    char number[512];
    switch (a.a_type) {
    case ATOM_LONG:
        std::snprintf(number, sizeof number, "%lld ", static_cast<long long>(a.a_w.w_long));
        out += number;
        break;
    case ATOM_FLOAT: {
        std::snprintf(number, sizeof number, "%f", a.a_w.w_float);
        std::string text(number);
        // Trailing zeros go but the point stays, so a whole number still looks like a float: 1.5
        // prints as 1.500000 and becomes "1.5", while 2 becomes "2.". Text without a point, such
        // as "inf", is left as it is.
        if (text.find('.') != std::string::npos)
            while (!text.empty() && text.back() == '0')
                text.pop_back();
        out += text;
        out += ' ';
        break;
    }
    case ATOM_SYMBOL:
        out += a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
        out += ' ';
        break;
    case ATOM_OBJECT:
        // The magic number tells a live object from some other pointer before its class is asked
        // for its name; anything else is written as the word "pointer".
        if (a.a_w.w_obj && static_cast<t_object *>(a.a_w.w_obj)->o_magic == OBJECT_VALIDITY)
            out += object_classname(a.a_w.w_obj)->s_name;
        else
            out += "pointer";
        out += ' ';
        break;
    case ATOM_COMMA:
        // The preceding atom has already added its separating space, which is taken back so that
        // the comma sits against the word: "foo " becomes "foo, ". An empty string has nothing to
        // take back, and popping it would be undefined.
        if (!out.empty())
            out.pop_back();
        out += ", ";
        break;
    case ATOM_DOLLAR:
        std::snprintf(number, sizeof number, "$%lld ", static_cast<long long>(a.a_w.w_long));
        out += number;
        break;
    case ATOM_DOLLARSYM:
        out += '$';
        out += a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
        break;
    default:
        break;
    }
}

// Gives a class the attributes and methods common to all nodes and, if asked, those for character
// data. The field offsets are measured from the node struct and hold for each class because that
// struct comes first in its objects.
void addNodeInterface(t_class *c, bool character)
{
    const long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    t_symbol *object = gensym("object");
    // Unlike the fields below, the value goes through accessors, since it may be stored as atoms
    // or as text and setting it has to release the old one.
    class_addattr(c, attribute_new("nodevalue", gensym("atom"), 0, zov::asMethod(&xmltree_node_getnodevalue),
                                   zov::asMethod(&xmltree_node_nodevalue)));
    class_addattr(c, attr_offset_new("nodename", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_xmltree_node, nodename)));
    class_addattr(c, attr_offset_new("nodetype", gensym("symbol"), readOnly, nullptr, nullptr,
                                     offsetof(t_xmltree_node, nodetype)));
    struct Link {
        const char *name;
        long offset;
    };
    const Link links[] = {
        {"parentnode", offsetof(t_xmltree_node, parentnode)},
        {"childnodes", offsetof(t_xmltree_node, childnodes)},
        {"firstchild", offsetof(t_xmltree_node, firstchild)},
        {"lastchild", offsetof(t_xmltree_node, lastchild)},
        {"previoussibling", offsetof(t_xmltree_node, previoussibling)},
        {"nextsibling", offsetof(t_xmltree_node, nextsibling)},
        {"attributes", offsetof(t_xmltree_node, attributes)},
        {"ownerdocument", offsetof(t_xmltree_node, ownerdocument)},
    };
    // The links are read-only: setting one by hand would break the lists they mirror.
    for (const Link &l : links)
        class_addattr(c, attr_offset_new(l.name, object, readOnly, nullptr, nullptr, l.offset));
    struct Method {
        const char *name;
        method fun;
    };
    const Method methods[] = {
        {"insertbefore", zov::asMethod(&xmltree_node_insertbefore)},
        {"replacechild", zov::asMethod(&xmltree_node_replacechild)},
        {"removechild", zov::asMethod(&xmltree_node_removechild)},
        {"appendchild", zov::asMethod(&xmltree_node_appendchild)},
        {"haschildnodes", zov::asMethod(&xmltree_node_haschildnodes)},
        {"clonenode", zov::asMethod(&xmltree_node_clonenode)},
        {"removeallchildren", zov::asMethod(&xmltree_node_removeallchildren)},
        {"setnodevalueasstring", zov::asMethod(&xmltree_node_setnodevalasstring)},
        {"getnodevalueasstring", zov::asMethod(&xmltree_node_getnodevalasstring)},
        {"setnodevalueasatoms", zov::asMethod(&xmltree_node_nodevalue)},
        {"getnodevalueasatoms", zov::asMethod(&xmltree_node_getnodevalue)},
        {"sortchildnodes", zov::asMethod(&xmltree_node_sortchildnodes)},
    };
    // These methods exchange raw node pointers and output addresses, so they are registered as
    // ATOM_NOTCALLABLE, while read and write on the document take an atom list.
    for (const Method &m : methods)
        class_addmethod(c, m.fun, m.name, ATOM_NOTCALLABLE, 0);
    // What follows refers to t_xmltree_charnode fields, which lie beyond the end of a document,
    // element or attribute node.
    if (!character)
        return;
    // The length mirrors the data: setting it alone would read outside the text.
    class_addattr(c, attr_offset_new("length", gensym("atom_long"), readOnly, nullptr, nullptr,
                                     offsetof(t_xmltree_charnode, length)));
    const Method charMethods[] = {
        {"substringdata", zov::asMethod(&xmltree_charnode_substringdata)},
        {"appenddata", zov::asMethod(&xmltree_charnode_appenddata)},
        {"insertdata", zov::asMethod(&xmltree_charnode_insertdata)},
        {"deletedata", zov::asMethod(&xmltree_charnode_deletedata)},
        {"replacedata", zov::asMethod(&xmltree_charnode_replacedata)},
    };
    for (const Method &m : charMethods)
        class_addmethod(c, m.fun, m.name, ATOM_NOTCALLABLE, 0);
}

t_class *makeClass(const char *name, method mnew, method mfree, long size)
{
    return class_new(name, mnew, mfree, size, nullptr, 0);
}

void addMethods(t_class *c, std::initializer_list<std::pair<const char *, method>> methods)
{
    for (const auto &m : methods)
        class_addmethod(c, m.second, m.first, ATOM_NOTCALLABLE, 0);
}

} // namespace

extern "C" {

t_zov_err xmltree_node_addinterface(t_class *c)
{
    addNodeInterface(c, false);
    return 0;
}

t_zov_err xmltree_charnode_addinterface(t_class *c)
{
    addNodeInterface(c, true);
    return 0;
}

// Registers the six classes in the nobox namespace, each completed with its attributes and methods
// before it is registered and stored in its global. A repeated call returns at once, because
// g_document is set after the first round.
void xmltree_init(void)
{
    if (g_document)
        return;
    syms();
    using zov::asMethod;
    t_class *c = makeClass("xmltree_document", asMethod(&xmltree_document_new), asMethod(&xmltree_document_free),
                           sizeof(t_xmltree_document));
    xmltree_node_addinterface(c);
    // Only the setter is custom, so that a call without atoms leaves the empty symbol in the
    // field; reading goes straight to the offset.
    class_addattr(c, attr_offset_new("filename", gensym("symbol"), 0, nullptr,
                                     asMethod(&xmltree_document_filename), offsetof(t_xmltree_document, filename)));
    class_addmethod(c, asMethod(&xmltree_document_read), "read", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&xmltree_document_write), "write", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&xmltree_document_print), "print", 0);
    addMethods(c, {{"createelement", asMethod(&xmltree_document_createelement)},
                   {"createtextnode", asMethod(&xmltree_document_createtextnode)},
                   {"createcomment", asMethod(&xmltree_document_createcomment)},
                   {"createcdatasection", asMethod(&xmltree_document_createcdatasection)},
                   {"createheader", asMethod(&xmltree_document_createheader)},
                   {"createprocessinginstruction", asMethod(&xmltree_document_createprocessinginstruction)},
                   {"createattribute", asMethod(&xmltree_document_createattribute)},
                   {"getelementsbytagname", asMethod(&xmltree_document_getelementsbytagname)},
                   {"readbuffer", asMethod(&xmltree_document_read_frombuffer)}});
    class_register(syms().nobox, c);
    g_document = c;

    c = makeClass("xmltree_element", asMethod(&xmltree_element_new), asMethod(&xmltree_element_free),
                  sizeof(t_xmltree_element));
    xmltree_node_addinterface(c);
    // An alias and not a second field: tagname shares its offset with nodename, so a change
    // through one name shows through the other. The attribute class does the same with name.
    class_addattr(c, attr_offset_new("tagname", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_xmltree_node, nodename)));
    addMethods(c, {{"getattribute", asMethod(&xmltree_element_getattribute)},
                   {"setattribute", asMethod(&xmltree_element_setattribute)},
                   {"removeattribute", asMethod(&xmltree_element_removeattribute)},
                   {"getattributenode", asMethod(&xmltree_element_getattributenode)},
                   {"setattributenode", asMethod(&xmltree_element_setattributenode)},
                   {"removeattributenode", asMethod(&xmltree_element_removeattributenode)},
                   {"getelementsbytagname", asMethod(&xmltree_element_getelementsbytagname)}});
    class_register(syms().nobox, c);
    g_element = c;

    c = makeClass("xmltree_attribute", asMethod(&xmltree_attribute_new), asMethod(&xmltree_attribute_free),
                  sizeof(t_xmltree_attribute));
    xmltree_node_addinterface(c);
    class_addattr(c, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_xmltree_node, nodename)));
    class_addattr(c, attr_offset_new("specified", gensym("atom_long"), 0, nullptr, nullptr,
                                     offsetof(t_xmltree_attribute, specified)));
    class_register(syms().nobox, c);
    g_attribute = c;

    // Text, comment and cdata nodes share one struct and differ in class and nodetype, so code
    // that needs to tell them apart has to look at those.
    c = makeClass("xmltree_text", asMethod(&xmltree_text_new), asMethod(&xmltree_text_free),
                  sizeof(t_xmltree_charnode));
    xmltree_charnode_addinterface(c);
    addMethods(c, {{"splittext", asMethod(&xmltree_text_splittext)}});
    class_register(syms().nobox, c);
    g_text = c;

    c = makeClass("xmltree_comment", asMethod(&xmltree_comment_new), asMethod(&xmltree_comment_free),
                  sizeof(t_xmltree_charnode));
    xmltree_charnode_addinterface(c);
    class_register(syms().nobox, c);
    g_comment = c;

    c = makeClass("xmltree_cdata", asMethod(&xmltree_cdata_new), asMethod(&xmltree_cdata_free),
                  sizeof(t_xmltree_charnode));
    xmltree_charnode_addinterface(c);
    addMethods(c, {{"splittext", asMethod(&xmltree_cdata_splittext)}});
    class_register(syms().nobox, c);
    g_cdata = c;
}

/* Creation and release. */

t_zov_err xmltree_node_new(t_xmltree_node *x, t_symbol *type)
{
    // Names and types start as the empty symbol and not as null, so code can compare them or read
    // their text without a null check.
    x->nodename = syms().empty;
    x->nodevalue = nullptr;
    x->nodevaluecount = 0;
    x->nodevaluetext = nullptr;
    x->nodetype = type ? type : syms().empty;
    x->parentnode = nullptr;
    x->childnodes = nullptr;
    x->firstchild = nullptr;
    x->lastchild = nullptr;
    x->previoussibling = nullptr;
    x->nextsibling = nullptr;
    x->attributes = nullptr;
    x->ownerdocument = nullptr;
    x->valuekind = XMLTREE_VALUE_NONE;
    return 0;
}

// Extends xmltree_node_new with empty character data. Data stays null until text is set, so code
// that reads it must allow for null with a length of 0.
t_zov_err xmltree_charnode_new(t_xmltree_charnode *x, t_symbol *type)
{
    xmltree_node_new(&x->node, type);
    x->length = 0;
    x->data = nullptr;
    x->capacity = 0;
    // Has to come after the base initialiser, which sets nodetype and blanks nodename. A text node
    // is therefore named "text", and a search by that name finds it.
    x->node.nodename = x->node.nodetype;
    return 0;
}

t_zov_err xmltree_node_free(t_xmltree_node *x)
{
    // The subtree goes first, while the child list is still reachable. The function does not
    // unhook x from its own parent, so a node still in a list must be removed through that list,
    // or the list would keep a dangling pointer.
    freeChildren(x);
    if (x->attributes) {
        // Attribute nodes normally hold no children; a code-built one that does is freed
        // through this same function, one level at a time.
        object_free(x->attributes);
        x->attributes = nullptr;
    }
    clearValue(x);
    x->nodename = syms().empty;
    x->nodetype = syms().empty;
    x->parentnode = nullptr;
    x->firstchild = nullptr;
    x->lastchild = nullptr;
    x->previoussibling = nullptr;
    x->nextsibling = nullptr;
    x->ownerdocument = nullptr;
    return 0;
}

// Releases the text and then hands over to the node's own release, which takes care of value,
// attributes and children. The fields are reset so that a second look finds an empty node and not
// a freed pointer.
t_zov_err xmltree_charnode_free(t_xmltree_charnode *x)
{
    if (x->data)
        sysmem_freeptr(x->data);
    x->data = nullptr;
    x->length = 0;
    x->capacity = 0;
    return xmltree_node_free(&x->node);
}

t_xmltree_document *xmltree_document_new(void)
{
    auto *x = makeNode<t_xmltree_document>(g_document, syms().document, false);
    if (!x)
        return nullptr;
    // A new document has no file name, no header and no processing instruction; utf-8 is recorded
    // as the encoding until xmltree_document_createheader picks another.
    x->filename = syms().empty;
    x->path = 0;
    x->currentnode = nullptr;
    x->depth = 0;
    x->header = 0;
    x->encoding = gensym("utf-8");
    x->pi = 0;
    x->pitarget = syms().empty;
    x->pidata = syms().empty;
    x->converter = nullptr;
    return x;
}

t_xmltree_element *xmltree_element_new(void)
{
    return makeNode<t_xmltree_element>(g_element, syms().element, false);
}

t_xmltree_attribute *xmltree_attribute_new(void)
{
    auto *x = makeNode<t_xmltree_attribute>(g_attribute, syms().attribute, false);
    if (x) {
        x->specified = 0;
        x->ownerelement = nullptr;
    }
    return x;
}

t_xmltree_text *xmltree_text_new(void)
{
    return makeNode<t_xmltree_charnode>(g_text, syms().text, true);
}

t_xmltree_comment *xmltree_comment_new(void)
{
    return makeNode<t_xmltree_charnode>(g_comment, syms().comment, true);
}

t_xmltree_cdata *xmltree_cdata_new(void)
{
    return makeNode<t_xmltree_charnode>(g_cdata, syms().cdata, true);
}

t_zov_err xmltree_document_free(t_xmltree_document *x)
{
    // The converter belongs to the document alone and is released before the tree, which does not
    // use it while being freed.
    if (x->converter)
        charset_converter_free(x->converter);
    x->converter = nullptr;
    return xmltree_node_free(&x->node);
}

t_zov_err xmltree_element_free(t_xmltree_element *x)
{
    return xmltree_node_free(&x->node);
}

t_zov_err xmltree_attribute_free(t_xmltree_attribute *x)
{
    return xmltree_node_free(&x->node);
}

t_zov_err xmltree_text_free(t_xmltree_text *x)
{
    return xmltree_charnode_free(x);
}

t_zov_err xmltree_comment_free(t_xmltree_comment *x)
{
    return xmltree_charnode_free(x);
}

t_zov_err xmltree_cdata_free(t_xmltree_cdata *x)
{
    return xmltree_charnode_free(x);
}

/* Document. */

t_xmltree_element *xmltree_document_createelement(t_xmltree_document *x, t_symbol *tagname)
{
    t_xmltree_element *e = xmltree_element_new();
    if (!e)
        return nullptr;
    e->node.nodename = tagname ? tagname : syms().empty;
    // The new element knows its document but hangs nowhere yet. Until it is put under a parent,
    // freeing the document does not free it, and the caller remains responsible for it.
    e->node.ownerdocument = x ? &x->node : nullptr;
    return e;
}

// Accepts the result of a constructor directly, so a failed allocation passes through as null and
// each create function stays a single call. Null text is stored as an empty string.
static t_xmltree_charnode *createCharNode(t_xmltree_document *x, t_xmltree_charnode *n, const char *text)
{
    if (!n)
        return nullptr;
    n->node.ownerdocument = x ? &x->node : nullptr;
    const char *t = text ? text : "";
    setData(n, t, std::strlen(t), nullptr, 0, nullptr, 0);
    return n;
}

t_xmltree_text *xmltree_document_createtextnode(t_xmltree_document *x, const char *text)
{
    return createCharNode(x, xmltree_text_new(), text);
}

t_xmltree_comment *xmltree_document_createcomment(t_xmltree_document *x, const char *text)
{
    return createCharNode(x, xmltree_comment_new(), text);
}

t_xmltree_cdata *xmltree_document_createcdatasection(t_xmltree_document *x, const char *text)
{
    return createCharNode(x, xmltree_cdata_new(), text);
}

t_xmltree_attribute *xmltree_document_createattribute(t_xmltree_document *x, t_symbol *name)
{
    t_xmltree_attribute *a = xmltree_attribute_new();
    if (!a)
        return nullptr;
    a->node.nodename = name ? name : syms().empty;
    a->node.ownerdocument = x ? &x->node : nullptr;
    return a;
}

// Accepts only these four spellings, compared as symbols and hence case-sensitive: "UTF-8" does
// not match. Any other encoding switches the header off and falls back to utf-8, still returning
// 0, so the caller has to look at the header field to learn the outcome.
t_zov_err xmltree_document_createheader(t_xmltree_document *x, t_symbol *encoding)
{
    static const char *const accepted[] = {"utf-8", "utf-16", "iso-8859-1", "us-ascii"};
    for (const char *name : accepted) {
        if (encoding == gensym(name)) {
            x->header = 1;
            x->encoding = encoding;
            return 0;
        }
    }
    x->header = 0;
    x->encoding = gensym("utf-8");
    return 0;
}

// There is one slot for a processing instruction, so a second call replaces the first. Missing
// parts become the empty symbol.
t_zov_err xmltree_document_createprocessinginstruction(t_xmltree_document *x, t_symbol *target, t_symbol *data)
{
    x->pi = 1;
    x->pitarget = target ? target : syms().empty;
    x->pidata = data ? data : syms().empty;
    return 0;
}

t_linklist *xmltree_document_getelementsbytagname(t_xmltree_document *x, t_symbol *name)
{
    return elementsByName(x ? &x->node : nullptr, name);
}

t_zov_err xmltree_document_filename(t_xmltree_document *x, void *, long argc, t_atom *argv)
{
    x->filename = argc > 0 && argv ? atom_getsym(argv) : syms().empty;
    return 0;
}

/* Node. */

static t_atom_long appendChild(t_xmltree_node *x, t_xmltree_node *child)
{
    // The list is secured before the child leaves its old place, so running out of memory changes
    // nothing in the tree.
    if (!ensureChildList(x))
        return -1;
    // Must come before lastchild is read, since the child may already hang under x. With children
    // a, b, appending b first makes a the last child, and b is then linked behind it; otherwise b
    // would become its own sibling.
    detach(child);
    child->previoussibling = x->lastchild;
    if (x->lastchild)
        x->lastchild->nextsibling = child;
    linklist_append(x->childnodes, child);
    adopt(x, child);
    if (!x->firstchild)
        x->firstchild = child;
    x->lastchild = child;
    return 0;
}

// The cycle check and the insertion run inside one region, so no other edit made under it can
// alter the ancestors between the two. Returns 0 on success and -1 if x is null, the child is
// refused or no list could be made.
t_atom_long xmltree_node_appendchild(t_xmltree_node *x, t_xmltree_node *child)
{
    if (!x)
        return -1;
    CriticalRegion region;
    if (refusedChild(x, child))
        return -1;
    return appendChild(x, child);
}

t_atom_long xmltree_node_insertbefore(t_xmltree_node *x, t_xmltree_node *child, t_xmltree_node *reference)
{
    if (!x)
        return -1;
    CriticalRegion region;
    if (refusedChild(x, child) || !ensureChildList(x))
        return -1;
    // The child leaves its old place before the reference is looked up, because that can shift
    // positions in the same list. Moving a before c in a, b, c first gives b, c, where c is at 1,
    // and inserting there gives b, a, c.
    detach(child);
    t_atom_long index = reference ? linklist_objptr2index(x->childnodes, reference) : -1;
    // Without a reference, or with one that is not a child of x, the new child goes to the front.
    // The DOM's insertBefore, by contrast, appends when the reference is null.
    if (index < 0)
        index = 0;
    linklist_insertindex(x->childnodes, child, index);
    adopt(x, child);
    relink(x);
    return 0;
}

// The new child takes the old one's position and the old one is freed, so the caller must not use
// it afterwards. If oldchild is not in the list the call returns 0 without touching newchild.
t_atom_long xmltree_node_replacechild(t_xmltree_node *x, t_xmltree_node *newchild, t_xmltree_node *oldchild)
{
    if (!x || !x->childnodes || !oldchild)
        return -1;
    CriticalRegion region;
    if (newchild == oldchild)
        return 0;
    const t_atom_long index = linklist_objptr2index(x->childnodes, oldchild);
    if (index < 0)
        return 0;
    if (refusedChild(x, newchild))
        return -1;
    detach(newchild);
    // Looked up again because detaching newchild may have shortened this same list. Replacing c by
    // a in a, b, c finds c at 2 first and at 1 once a has left; inserting at 1 gives b, a, c, and
    // deleting c leaves b, a.
    const t_atom_long at = linklist_objptr2index(x->childnodes, oldchild);
    linklist_insertindex(x->childnodes, newchild, at);
    adopt(x, newchild);
    linklist_deleteobject(x->childnodes, oldchild);
    // Runs after both the insertion and the deletion, so that no sibling link still leads to the
    // freed child.
    relink(x);
    return 0;
}

t_atom_long xmltree_node_removechild(t_xmltree_node *x, t_xmltree_node *child)
{
    if (!x || !x->childnodes || !child)
        return -1;
    CriticalRegion region;
    // Deleting by object also frees the child with its subtree; to keep a node, move it to another
    // parent instead. A node that is not in this list is left alone, and the result is 0 either
    // way.
    if (linklist_deleteobject(x->childnodes, child) >= 0)
        relink(x);
    return 0;
}

t_atom_long xmltree_node_haschildnodes(t_xmltree_node *x)
{
    // The size is checked as well as the pointer, because a list stays allocated after its last
    // child has gone.
    return x && x->childnodes && linklist_getsize(x->childnodes) > 0 ? 1 : 0;
}

t_atom_long xmltree_node_removeallchildren(t_xmltree_node *x)
{
    if (x)
        freeChildren(x);
    return 0;
}

t_xmltree_node *xmltree_node_clonenode(t_xmltree_node *, long)
{
    return nullptr;
}

t_atom_long xmltree_node_sortchildnodes(t_xmltree_node *x, t_llcmpfn cmpfn)
{
    if (!x || !x->childnodes)
        return -1;
    linklist_sort(x->childnodes, cmpfn);
    // Sorting reorders the list entries only; the nodes' own links still follow the former order
    // until they are rebuilt.
    relink(x);
    return 0;
}

/* Node value. */

t_zov_err xmltree_node_nodevalue(t_xmltree_node *x, void *, long argc, t_atom *argv)
{
    if (!x)
        return -1;
    // The old value is dropped even if nothing replaces it, so a call with no atoms is the way to
    // clear a value.
    clearValue(x);
    if (argc <= 0 || !argv)
        return 0;
    x->nodevalue = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(argc) * sizeof(t_atom)));
    if (!x->nodevalue)
        return -1;
    // The atoms are copied as they are, with object pointers unchanged; from here on clearValue
    // frees those objects.
    std::memcpy(x->nodevalue, argv, static_cast<size_t>(argc) * sizeof(t_atom));
    x->nodevaluecount = argc;
    x->valuekind = XMLTREE_VALUE_ATOMS;
    return 0;
}

// Works in two modes. With a positive *argc and a non-null *argv it fills the caller's array and
// sets *argc to the number written; otherwise it allocates an array that the caller frees. A node
// without a value returns 0 and leaves both untouched, so callers should initialise them first.
t_zov_err xmltree_node_getnodevalue(t_xmltree_node *x, void *, long *argc, t_atom **argv)
{
    if (!x || !argc || !argv || x->valuekind == XMLTREE_VALUE_NONE)
        return 0;
    std::vector<t_atom> atoms = valueAtoms(x);
    const long available = static_cast<long>(atoms.size());
    if (*argc > 0 && *argv) {
        const long n = std::min(*argc, available);
        std::copy(atoms.begin(), atoms.begin() + n, *argv);
        *argc = n;
        return 0;
    }
    *argv = nullptr;
    *argc = available;
    if (available > 0) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(available) * sizeof(t_atom)));
        if (!*argv) {
            *argc = 0;
            return -1;
        }
        std::copy(atoms.begin(), atoms.end(), *argv);
    }
    return 0;
}

t_zov_err xmltree_node_setnodevalasstring(t_xmltree_node *x, const char *text)
{
    // The text is stored as given and parsed only when atoms are asked for, so reading it back as
    // a string returns the original spacing. Null text counts as an empty string, which is still a
    // value of the text kind and not the absence of one.
    if (!x)
        return -1;
    clearValue(x);
    const char *t = text ? text : "";
    x->nodevaluetext = copyText(t, std::strlen(t));
    x->valuekind = XMLTREE_VALUE_TEXT;
    return 0;
}

// Joins the atoms with single spaces and drops the last separator, so the long 1 and the symbol
// foo give "1 foo". The caller frees the result; no atoms give an empty string, and null means
// that memory ran out.
char *xmltree_atoms_totext(long argc, const t_atom *argv)
{
    std::string out;
    for (long i = 0; i < argc && argv; ++i)
        appendAtomText(out, argv[i]);
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return copyText(out.data(), out.size());
}

// Empty or null text succeeds with a count of 0 and a null array, so callers must check the count
// before they read the array. Otherwise the array is theirs to free.
t_zov_err xmltree_text_toatoms(const char *text, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return -1;
    std::vector<t_atom> atoms;
    if (text)
        zov::textToAtoms(std::string_view(text), atoms);
    *argc = static_cast<long>(atoms.size());
    *argv = nullptr;
    if (atoms.empty())
        return 0;
    *argv = reinterpret_cast<t_atom *>(sysmem_newptr(atoms.size() * sizeof(t_atom)));
    if (!*argv) {
        *argc = 0;
        return -1;
    }
    std::copy(atoms.begin(), atoms.end(), *argv);
    return 0;
}

t_zov_err xmltree_node_getnodevalasstring(t_xmltree_node *x, long *size, char **text)
{
    if (!x || !size || !text)
        return -1;
    std::string value;
    if (x->valuekind == XMLTREE_VALUE_TEXT) {
        value = x->nodevaluetext ? x->nodevaluetext : "";
    } else if (x->valuekind == XMLTREE_VALUE_ATOMS) {
        char *t = xmltree_atoms_totext(static_cast<long>(x->nodevaluecount), x->nodevalue);
        if (t) {
            value = t;
            sysmem_freeptr(t);
        }
    }
    // Sizes include the terminating zero, both going in and coming out. For "hello" a buffer of 4
    // receives "hel" and reports 4, while one of 10 receives the whole word and reports 6. Without
    // a buffer the text is allocated at full length for the caller to free.
    if (*size > 0 && *text) {
        const size_t n = std::min(static_cast<size_t>(*size - 1), value.size());
        std::memcpy(*text, value.data(), n);
        (*text)[n] = 0;
        *size = std::min<long>(*size, static_cast<long>(value.size()) + 1);
        return 0;
    }
    *text = copyText(value.data(), value.size());
    *size = *text ? static_cast<long>(value.size()) + 1 : 0;
    return *text ? 0 : -1;
}

// The single-value getters look only at the first atom. A null node or an empty value gives the
// empty symbol, and likewise 0 in the number versions, so the result cannot tell a missing value
// from a stored one.
t_symbol *xmltree_node_getnodevalue_sym(t_xmltree_node *x)
{
    std::vector<t_atom> atoms = valueAtoms(x);
    return atoms.empty() ? syms().empty : atom_getsym(&atoms[0]);
}

t_atom_long xmltree_node_getnodevalue_long(t_xmltree_node *x)
{
    std::vector<t_atom> atoms = valueAtoms(x);
    return atoms.empty() ? 0 : atom_getlong(&atoms[0]);
}

float xmltree_node_getnodevalue_float(t_xmltree_node *x)
{
    std::vector<t_atom> atoms = valueAtoms(x);
    return atoms.empty() ? 0.f : static_cast<float>(atom_getfloat(&atoms[0]));
}

// Wraps the value in one atom and goes through the general setter, so the former value is released
// and the kind is set in one place.
t_zov_err xmltree_node_nodevalue_sym(t_xmltree_node *x, t_symbol *value)
{
    if (!x)
        return -1;
    t_atom a;
    atom_setsym(&a, value);
    return xmltree_node_nodevalue(x, nullptr, 1, &a);
}

t_zov_err xmltree_node_nodevalue_long(t_xmltree_node *x, t_atom_long value)
{
    if (!x)
        return -1;
    t_atom a;
    atom_setlong(&a, value);
    return xmltree_node_nodevalue(x, nullptr, 1, &a);
}

t_zov_err xmltree_node_nodevalue_float(t_xmltree_node *x, float value)
{
    if (!x)
        return -1;
    t_atom a;
    atom_setfloat(&a, value);
    return xmltree_node_nodevalue(x, nullptr, 1, &a);
}

// The return value is the number of atoms in the node and may exceed max; loop over the smaller of
// the two when reading values.
long xmltree_node_getnodevalue_sym_array(t_xmltree_node *x, long max, t_symbol **values)
{
    if (!x)
        return 0;
    return copyValues(valueAtoms(x), max, values, [](const t_atom *a) { return atom_getsym(a); });
}

long xmltree_node_getnodevalue_long_array(t_xmltree_node *x, long max, t_atom_long *values)
{
    if (!x)
        return 0;
    return copyValues(valueAtoms(x), max, values, [](const t_atom *a) { return atom_getlong(a); });
}

long xmltree_node_getnodevalue_float_array(t_xmltree_node *x, long max, float *values)
{
    if (!x)
        return 0;
    return copyValues(valueAtoms(x), max, values,
                      [](const t_atom *a) { return static_cast<float>(atom_getfloat(a)); });
}

// A null array is refused and keeps the old value, whereas a count of 0 with a valid array clears
// it.
t_zov_err xmltree_node_nodevalue_sym_array(t_xmltree_node *x, long count, t_symbol **values)
{
    if (!x || !values)
        return -1;
    auto atoms = atomsOf(count, values, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
    return xmltree_node_nodevalue(x, nullptr, count, atoms.data());
}

t_zov_err xmltree_node_nodevalue_long_array(t_xmltree_node *x, long count, t_atom_long *values)
{
    if (!x || !values)
        return -1;
    auto atoms = atomsOf(count, values, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
    return xmltree_node_nodevalue(x, nullptr, count, atoms.data());
}

t_zov_err xmltree_node_nodevalue_float_array(t_xmltree_node *x, long count, float *values)
{
    if (!x || !values)
        return -1;
    auto atoms = atomsOf(count, values, [](t_atom *a, float v) { atom_setfloat(a, v); });
    return xmltree_node_nodevalue(x, nullptr, count, atoms.data());
}

/* Element. */

t_xmltree_attribute *xmltree_element_getattributenode(t_xmltree_element *x, t_symbol *name)
{
    return findAttribute(x, name);
}

t_atom_long xmltree_element_getattribute(t_xmltree_element *x, t_symbol *name, long *argc, t_atom **argv)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    if (!a)
        return -1;
    // Goes through the attribute named nodevalue and thus follows the buffer rules of
    // xmltree_node_getnodevalue. The -1 above means that the element has no such attribute, as
    // distinct from one without a value.
    return object_attr_getvalueof(a, syms().nodevalue, argc, argv);
}

t_atom_long xmltree_element_setattribute(t_xmltree_element *x, t_symbol *name, long argc, t_atom *argv)
{
    if (!x || !name)
        return -1;
    // An existing attribute keeps its node and only its value changes, so its place in the list
    // and pointers to it remain valid.
    if (t_xmltree_attribute *a = findAttribute(x, name))
        return object_attr_setvalueof(a, syms().nodevalue, argc, argv);
    auto *owner = reinterpret_cast<t_xmltree_document *>(x->node.ownerdocument);
    t_xmltree_attribute *a = xmltree_document_createattribute(owner, name);
    if (!a)
        return -1;
    const t_zov_err err = object_attr_setvalueof(a, syms().nodevalue, argc, argv);
    // Attached even if setting the value failed, so that the new node has an owner and is not
    // leaked; the error is still returned.
    xmltree_element_setattributenode(x, a);
    return err;
}

t_atom_long xmltree_element_removeattribute(t_xmltree_element *x, t_symbol *name)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    if (!a)
        return -1;
    // Deleting through the list also frees the attribute node, so pointers obtained from
    // getattributenode are dangling afterwards.
    linklist_deleteobject(x->node.attributes, a);
    return 0;
}

t_atom_long xmltree_element_setattributenode(t_xmltree_element *x, t_xmltree_attribute *attr)
{
    if (!x || !attr)
        return -1;
    if (!x->node.attributes) {
        x->node.attributes = linklist_new();
        if (!x->node.attributes)
            return -1;
    }
    // Adding a node that is already here changes nothing. Without this test the search by name
    // below would find attr itself and free it just before it is appended.
    if (linklist_objptr2index(x->node.attributes, attr) >= 0)
        return 0;
    // A node another element holds leaves that list first: in two lists it would be freed twice.
    if (t_xmltree_element *owner = attr->ownerelement; owner && owner->node.attributes)
        linklist_chuckobject(owner->node.attributes, attr);
    // An element keeps one attribute per name, so the new node takes over from an older one with
    // the same name, which is freed.
    if (t_xmltree_attribute *same = findAttribute(x, attr->node.nodename))
        linklist_deleteobject(x->node.attributes, same);
    linklist_append(x->node.attributes, attr);
    // Records the list that now holds the node; a later move to another element relies on it to
    // take the node out of here.
    attr->ownerelement = x;
    return 0;
}

t_atom_long xmltree_element_removeattributenode(t_xmltree_element *x, t_xmltree_attribute *attr)
{
    // The match is made by name and not by identity: the attribute this element holds under attr's
    // name is the one deleted. The result is 0 whether or not there was one.
    if (x && attr)
        if (t_xmltree_attribute *a = findAttribute(x, attr->node.nodename))
            linklist_deleteobject(x->node.attributes, a);
    return 0;
}

t_linklist *xmltree_element_getelementsbytagname(t_xmltree_element *x, t_symbol *name)
{
    return elementsByName(x ? &x->node : nullptr, name);
}

// A missing attribute reads as the empty symbol, and as 0 in the number versions. Where absence
// matters, ask xmltree_element_getattributenode.
t_symbol *xmltree_element_getattribute_sym(t_xmltree_element *x, t_symbol *name)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    return a ? xmltree_node_getnodevalue_sym(&a->node) : syms().empty;
}

t_atom_long xmltree_element_getattribute_long(t_xmltree_element *x, t_symbol *name)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    return a ? xmltree_node_getnodevalue_long(&a->node) : 0;
}

float xmltree_element_getattribute_float(t_xmltree_element *x, t_symbol *name)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    return a ? xmltree_node_getnodevalue_float(&a->node) : 0.f;
}

t_atom_long xmltree_element_setattribute_sym(t_xmltree_element *x, t_symbol *name, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    // A null element or name gives -1; otherwise an attribute that does not exist yet is created.
    return x && name ? xmltree_element_setattribute(x, name, 1, &a) : -1;
}

t_atom_long xmltree_element_setattribute_long(t_xmltree_element *x, t_symbol *name, t_atom_long value)
{
    t_atom a;
    atom_setlong(&a, value);
    return x && name ? xmltree_element_setattribute(x, name, 1, &a) : -1;
}

t_atom_long xmltree_element_setattribute_float(t_xmltree_element *x, t_symbol *name, float value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return x && name ? xmltree_element_setattribute(x, name, 1, &a) : -1;
}

// Returns the full number of values, as the node version does, and 0 if the attribute is missing.
long xmltree_element_getattribute_sym_array(t_xmltree_element *x, t_symbol *name, long max, t_symbol **values)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    return a ? xmltree_node_getnodevalue_sym_array(&a->node, max, values) : 0;
}

long xmltree_element_getattribute_long_array(t_xmltree_element *x, t_symbol *name, long max, t_atom_long *values)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    return a ? xmltree_node_getnodevalue_long_array(&a->node, max, values) : 0;
}

long xmltree_element_getattribute_float_array(t_xmltree_element *x, t_symbol *name, long max, float *values)
{
    t_xmltree_attribute *a = findAttribute(x, name);
    return a ? xmltree_node_getnodevalue_float_array(&a->node, max, values) : 0;
}

t_atom_long xmltree_element_setattribute_sym_array(t_xmltree_element *x, t_symbol *name, long count,
                                                   t_symbol **values)
{
    // Null values are refused before anything is created. A count of 0 is accepted and leaves the
    // element with an attribute that has no value.
    if (!x || !name || !values)
        return -1;
    auto atoms = atomsOf(count, values, [](t_atom *a, t_symbol *v) { atom_setsym(a, v); });
    return xmltree_element_setattribute(x, name, count, atoms.data());
}

t_atom_long xmltree_element_setattribute_long_array(t_xmltree_element *x, t_symbol *name, long count,
                                                    t_atom_long *values)
{
    if (!x || !name || !values)
        return -1;
    auto atoms = atomsOf(count, values, [](t_atom *a, t_atom_long v) { atom_setlong(a, v); });
    return xmltree_element_setattribute(x, name, count, atoms.data());
}

t_atom_long xmltree_element_setattribute_float_array(t_xmltree_element *x, t_symbol *name, long count,
                                                     float *values)
{
    if (!x || !name || !values)
        return -1;
    auto atoms = atomsOf(count, values, [](t_atom *a, float v) { atom_setfloat(a, v); });
    return xmltree_element_setattribute(x, name, count, atoms.data());
}

// Answers 1 for a match and 0 otherwise, so it serves for searching and not as an ordering for a
// sort. A null node or name never matches.
long xmltree_attr_symcompare(t_xmltree_node *node, t_symbol *name)
{
    return name && node && node->nodename == name ? 1 : 0;
}

long xmltree_element_symcompare(t_xmltree_node *node, t_symbol *name)
{
    return name && node && node->nodename == name ? 1 : 0;
}

/* Character data. */

t_atom_long xmltree_charnode_appenddata(t_xmltree_charnode *x, const char *text)
{
    if (!x || !text)
        return x ? 0 : -1;
    const size_t add = std::strlen(text);
    const size_t length = static_cast<size_t>(x->length);
    // Strictly greater, because the terminator needs a byte too. With capacity 16 and 5
    // characters, up to 10 more fit in place; an eleventh would leave no room for the zero.
    if (x->data && static_cast<size_t>(x->capacity) > length + add) {
        std::memcpy(x->data + length, text, add);
        x->length += static_cast<t_atom_long>(add);
        x->data[x->length] = 0;
        return 0;
    }
    // Doubling keeps a run of appends (the parser's, say) linear.
    const size_t capacity = std::max(2 * (length + add) + 1, static_cast<size_t>(16));
    char *data = sysmem_newptr(capacity);
    if (!data)
        return -1;
    if (length)
        std::memcpy(data, x->data, length);
    std::memcpy(data + length, text, add);
    data[length + add] = 0;
    if (x->data)
        sysmem_freeptr(x->data);
    x->data = data;
    x->length = static_cast<t_atom_long>(length + add);
    x->capacity = static_cast<t_atom_long>(capacity);
    return 0;
}

t_atom_long xmltree_charnode_insertdata(t_xmltree_charnode *x, t_atom_long offset, const char *text)
{
    // An offset equal to the length is valid and appends. It is also the only one possible for a
    // node without data, where both the head and the tail are empty.
    if (!x || offset < 0 || offset > x->length)
        return -1;
    const char *t = text ? text : "";
    const size_t o = static_cast<size_t>(offset);
    return setData(x, x->data, o, t, std::strlen(t), x->data ? x->data + o : nullptr,
                   static_cast<size_t>(x->length) - o)
               ? 0
               : -1;
}

t_atom_long xmltree_charnode_deletedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count)
{
    if (!x || offset < 0 || offset > x->length)
        return -1;
    if (count <= 0)
        return 0;
    const size_t o = static_cast<size_t>(offset);
    // Count is compared with what remains instead of being added to the offset, so a huge count
    // cannot overflow. In "hello" offset 1 and count 2 give end 3 and leave "hlo"; offset 3 and
    // count 10 cut to the end and leave "hel".
    const size_t end = count >= x->length - offset ? static_cast<size_t>(x->length) : o + static_cast<size_t>(count);
    return setData(x, x->data, o, nullptr, 0, x->data ? x->data + end : nullptr, static_cast<size_t>(x->length) - end)
               ? 0
               : -1;
}

t_atom_long xmltree_charnode_replacedata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count,
                                         const char *text)
{
    if (!x || offset < 0 || offset > x->length)
        return -1;
    // The offset stays valid for the insertion, since the deletion removes only what lies behind
    // it. In "hello", replacing 3 characters at 1 by "ipp" passes through "ho" to "hippo". A count
    // of 0 or less makes this a plain insertion.
    xmltree_charnode_deletedata(x, offset, count);
    return xmltree_charnode_insertdata(x, offset, text);
}

char *xmltree_charnode_substringdata(t_xmltree_charnode *x, t_atom_long offset, t_atom_long count)
{
    // Null is the answer for a node without text, and this check also keeps the upper bound of the
    // clamp below from becoming negative. A count of 0 or less on existing text gives an allocated
    // empty string instead.
    if (!x || !x->data || x->length <= 0)
        return nullptr;
    if (count <= 0)
        return copyText("", 0);
    // An offset outside the text is moved to the nearest character, not refused as in the editing
    // functions: offset 9 in "hello" starts at 4 and returns "o". The count is then cut to what
    // remains, and the caller frees the copy.
    const t_atom_long start = std::clamp<t_atom_long>(offset, 0, x->length - 1);
    const t_atom_long n = std::min(count, x->length - start);
    return copyText(x->data + start, static_cast<size_t>(n));
}

t_xmltree_text *xmltree_text_splittext(t_xmltree_text *, t_atom_long)
{
    return nullptr;
}

t_xmltree_cdata *xmltree_cdata_splittext(t_xmltree_cdata *, t_atom_long)
{
    return nullptr;
}

} // extern "C"

namespace zov::objects {

// Appends without the null and cycle checks of xmltree_node_appendchild, which saves the walk up
// the ancestors for each new node. Use it only with a valid parent and a freshly made child that
// is not a document and has nothing above or around it; otherwise the tree could be closed into a
// loop.
void xmlAppendNewChild(t_xmltree_node *parent, t_xmltree_node *child)
{
    CriticalRegion region;
    appendChild(parent, child);
}

} // namespace zov::objects
