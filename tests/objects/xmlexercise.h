/* What the XML suites and the fuzz target share: a tree as comparable text, and the check of
   one input (read, written, read back as the same tree, freed). */
#ifndef ZOV_TESTS_OBJECTS_XMLEXERCISE_H
#define ZOV_TESTS_OBJECTS_XMLEXERCISE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "objects/xmltree.h"

namespace zovtest::xml {

inline t_xmltree_node *node(void *x)
{
    return static_cast<t_xmltree_node *>(x);
}

inline std::string data(t_xmltree_node *x)
{
    auto *c = reinterpret_cast<t_xmltree_charnode *>(x);
    return c->data ? std::string(c->data, static_cast<size_t>(c->length)) : "(none)";
}

inline std::vector<t_xmltree_node *> children(t_xmltree_node *x)
{
    std::vector<t_xmltree_node *> out;
    for (t_xmltree_node *c = x->firstchild; c; c = c->nextsibling)
        out.push_back(c);
    return out;
}

inline std::string valueText(t_xmltree_node *x)
{
    char *text = nullptr;
    long size = 0;
    xmltree_node_getnodevalasstring(x, &size, &text);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

/* Text as the writer keeps it: lines with their white space trimmed, empty ones left out. */
inline std::string trimmed(const std::string &s)
{
    std::string out;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = s.size();
        const std::string line = s.substr(at, end - at);
        const size_t a = line.find_first_not_of(" \t\f\v");
        if (a != std::string::npos)
            out += (out.empty() ? "" : "\n") + line.substr(a, line.find_last_not_of(" \t\f\v") - a + 1);
        at = end + 1;
    }
    return out;
}

/* An attribute value as a parser reads it back: tabs and line breaks become spaces. */
inline std::string attributeText(std::string s)
{
    for (char &c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

/* A tree as text for comparison: text trimmed (white-space-only text left out), the rest as
   it is. Walked with a stack like the code under test. */
inline std::string canonical(t_xmltree_node *root)
{
    std::string out;
    std::vector<std::pair<t_xmltree_node *, bool>> work;
    std::vector<t_xmltree_node *> kids = children(root);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        work.push_back({*it, false});
    while (!work.empty()) {
        auto [n, closing] = work.back();
        work.pop_back();
        if (closing) {
            out += ")";
            continue;
        }
        const std::string type = n->nodetype->s_name;
        if (type == "text") {
            const std::string t = trimmed(data(n));
            if (!t.empty())
                out += "T[" + t + "]";
            continue;
        }
        if (type == "comment" || type == "cdata") {
            out += type.substr(0, 2) + "[" + data(n) + "]";
            continue;
        }
        out += std::string("E ") + n->nodename->s_name;
        for (t_llelem *e = n->attributes ? n->attributes->head : nullptr; e; e = e->next)
            out += std::string(" ") + node(e->thing)->nodename->s_name + "=" + attributeText(valueText(node(e->thing)));
        out += "(";
        work.push_back({n, true});
        kids = children(n);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            work.push_back({*it, false});
    }
    return out;
}

/* One input: read (whole or in part), written, and, when it holds an element, read back as
   the same tree. Whatever the bytes, nothing crashes, leaks or fails to read back. */
inline void exerciseXml(const std::string &text)
{
    auto *d = static_cast<t_xmltree_document *>(object_new(gensym("nobox"), gensym("xmltree_document")));
    ASSERT_NE(d, nullptr);
    xmltree_document_read_frombuffer(d, text.data(), static_cast<t_atom_long>(text.size()));
    std::string out;
    const bool wrote = zov::objects::xmlDocumentText(d, out);
    EXPECT_TRUE(wrote) << text;
    bool hasElement = false;
    for (t_xmltree_node *n = d->node.firstchild; n; n = n->nextsibling)
        hasElement = hasElement || n->nodetype == gensym("element");
    if (wrote && hasElement) {
        auto *back = static_cast<t_xmltree_document *>(object_new(gensym("nobox"), gensym("xmltree_document")));
        EXPECT_EQ(xmltree_document_read_frombuffer(back, out.data(), static_cast<t_atom_long>(out.size())), 0)
            << text << "\n--\n" << out;
        EXPECT_EQ(canonical(&back->node), canonical(&d->node)) << text;
        object_free(back);
    }
    object_free(d);
}

} // namespace zovtest::xml

#endif
