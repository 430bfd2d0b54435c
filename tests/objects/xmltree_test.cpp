/* XML trees: building and editing nodes, reading with expat (errors, encodings, entities,
   deep nesting), the writer's lines byte for byte, printing, escaping and text gathering,
   parse-write-parse of generated trees, and seeded random documents in blocks of exact sizes. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/pathnames.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "objects/xmlexercise.h"
#include "objects/xmltree.h"
#include "objects/zovpcre.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;

using namespace zovtest::xml;

// Each test gets a fresh folder and a list of objects to free, so a test can keep raw pointers and
// stop early on a failed ASSERT without leaking. Documents enter the list through document() and
// parsed(). Detached nodes are pushed by hand. A node attached to a listed document must stay out
// of the list, as the document frees its tree itself.
class XmlTree : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // Reading the console also empties it, so lines posted before the test cannot shift the
        // indexes that tests use, such as at(0).
        zovtest::consoleLines();
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process reuse the name and rely on TearDown to empty it.
        folder_ = fs::temp_directory_path() / ("zov-xmltree-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }

    void TearDown() override
    {
        // Objects go first, while the state set up by the base class is still there; the base
        // TearDown runs last.
        for (void *x : made_)
            object_free(x);
        fs::remove_all(folder_);
        ObjectsTest::TearDown();
    }

    t_xmltree_document *document()
    {
        auto *d = static_cast<t_xmltree_document *>(object_new(gensym("nobox"), gensym("xmltree_document")));
        made_.push_back(d);
        return d;
    }

    // The document comes back even when reading fails, holding what was built up to the error, so
    // a test can look at the partial tree. Pass -1 as expected for input that must be refused.
    t_xmltree_document *parsed(const std::string &text, t_atom_long expected = 0)
    {
        t_xmltree_document *d = document();
        EXPECT_EQ(xmltree_document_read_frombuffer(d, text.data(), static_cast<t_atom_long>(text.size())), expected);
        return d;
    }

    static std::string written(t_xmltree_document *d)
    {
        std::string out;
        // A failed write is recorded with EXPECT, since ASSERT cannot be used in a function that
        // returns a value. The caller then still gets whatever text was produced.
        EXPECT_TRUE(zov::objects::xmlDocumentText(d, out));
        return out;
    }

    std::string path(const char *name) const { return (folder_ / name).string(); }

    static std::string fileText(const std::string &p)
    {
        // Binary mode keeps line ends and non-ASCII bytes as they are on disk, which the
        // byte-for-byte comparisons need.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Held as untyped pointers because documents, attributes and character nodes are all released
    // through object_free.
    std::vector<void *> made_;
    fs::path folder_;
};

TEST_F(XmlTree, ReadingBuildsElementsAttributesAndText)
{
    t_xmltree_document *d = parsed("<a x=\"1\">hi <b/> there</a>");
    ASSERT_EQ(children(&d->node).size(), 1u);
    t_xmltree_node *a = d->node.firstchild;
    EXPECT_EQ(a->nodename, gensym("a"));
    EXPECT_EQ(a->ownerdocument, &d->node);
    auto *x = xmltree_element_getattributenode(reinterpret_cast<t_xmltree_element *>(a), gensym("x"));
    ASSERT_NE(x, nullptr);
    // A parsed value is kept as text, not turned into atoms on reading, so "1" can be compared as
    // a string here.
    EXPECT_EQ(x->node.valuekind, XMLTREE_VALUE_TEXT);
    EXPECT_STREQ(x->node.nodevaluetext, "1");
    EXPECT_EQ(object_attr_getlong(x, gensym("specified")), 1);
    const auto kids = children(a);
    ASSERT_EQ(kids.size(), 3u);
    // The reader keeps the spaces around text. Trimming belongs to the writer and to canonical(),
    // so only data() can show this.
    EXPECT_EQ(data(kids[0]), "hi ");
    EXPECT_EQ(kids[1]->nodename, gensym("b"));
    EXPECT_EQ(data(kids[2]), " there");
    // The links are read through the object attributes here, which must agree with the struct
    // fields that children() follows.
    EXPECT_EQ(object_attr_getobj(kids[0], gensym("nextsibling")), static_cast<void *>(kids[1]));
    EXPECT_EQ(object_attr_getobj(kids[1], gensym("previoussibling")), static_cast<void *>(kids[0]));
    EXPECT_EQ(object_attr_getobj(kids[1], gensym("parentnode")), static_cast<void *>(a));
    EXPECT_EQ(object_attr_getlong(kids[0], gensym("length")), 3);
}

TEST_F(XmlTree, DeclarationsSetTheHeaderAndEncoding)
{
    struct Case {
        const char *text;
        char header;
        const char *encoding;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 0, "utf-8"},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a/>", 1, "iso-8859-1"},
        {"<?xml version=\"1.0\" encoding=\"us-ascii\"?><a/>", 1, "us-ascii"},
        {"<?xml version=\"1.0\"?><a/>", 0, "utf-8"},
    };
    // The header flag stays 0 for UTF-8 even when the input has a declaration, and becomes 1 for
    // the other two encodings. The encoding is stored in lower case, so "UTF-8" compares equal to
    // the symbol utf-8.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        t_xmltree_document *d = parsed(c.text);
        EXPECT_EQ(d->header, c.header);
        EXPECT_EQ(d->encoding, gensym(c.encoding));
    }
    // The instruction lands in fields of the document: the target is the word up to the first
    // space, and the data is the remainder with its quotes kept.
    t_xmltree_document *d = parsed("<?xml-stylesheet href=\"a.css\"?><a/>");
    EXPECT_EQ(d->pi, 1);
    EXPECT_EQ(d->pitarget, gensym("xml-stylesheet"));
    EXPECT_EQ(d->pidata, gensym("href=\"a.css\""));
}

TEST_F(XmlTree, ReadbufferAppendsAndReadReplaces)
{
    t_xmltree_document *d = parsed("<a/>");
    // Sent as a message, so the zero result of a good read arrives as a null pointer. The document
    // then has two top-level elements, which no single XML text could give.
    EXPECT_EQ(object_method(d, gensym("readbuffer"), "<b/>", static_cast<t_atom_long>(4)), nullptr);
    EXPECT_EQ(canonical(&d->node), "E a()E b()");
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is read.
    std::ofstream(path("one.xml")) << "<c>\r\nx\r\n</c>";
    t_atom name;
    atom_setsym(&name, gensym(path("one.xml").c_str()));
    EXPECT_EQ(xmltree_document_read(d, gensym("read"), 1, &name), 0);
    EXPECT_EQ(canonical(&d->node), "E c(T[x])");
    EXPECT_EQ(data(d->node.firstchild->firstchild), "\nx\n"); // line breaks become line feeds
    // Just the last part of the path is kept as the file name, without its folder.
    EXPECT_EQ(d->filename, gensym("one.xml"));
    atom_setsym(&name, gensym(path("missing.xml").c_str()));
    // A missing file is reported by the return value alone; the next check shows that nothing is
    // posted.
    EXPECT_EQ(xmltree_document_read(d, gensym("read"), 1, &name), -1);
    EXPECT_TRUE(zovtest::consoleLines().empty());
    EXPECT_EQ(xmltree_document_read_frombuffer(d, "", 0), -1); // "readbuffer" of length 0
}

TEST_F(XmlTree, ParseErrorsPostWhereAndWhat)
{
    t_xmltree_document *d = parsed("<a>\n<b>\n<c></b>tail\n</a>", -1);
    const auto lines = zovtest::consoleLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].text, "xmltree_document: error reading buffer at byte offset 13 / mismatched tag");
    EXPECT_EQ(lines[1].text, "line (3): b>tail");
    EXPECT_EQ(canonical(&d->node), "E a(E b(E c()))"); // what was built stays

    std::ofstream(path("bad.xml")) << "<a>";
    t_atom name;
    atom_setsym(&name, gensym(path("bad.xml").c_str()));
    // The input ends with the element still open, so the offset is the full length, 3. The file
    // variant names the path where the buffer variant says "buffer".
    EXPECT_EQ(xmltree_document_read(document(), gensym("read"), 1, &name), -1);
    EXPECT_EQ(zovtest::consoleLines().at(0).text,
              "xmltree_document: error reading file " + path("bad.xml") + " at byte offset 3 / no element found");
}

TEST_F(XmlTree, EntitiesAreNeverFetchedNorExpandedWithoutBound)
{
    std::ofstream(path("secret.txt")) << "SECRET";
    const std::string external = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + path("secret.txt") +
                                 "\"><!ENTITY i \"inner\">]><a>&e;&i;&amp;&#65;</a>";
    t_xmltree_document *d = parsed(external);
    // Both declared entities, external and internal, leave nothing in element content. The
    // predefined &amp; and the character reference &#65; still become "&" and "A".
    EXPECT_EQ(canonical(&d->node), "E a(T[&A])");

    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"hahahahahahahahahaha\">";
    // Each entity refers ten times to the one before, so l9 would stand for 10 to the power 9
    // copies of l0 from a very short input.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string r;
            for (int k = 0; k < 10; ++k)
                r += "&l" + std::to_string(i - 1) + ";";
            return r;
        }() + "\">";
    // The reference sits in an attribute value because there the parser expands internal entities
    // itself, whereas the content references above produced nothing.
    laughs += "]><a v=\"&l9;\"/>";
    parsed(laughs, -1);
    const auto lines = zovtest::consoleLines();
    ASSERT_FALSE(lines.empty());
    // Just one word is matched, since the wording of the message comes from the parser library.
    EXPECT_NE(lines[0].text.find("amplification"), std::string::npos) << lines[0].text;

    // These four inputs need only fail with -1. Their messages are dropped at the end of the test
    // without being checked.
    parsed("<!DOCTYPE a [<!ENTITY r \"&r;\">]><a v=\"&r;\"/>", -1);  // recursive
    parsed("<?xml version=\"1.0\" encoding=\"klingon\"?><a/>", -1);   // unknown encoding
    parsed("<a>\xff\xfe</a>", -1);                                      // not UTF-8
    parsed("<a><b>", -1);                                               // truncated
    zovtest::consoleLines();
}

TEST_F(XmlTree, HugeAndDeepDocumentsNeitherRecurseNorCut)
{
    // Ten mebibytes go into both an attribute and a text. Expat may hand over long text in several
    // pieces, so finding the full size in the first child shows that the pieces were joined into
    // one node.
    const std::string big(10 * 1024 * 1024, 'v');
    t_xmltree_document *d = parsed("<a v=\"" + big + "\">" + big + "</a>");
    EXPECT_EQ(valueText(reinterpret_cast<t_xmltree_node *>(
                  xmltree_element_getattributenode(reinterpret_cast<t_xmltree_element *>(d->node.firstchild),
                                                   gensym("v")))).size(),
              big.size());
    EXPECT_EQ(data(d->node.firstchild->firstchild).size(), big.size());

    // A walk that called itself per level would need 50000 nested calls. Reading, searching,
    // writing, printing and freeing all have to cope with this depth.
    const int depth = 50000;
    std::string deep;
    for (int i = 0; i < depth; ++i)
        deep += "<e>";
    deep += "x";
    for (int i = 0; i < depth; ++i)
        deep += "</e>";
    t_xmltree_document *d2 = parsed(deep);
    t_linklist *found = xmltree_document_getelementsbytagname(d2, gensym("e"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(linklist_getsize(found), depth);
    // Chucking releases the list but leaves its items, which still belong to the document and are
    // written out next.
    linklist_chuck(found);
    const std::string text = written(d2);
    EXPECT_EQ(xmltree_document_read_frombuffer(document(), text.data(), static_cast<t_atom_long>(text.size())), 0);
    xmltree_document_print(d2);
    const auto lines = zovtest::consoleLines(); // the sink keeps the first lines only
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().text, "<e>");
}

TEST_F(XmlTree, ChildEditsKeepLinksAndRefuseCycles)
{
    t_xmltree_document *d = document();
    auto *a = node(xmltree_document_createelement(d, gensym("a")));
    auto *b = node(xmltree_document_createelement(d, gensym("b")));
    auto *c = node(xmltree_document_createelement(d, gensym("c")));
    auto *e = node(xmltree_document_createelement(d, gensym("e")));
    EXPECT_EQ(xmltree_node_appendchild(&d->node, a), 0);
    EXPECT_EQ(xmltree_node_appendchild(a, b), 0);
    // This differs from the DOM, where a null reference appends: here c ends up before b.
    EXPECT_EQ(xmltree_node_insertbefore(a, c, nullptr), 0); // no reference: first
    EXPECT_EQ(canonical(&d->node), "E a(E c()E b())");
    EXPECT_EQ(a->firstchild, c);
    EXPECT_EQ(a->lastchild, b);
    EXPECT_EQ(c->nextsibling, b);
    EXPECT_EQ(b->previoussibling, c);
    EXPECT_EQ(b->ownerdocument, &d->node);

    // b lies below a, so this move would close a loop and a walk of the tree would never end. The
    // refused calls must also leave the tree untouched, which the canonical text confirms
    // afterwards.
    EXPECT_EQ(xmltree_node_appendchild(b, a), -1);         // an ancestor
    EXPECT_EQ(xmltree_node_appendchild(a, a), -1);         // itself
    EXPECT_EQ(xmltree_node_appendchild(a, &d->node), -1);  // a document
    EXPECT_EQ(xmltree_node_appendchild(a, nullptr), -1);
    EXPECT_EQ(xmltree_node_replacechild(a, b, b), 0);      // the same node: nothing changes
    EXPECT_EQ(canonical(&d->node), "E a(E c()E b())");

    // c leaves a's list before it joins b's, so b becomes first in a and its link to the previous
    // sibling has to be cleared.
    EXPECT_EQ(xmltree_node_appendchild(b, c), 0);           // moves, never in two lists
    EXPECT_EQ(canonical(&d->node), "E a(E b(E c()))");
    EXPECT_EQ(a->firstchild, b);
    EXPECT_EQ(b->previoussibling, nullptr);
    // The arguments are parent, new child, old child. The pointer c is dead after this call and is
    // not read again until it is given a new node.
    EXPECT_EQ(xmltree_node_replacechild(b, e, c), 0);       // frees c
    EXPECT_EQ(canonical(&d->node), "E a(E b(E e()))");
    EXPECT_EQ(xmltree_node_removechild(b, e), 0);
    EXPECT_EQ(xmltree_node_haschildnodes(b), 0);
    EXPECT_EQ(b->firstchild, nullptr);
    EXPECT_EQ(xmltree_node_removechild(b, e), -1 + 1);      // a child list but not that child: 0

    // Added in reverse order, so the sort has to move nodes and not just accept the order it
    // finds.
    for (const char *n : {"z", "y", "x"})
        xmltree_node_appendchild(b, node(xmltree_document_createelement(d, gensym(n))));
    // The callback answers whether the first node may stand before the second. Using <= 0 makes
    // equal names count as already in order.
    EXPECT_EQ(xmltree_node_sortchildnodes(b, [](void *p, void *q) -> long {
                  return std::strcmp(node(p)->nodename->s_name, node(q)->nodename->s_name) <= 0;
              }),
              0);
    // canonical() lists what is below the node it is given, so b's parent is passed to make b
    // itself show up.
    EXPECT_EQ(canonical(b->parentnode), "E b(E x()E y()E z())");
    // The sibling links and both ends must follow the new order too, since the sort changes a list
    // whose nodes also point to each other.
    EXPECT_EQ(b->firstchild->nodename, gensym("x"));
    EXPECT_EQ(b->firstchild->nextsibling->nodename, gensym("y"));
    EXPECT_EQ(b->lastchild->previoussibling->nodename, gensym("y"));
    // A node without a child list is refused before the comparison function is needed, so null
    // does no harm here. The node was never attached to a tree, so the test frees it.
    EXPECT_EQ(xmltree_node_sortchildnodes(c = node(xmltree_document_createelement(d, gensym("q"))), nullptr), -1);
    object_free(c);
    EXPECT_EQ(xmltree_node_removeallchildren(a), 0);
    EXPECT_EQ(a->firstchild, nullptr);
}

TEST_F(XmlTree, AttributesByNameAndByNode)
{
    t_xmltree_document *d = document();
    auto *e = xmltree_document_createelement(d, gensym("e"));
    xmltree_node_appendchild(&d->node, &e->node);
    t_atom v[2];
    atom_setlong(&v[0], 5);
    atom_setsym(&v[1], gensym("five"));
    EXPECT_EQ(xmltree_element_setattribute(e, gensym("n"), 2, v), 0);
    // Kept to show below that setting the same name again changes this node's value and does not
    // make a new node.
    t_xmltree_attribute *first = xmltree_element_getattributenode(e, gensym("n"));
    long ac = 0;
    t_atom *av = nullptr;
    // A zero count and a null pointer ask the getter to allocate the atoms, and the caller then
    // has to free them.
    EXPECT_EQ(xmltree_element_getattribute(e, gensym("n"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(&av[0]), 5);
    sysmem_freeptr(av);
    EXPECT_EQ(xmltree_element_setattribute_float(e, gensym("n"), 2.5f), 0);
    EXPECT_EQ(xmltree_element_getattributenode(e, gensym("n")), first);
    EXPECT_FLOAT_EQ(xmltree_element_getattribute_float(e, gensym("n")), 2.5f);
    EXPECT_EQ(xmltree_element_getattribute(e, gensym("none"), &ac, &av), -1);

    t_xmltree_attribute *other = xmltree_document_createattribute(d, gensym("n"));
    xmltree_node_setnodevalasstring(&other->node, "1 2 3");
    EXPECT_EQ(xmltree_element_setattributenode(e, other), 0);
    // Setting the node that is already in place must neither free it nor list it twice, hence the
    // list size of 1 below.
    EXPECT_EQ(xmltree_element_setattributenode(e, other), 0);
    EXPECT_EQ(linklist_getsize(e->node.attributes), 1);
    t_atom_long longs[2] = {0, 0};
    // The return value is the number of values the attribute has, 3, while no more than the 2 that
    // fit are stored. A caller must not use the result as the number of filled entries.
    EXPECT_EQ(xmltree_element_getattribute_long_array(e, gensym("n"), 2, longs), 3);
    EXPECT_EQ(longs[1], 2);
    EXPECT_EQ(xmltree_element_getattribute_sym(e, gensym("none")), gensym(""));
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), 0);
    // The first removal already took the attribute out, so removing an absent name is reported as
    // -1.
    EXPECT_EQ(xmltree_element_removeattribute(e, gensym("n")), -1);
}

/* An attribute node is held by one element at a time: given to a second element it leaves the
   first one's list, so the document frees it once (a double free under ASan otherwise). */
TEST_F(XmlTree, AnAttributeNodeGivenToASecondElementMoves)
{
    t_xmltree_document *d = document();
    auto *a = xmltree_document_createelement(d, gensym("a"));
    auto *b = xmltree_document_createelement(d, gensym("b"));
    xmltree_node_appendchild(&d->node, &a->node);
    xmltree_node_appendchild(&a->node, &b->node);
    t_xmltree_attribute *shared = xmltree_document_createattribute(d, gensym("k"));
    xmltree_node_setnodevalasstring(&shared->node, "7");
    EXPECT_EQ(xmltree_element_setattributenode(a, shared), 0);
    // No removal from a comes first: the setter itself takes the node out of a's list before
    // adding it to b's.
    EXPECT_EQ(xmltree_element_setattributenode(b, shared), 0);
    EXPECT_EQ(xmltree_element_getattributenode(a, gensym("k")), nullptr);
    EXPECT_EQ(xmltree_element_getattributenode(b, gensym("k")), shared);
    EXPECT_EQ(linklist_getsize(b->node.attributes), 1);
    // And back: the node that moved replaces nothing but its own name in the list it joins.
    EXPECT_EQ(xmltree_element_setattribute_long(a, gensym("k"), 1), 0);
    t_xmltree_attribute *own = xmltree_element_getattributenode(a, gensym("k"));
    EXPECT_EQ(xmltree_element_setattributenode(a, shared), 0);
    EXPECT_EQ(xmltree_element_getattributenode(a, gensym("k")), shared);
    // After the replacement, own is compared as an address but not read through, because it is no
    // longer an attribute of the element.
    EXPECT_NE(own, shared);
    // A list that is now empty and a list that is gone are both accepted; what counts is that b no
    // longer holds the node.
    EXPECT_EQ(b->node.attributes ? linklist_getsize(b->node.attributes) : 0, 0);
    // The value 7 came along with the node. A result of 1 would mean that the replaced attribute
    // was still being found.
    EXPECT_EQ(xmltree_element_getattribute_long(a, gensym("k")), 7);
}

TEST_F(XmlTree, ValuesBetweenAtomsAndText)
{
    t_xmltree_document *d = document();
    t_xmltree_node *n = node(xmltree_document_createattribute(d, gensym("v")));
    // The attribute is given to no element, so the fixture has to free it.
    made_.push_back(n);
    t_atom atoms[5];
    atom_setlong(&atoms[0], 1);
    atom_setfloat(&atoms[1], 2.5);
    atom_setsym(&atoms[2], gensym("foo"));
    // A comma atom is joined to the text before it without a space, which gives "foo, bar" and not
    // "foo , bar".
    atoms[3].a_type = ATOM_COMMA;
    atom_setsym(&atoms[4], gensym("bar"));
    xmltree_node_nodevalue(n, nullptr, 5, atoms);
    EXPECT_EQ(valueText(n), "1 2.5 foo, bar");
    xmltree_node_nodevalue_float(n, 3.0f);
    // A whole float keeps its decimal point, so its text still differs from that of the integer 3.
    EXPECT_EQ(valueText(n), "3.");
    char small[4];
    // A non-null pointer with a size makes the getter fill the caller's buffer. Of "abcdef", three
    // characters and the terminator fit into the 4 bytes.
    char *p = small;
    long size = sizeof small;
    xmltree_node_setnodevalasstring(n, "abcdef");
    xmltree_node_getnodevalasstring(n, &size, &p);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(size, 4);
    xmltree_node_setnodevalasstring(n, "7 x 1.5");
    EXPECT_EQ(xmltree_node_getnodevalue_long(n), 7);
    t_atom two[2];
    t_atom *buffer = two;
    // The count is the capacity going in and the number of atoms stored coming out. The value has
    // three parts, and the third is left out.
    long count = 2;
    xmltree_node_getnodevalue(n, nullptr, &count, &buffer);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(atom_getsym(&two[1]), gensym("x"));
    float floats[3];
    EXPECT_EQ(xmltree_node_getnodevalue_float_array(n, 3, floats), 3);
    // The symbol x still takes up entry 1, so 1.5 lands at index 2. Values that are not numbers
    // are not skipped.
    EXPECT_FLOAT_EQ(floats[2], 1.5f);
    EXPECT_EQ(xmltree_node_nodevalue_long(nullptr, 1), -1);
    EXPECT_EQ(xmltree_node_getnodevalue_sym(nullptr), gensym(""));
}

TEST_F(XmlTree, CharacterDataEdits)
{
    t_xmltree_document *d = document();
    auto *c = xmltree_document_createtextnode(d, "abcdef");
    made_.push_back(c);
    // Out-of-range arguments are clamped when reading. An offset of -3 counts as 0; an offset of
    // 99 becomes the last character, index 5, so just "f" is left; a count past the end stops
    // there. A count of 0 gives an empty string, not null.
    struct Sub {
        t_atom_long offset, count;
        const char *expected;
    } subs[] = {{2, 3, "cde"}, {4, 10, "ef"}, {-3, 2, "ab"}, {99, 2, "f"}, {1, 0, ""}};
    for (const Sub &s : subs) {
        char *t = xmltree_charnode_substringdata(c, s.offset, s.count);
        EXPECT_STREQ(t, s.expected) << s.offset << " " << s.count;
        sysmem_freeptr(t);
    }
    // The rows build on each other, each starting from the text the row before left. Unlike
    // reading, editing refuses a bad offset with -1 and leaves the text alone, though a count past
    // the end is still cut. Inserting right at the end is allowed: offset 4 works on "<_XY", but 7
    // fails on the six characters of "<adeXY". Replacing three characters at 1 turns "<adeXY" into
    // "<_XY".
    struct Edit {
        int kind; // 0 delete, 1 insert, 2 replace
        t_atom_long offset, count;
        const char *text;
        t_atom_long rc;
        const char *expected;
    } edits[] = {
        {0, 1, 2, nullptr, 0, "adef"}, {0, 3, 10, nullptr, 0, "ade"},   {1, 3, 0, "XY", 0, "adeXY"},
        {1, 0, 0, "<", 0, "<adeXY"},   {1, 7, 0, "!", -1, "<adeXY"},     {1, -1, 0, "!", -1, "<adeXY"},
        {0, 9, 1, nullptr, -1, "<adeXY"}, {0, 2, 0, nullptr, 0, "<adeXY"}, {2, 1, 3, "_", 0, "<_XY"},
        {1, 4, 0, "!", 0, "<_XY!"},
    };
    for (const Edit &e : edits) {
        const t_atom_long rc = e.kind == 0   ? xmltree_charnode_deletedata(c, e.offset, e.count)
                               : e.kind == 1 ? xmltree_charnode_insertdata(c, e.offset, e.text)
                                             : xmltree_charnode_replacedata(c, e.offset, e.count, e.text);
        EXPECT_EQ(rc, e.rc) << e.kind << " " << e.offset;
        EXPECT_EQ(data(&c->node), e.expected);
        // The stored length must follow each edit, because data() and the writer's comparisons
        // rely on it and not on the terminator.
        EXPECT_EQ(c->length, static_cast<t_atom_long>(std::strlen(e.expected)));
    }
    xmltree_charnode_appenddata(c, "tail");
    EXPECT_EQ(data(&c->node), "<_XY!tail");
    auto *empty = xmltree_document_createcomment(d, nullptr);
    made_.push_back(empty);
    // A node made from null has no data at all, so the result is null here, unlike the empty
    // string for a count of 0 above.
    EXPECT_EQ(xmltree_charnode_substringdata(empty, 0, 1), nullptr);
}

TEST_F(XmlTree, ElementsByTagNameInPreOrder)
{
    t_xmltree_document *d = parsed("<a>one<b>two<a>three</a></b></a>");
    t_linklist *texts = xmltree_document_getelementsbytagname(d, gensym("text"));
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(linklist_getsize(texts), 3);
    // Parents come before what they contain, so the deepest text is last.
    EXPECT_EQ(data(node(linklist_getindex(texts, 2))), "three");
    linklist_chuck(texts);
    // The search includes the element it starts from, unlike the DOM method of that name, so the
    // outer a is counted along with the nested one.
    t_linklist *as = xmltree_element_getelementsbytagname(reinterpret_cast<t_xmltree_element *>(d->node.firstchild),
                                                          gensym("a"));
    ASSERT_EQ(linklist_getsize(as), 2);
    EXPECT_EQ(node(linklist_getindex(as, 0)), d->node.firstchild);
    linklist_chuck(as);
    // No match gives null and not an empty list, so callers have to check before asking for the
    // size.
    EXPECT_EQ(xmltree_document_getelementsbytagname(d, gensym("none")), nullptr);
}

TEST_F(XmlTree, WriterLinesByteForByte)
{
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"<b/>", "<b />\n"},
        {"<b x=\"1\"/>", "<b x=\"1\" />\n"},
        {"<a><b/></a>", "<a>\n\t<b />\n</a>\n"},
        {"<a><b>line one  \n     line two\n</b></a>", "<a>\n\t<b>\n\t\tline one\n\t\tline two\n\t</b>\n</a>\n"},
        {"<a>  \n\t </a>", "<a>\n</a>\n"},
        {"<a q='&lt;&amp;&quot;&apos;'>&lt;&amp;\"'</a>", "<a q=\"&lt;&amp;&quot;'\">\n\t&lt;&amp;&quot;'\n</a>\n"},
        {"<a><![CDATA[<&\"]]><!--<&\"--></a>", "<a>\n\t<![CDATA[<&\"]]>\n\t<!--<&\"-->\n</a>\n"},
    };
    // An element without children closes itself with a space before the slash, while one holding
    // just white space keeps separate start and end tags. Double quotes are escaped in text as
    // well as in attributes, and apostrophes are left alone. CDATA and comments go out unescaped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(written(parsed(c.input)), c.expected);
    }
    // Built by hand because parsing could never give such nodes: "]]>" ends a CDATA section and
    // "--" is not allowed inside a comment.
    t_xmltree_document *d = document();
    auto *a = xmltree_document_createelement(d, gensym("a"));
    xmltree_node_appendchild(&d->node, &a->node);
    xmltree_node_appendchild(&a->node, &xmltree_document_createcdatasection(d, "x]]>y")->node);
    xmltree_node_appendchild(&a->node, &xmltree_document_createcomment(d, "a--b---c-")->node);
    const std::string text = written(d);
    // The section is split between "]]" and ">", so its two halves together still hold the
    // original text. In the comment a space follows each hyphen that stands before another hyphen
    // or at the end, so that text does change.
    EXPECT_EQ(text, "<a>\n\t<![CDATA[x]]]]><![CDATA[>y]]>\n\t<!--a- -b- - -c- -->\n</a>\n");
    t_xmltree_document *back = parsed(text);
    EXPECT_EQ(canonical(&back->node), "E a(cd[x]]]cd[>y]co[a- -b- - -c- ])");
    xmltree_document_createheader(d, gensym("utf-8"));
    xmltree_document_createprocessinginstruction(d, gensym("t"), gensym("d"));
    // The header takes 55 characters, the two line feeds 2, the instruction with its line feed 8
    // and the start tag 3, which makes 68.
    EXPECT_EQ(written(d).substr(0, 68),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n<?t d?>\n<a>");
}

TEST_F(XmlTree, FourEncodingsWriteAndReadBack)
{
    const std::string content = "<a n=\"caf\xc3\xa9 \xe2\x82\xac\">caf\xc3\xa9 \xe2\x82\xac</a>";
    struct Case {
        const char *encoding;
        const char *expectedBody; // null: not checked byte for byte
    } cases[] = {
        {"utf-8", "<a n=\"caf\xc3\xa9 \xe2\x82\xac\">\n\tcaf\xc3\xa9 \xe2\x82\xac\n</a>\n"},
        {"iso-8859-1", "<a n=\"caf\xe9 &#8364;\">\n\tcaf\xe9 &#8364;\n</a>\n"},
        {"us-ascii", "<a n=\"caf&#233; &#8364;\">\n\tcaf&#233; &#8364;\n</a>\n"},
        {"utf-16", nullptr},
    };
    // In iso-8859-1 the accented letter is the single byte E9, but the euro sign, U+20AC, does not
    // exist there and becomes &#8364;. In us-ascii both become character references, the letter as
    // &#233;.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        t_xmltree_document *d = parsed(content);
        xmltree_document_createheader(d, gensym(c.encoding));
        t_atom name;
        const std::string file = path((std::string(c.encoding) + ".xml").c_str());
        atom_setsym(&name, gensym(file.c_str()));
        // Sent as a message with atoms, so the registered "write" method is covered and not just
        // the C function.
        EXPECT_EQ(object_method_typed(d, gensym("write"), 1, &name, nullptr), 0);
        const std::string bytes = fileText(file);
        if (c.expectedBody) {
            EXPECT_EQ(bytes, std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                 "\" standalone=\"yes\"?>\n\n" + c.expectedBody);
        }
        t_xmltree_document *back = document();
        EXPECT_EQ(xmltree_document_read(back, gensym("read"), 1, &name), 0);
        // The expected text is the same UTF-8 for all four files: trees hold UTF-8 in memory, and
        // the encoding matters just at reading and writing.
        EXPECT_EQ(canonical(&back->node), "E a n=caf\xc3\xa9 \xe2\x82\xac(T[caf\xc3\xa9 \xe2\x82\xac])");
        EXPECT_EQ(back->encoding, gensym(c.encoding));
    }
    // A conversion that went wrong quietly could still post a message, so any line at all fails
    // the test.
    for (const auto &l : zovtest::consoleLines())
        ADD_FAILURE() << l.text;
}

TEST_F(XmlTree, UnwritableNamesKeepTheOldFile)
{
    const std::string file = path("keep.xml");
    std::ofstream(file) << "old";
    // The letter sits in an element name, where XML allows no character reference, so us-ascii has
    // no way to write it.
    t_xmltree_document *d = parsed("<caf\xc3\xa9/>");
    xmltree_document_createheader(d, gensym("us-ascii"));
    t_atom name;
    atom_setsym(&name, gensym(file.c_str()));
    // The call returns 0 although nothing was written. The console line is what tells the caller
    // about the failure.
    EXPECT_EQ(xmltree_document_write(d, gensym("write"), 1, &name), 0);
    EXPECT_EQ(zovtest::consoleLines().at(0).text,
              "xmltree_document_write: cannot write " + file + " in us-ascii");
    EXPECT_EQ(fileText(file), "old");
    atom_setsym(&name, gensym((path("no/such/folder") + "/x.xml").c_str()));
    EXPECT_EQ(xmltree_document_write(parsed("<a/>"), gensym("write"), 1, &name), 0);
    // Searching backwards from position 0 can match nowhere but at the start, so this tests the
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(zovtest::consoleLines().at(0).text.rfind("xmltree_document_write: could not open file ", 0), 0u);
}

TEST_F(XmlTree, CancelledDialogsReadAndWriteNothing)
{
    // Without a name both ask the user; no panel answers here, as a cancelled dialog.
    t_xmltree_document *d = parsed("<a/>");
    EXPECT_EQ(xmltree_document_read(d, gensym("read"), 0, nullptr), -1);
    // As with files that cannot be written, writing returns 0 here, while the cancelled read above
    // returns -1.
    EXPECT_EQ(xmltree_document_write(d, gensym("write"), 0, nullptr), 0);
    EXPECT_EQ(canonical(&d->node), "E a()");
    EXPECT_EQ(d->filename, gensym(""));
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(XmlTree, PrintPostsTheOutline)
{
    t_xmltree_document *d = parsed("<a x=\"1 &lt;\">t<b/></a>");
    object_method(d, gensym("print"));
    std::vector<std::string> texts;
    for (const auto &l : zovtest::consoleLines())
        texts.push_back(l.text);
    // The outline is meant for reading and is not XML: the attribute value appears unescaped, a
    // text node is shown without its content, and each level is indented by four spaces where the
    // writer uses a tab.
    EXPECT_EQ(texts, (std::vector<std::string>{"<a x=\"1 <\">", "    <text />", "    <b />", "</a>"}));
}

TEST_F(XmlTree, EscapingAndGatheringText)
{
    struct Escape {
        const char *in;
        const char *out; // null: nothing to escape
    } escapes[] = {{"a<b", "a&lt;b"}, {"\"&>'", "&quot;&amp;&gt;'"}, {"plain", nullptr}, {"", nullptr}};
    for (const Escape &e : escapes) {
        long length = static_cast<long>(std::strlen(e.in));
        // The length goes in as the input's size and comes out as the result's: "a<b" goes from 3
        // to 6. When nothing needs escaping the result is null and the length is unchanged, so the
        // caller goes on using its own text.
        char *out = xmltree_convert_entities(e.in, &length);
        if (e.out) {
            EXPECT_STREQ(out, e.out);
            EXPECT_EQ(length, static_cast<long>(std::strlen(e.out)));
        } else {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(length, static_cast<long>(std::strlen(e.in)));
        }
        sysmem_freeptr(out);
    }

    // Runs of white space shrink to one space and double quotes become single ones. The text
    // TEXT_HERE is passed over and the blank text adds nothing, so the four nodes give "hello
    // world 'x'".
    t_xmltree_document *d = parsed("<desc>hello<b>  world\n\t\"x\"</b><i>TEXT_HERE</i><i>   </i></desc>");
    t_linklist *texts = xmltree_document_getelementsbytagname(d, gensym("text"));
    struct Gather {
        t_atom_long capacity;
        const char *expected;
    } gathers[] = {{100, "hello world 'x'"}, {8, "hello wo"}, {5, "hello"}, {0, ""}};
    for (const Gather &g : gathers) {
        // The capacity leaves out the terminator, so the buffer has one byte more. It is filled
        // with '#', so a missing terminator would show in the comparison, even at capacity 0.
        std::vector<char> buffer(static_cast<size_t>(g.capacity) + 1, '#');
        t_xml_textslurp_state state{buffer.data(), g.capacity, 0};
        // The function runs once per node with the same state, and the position carried in it is
        // what joins the texts and stops them at the capacity.
        linklist_funall(texts, zov::asMethod(&xml_textslurp), &state);
        EXPECT_STREQ(buffer.data(), g.expected);
        EXPECT_EQ(state.position, static_cast<t_atom_long>(std::strlen(g.expected)));
    }
    linklist_chuck(texts);
}

/* Trees made at random from a seed: written, read back, the same tree. */
TEST_F(XmlTree, GeneratedTreesSurviveWriteAndRead)
{
    // The standard fixes the output of this generator, and plain remainders are used in place of
    // distributions, so a given seed makes the same choices on every platform.
    std::mt19937 rng(175);
    const char *words[] = {"a", "b&c", "<x>", "\"q\"", "it's", "1.5", "]]>", "caf\xc3\xa9"};
    for (int round = 0; round < 60; ++round) {
        t_xmltree_document *d = document();
        std::vector<t_xmltree_node *> elements;
        auto *root = xmltree_document_createelement(d, gensym("root"));
        xmltree_node_appendchild(&d->node, &root->node);
        elements.push_back(&root->node);
        for (int i = 0; i < 40; ++i) {
            // The root is already in the list, so the remainder is never taken by zero. Any
            // earlier element can become a parent, which gives both wide and deep trees.
            t_xmltree_node *parent = elements[rng() % elements.size()];
            // Comments and CDATA cannot hold what us-ascii lacks: those rounds use ASCII words.
            const std::string word = words[rng() % (round % 3 == 2 ? 3 : std::size(words))];
            switch (rng() % 5) {
            case 0:
            case 1: {
                auto *e = xmltree_document_createelement(d, gensym(("e" + std::to_string(rng() % 4)).c_str()));
                xmltree_element_setattribute_sym(e, gensym("k"), gensym(word.c_str()));
                xmltree_node_appendchild(parent, &e->node);
                elements.push_back(&e->node);
                break;
            }
            case 2:
                // Two text nodes side by side would be read back as one, and the trees would
                // differ without any error in the writer.
                if (!parent->lastchild || parent->lastchild->nodetype != gensym("text"))
                    xmltree_node_appendchild(parent, &xmltree_document_createtextnode(d, word.c_str())->node);
                break;
            case 3: xmltree_node_appendchild(parent, &xmltree_document_createcdatasection(d, word.c_str())->node); break;
            default: xmltree_node_appendchild(parent, &xmltree_document_createcomment(d, word.c_str())->node); break;
            }
        }
        // The rounds take turns: one third keeps the default encoding, one third uses iso-8859-1
        // and the last uses us-ascii.
        if (round % 3 == 1)
            xmltree_document_createheader(d, gensym("iso-8859-1"));
        if (round % 3 == 2)
            xmltree_document_createheader(d, gensym("us-ascii"));
        const std::string text = written(d);
        t_xmltree_document *back = parsed(text);
        // CDATA holding "]]>" comes back as two sections: compare with that split made.
        std::string expected = canonical(&d->node);
        // The word "]]>" is written as a section with "]]" and a section with ">". The 7
        // characters of "cd[]]>]" are therefore replaced by the text of those two nodes, and the
        // replacement does not contain the pattern again.
        for (size_t at = expected.find("cd[]]>]"); at != std::string::npos; at = expected.find("cd[]]>]", at + 1))
            expected.replace(at, 7, "cd[]]]cd[>]");
        ASSERT_EQ(canonical(&back->node), expected) << text;
    }
}

/* Seeded documents of random bytes and mutated seeds, in blocks of exact sizes: whatever reads
   (whole or in part) writes out as text that reads back as the same tree. */
TEST_F(XmlTree, RandomDocumentsInExactBlocks)
{
    const std::vector<std::string> seeds = {
        "<a x=\"1\">hi <b/> there</a>",
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>caf\xe9</a>",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a q='&e;'>&e;<![CDATA[c]]><!--k--></a>",
        "<r><s a=\"&lt;&amp;&#10;\">&#1234;</s>\n<t/></r>",
        "<?xml version=\"1.0\" encoding=\"us-ascii\"?><?p d?><a>x</a>",
    };
    const size_t blocks[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 512};
    // The two bytes of the accented letter are drawn one at a time, so blocks often hold broken
    // UTF-8 as well as markup characters in odd places.
    const char alphabet[] = "<>/=\"'&;!?[]-ab x\n\xc3\xa9#CDAT";
    std::mt19937 rng(176);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seeds[rng() % seeds.size()];
        const size_t size = blocks[rng() % std::size(blocks)];
        // Every fourth round is pure random bytes, including empty input when the size is 0. The
        // others damage a valid seed, which gets much further into the parser.
        if (round % 4 == 0) {
            text.clear();
            for (size_t i = 0; i < size; ++i)
                text += static_cast<char>(rng() % 256);
        } else {
            std::string block;
            // The size of the array includes its terminator, so one is taken off to keep zero
            // bytes out of the mutated seeds.
            for (size_t i = 0; i < size; ++i)
                block += alphabet[rng() % (sizeof alphabet - 1)];
            // The extra 1 lets the block go after the last character too.
            text.insert(rng() % (text.size() + 1), block);
            // About a third of the damaged texts are also cut at a random place, which leaves
            // elements, entities and sections open.
            if (rng() % 3 == 0)
                text.resize(rng() % (text.size() + 1));
        }
        exerciseXml(text);
    }
    zovtest::consoleLines();
}

} // namespace

namespace {

/* Documents and regular-expression objects on four threads at once, one of each per thread:
   they share nothing but the kernel's global region around child edits. */
TEST_F(XmlTree, DocumentsAndPatternsOnFourThreads)
{
    // Called once before the threads start, so no thread can be inside it while others create
    // their objects.
    zovpcre_init();
    std::vector<std::thread> threads;
    // Each thread writes its own entry, and the vector is sized in advance and does not grow, so
    // no lock is needed.
    std::vector<std::string> texts(4);
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop goes on changing it; the texts are taken by
        // reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &texts] {
            for (int round = 0; round < 20; ++round) {
                const std::string doc = "<r n=\"" + std::to_string(t) + "\"><a>x " + std::to_string(round) +
                                        "</a><!--c--><![CDATA[d]]></r>";
                zovtest::xml::exerciseXml(doc);
                // In "ab12 cd 19" the first match is "ab12" with group 1 "ab", and the second is
                // "cd" with no digits. The number 19 has no letters and stays as it is, which
                // gives "<ab> <cd> 19".
                t_zovpcre *x = zovpcre_new("([a-z]+)([0-9]*)", "<%1>");
                t_atomarray *results = nullptr;
                t_string *out = nullptr;
                if (zovpcre_execute(x, ("ab12 cd " + std::to_string(round)).c_str(), &results, &out) == 0) {
                    // Each round overwrites the entry, so the comparison at the end sees round 19.
                    // Had that round failed, the text would end in an earlier number.
                    texts[static_cast<size_t>(t)] = string_getptr(out);
                    object_free(results);
                    object_free(out);
                }
                object_free(x);
            }
        });
    }
    // Joining comes before the texts are read, so all writes are finished and visible to this
    // thread.
    for (std::thread &th : threads)
        th.join();
    for (const std::string &text : texts)
        EXPECT_EQ(text, "<ab> <cd> 19");
}

} // namespace
