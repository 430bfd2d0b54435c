/* "refbar", the sectioned list of the reference sidebar: the inlets, outlets, arguments,
   messages, attributes, examples, related documents, tags and constructors of a class, or a
   code-generation patcher's operators by category. Its items are the object lists'
   `obc_objectinfo`; the box keeps them in categories that a text filter narrows, and its view
   component shows them in a sectioned list whose rows open their documentation on a double
   click and drag into a patcher. Main thread only. */
#ifndef ZOV_DOCS_REFERENCE_REFBAR_H
#define ZOV_DOCS_REFERENCE_REFBAR_H

#include "browserui/explorer/obc.h"
#include "kernel/linklist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _refbar_catinfo {
    t_symbol *key;
    t_symbol *label;
    t_atom_long count; /* items passing the filter */
    t_linklist *items; /* of t_obc_objectinfo, owned */
    char open;
    char showall;
} t_refbar_catinfo;

/* The item's display name and digest from the entry of its name in the dictionary; empty
   texts and the placeholders "TEXT HERE" and "TEXT_HERE" leave them as they were. */
void objectinfo_getdocinfo(t_obc_objectinfo *item, t_dictionary *dictionary);
/* Opens the item's documentation by its kind: tutorials and vignettes (and topics) through
   the application's "showdoc", objects through their help; other kinds open nothing. */
void objectinfo_open(t_obc_objectinfo *item);

void refbar_initclass(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace juce {
class Component;
}

namespace zov::toolkit {
class HierarchicalListBoxModel;
class HierarchicalListBox;
} // namespace zov::toolkit

namespace zov::docs {

/* What a test reads of a box: its categories in display order, and its filter texts. */
struct RefbarSection {
    std::string key;
    std::string label;
    long count;
    std::vector<std::string> items;
    std::vector<std::string> kinds;
};
std::vector<RefbarSection> refbarSections(t_object *box);
std::string refbarFilterText(t_object *box, bool startsWith);
/* The component of the box's view and its list, or null before a view exists. */
juce::Component *refbarComponent(t_object *box);
toolkit::HierarchicalListBox *refbarList(t_object *box);
toolkit::HierarchicalListBoxModel *refbarModel(t_object *box);

} // namespace zov::docs
#endif

#endif
