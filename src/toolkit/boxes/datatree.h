/* The data tree: "jdatatree", a tree whose rows are "jdatatreeitem" objects, shown in a patcher
   view as a toolkit tree view (`DataTreeComponent`) inside its owner's box. The owner supplies
   each row's text, colour, style and whether it has children through plain callbacks, and
   hears clicks, double clicks, selection and opening. "jdatatreetest" is the test owner: the
   folder tree of the default search folder. */
#ifndef ZOV_TOOLKIT_BOXES_DATATREE_H
#define ZOV_TOOLKIT_BOXES_DATATREE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"
#include "kernel/types.h"

namespace zov::toolkitboxes {
class DataTreeComponent;
class DataTreeItemComponent;
}

typedef long DATATREEITEM_STYLE; /* font style flags: 1 bold, 2 italic, 4 underlined */
typedef long DATATREEITEM_ALIGN; /* justification: 1 left, 2 right, 4 centred horizontally */

typedef struct _jdatatreeitem {
    t_object i_ob;
    t_symbol *i_name;
    void *i_data; /* the client's */
    zov::toolkitboxes::DataTreeItemComponent *i_component;
} t_jdatatreeitem;

struct _jdatatree;
typedef void (*t_datatree_openclose)(struct _jdatatree *tree, t_jdatatreeitem *item, unsigned char open);
typedef void (*t_datatree_click)(struct _jdatatree *tree, t_jdatatreeitem *item, int x, int y);
typedef void (*t_datatree_select)(struct _jdatatree *tree, t_jdatatreeitem *item, unsigned char selected);
typedef void (*t_datatree_gettext)(struct _jdatatree *tree, t_jdatatreeitem *item, char **text, long *size);
typedef void (*t_datatree_gettextstyle)(struct _jdatatree *tree, t_jdatatreeitem *item, DATATREEITEM_STYLE *style,
                                        DATATREEITEM_ALIGN *align);
typedef void (*t_datatree_gettextcolor)(struct _jdatatree *tree, t_jdatatreeitem *item, t_jrgba *colour);
typedef void (*t_datatree_paint)(struct _jdatatree *tree, t_jdatatreeitem *item);
typedef void (*t_datatree_subitems)(struct _jdatatree *tree, t_jdatatreeitem *item, unsigned char *hasSubItems);

/* The nine callback slots, in this order; null slots are skipped. */
typedef struct _jdatatree_callbacks {
    t_datatree_openclose openclose;
    t_datatree_click click;
    t_datatree_click dblclick;
    t_datatree_select select;
    t_datatree_gettext gettext;
    t_datatree_gettextstyle gettextstyle;
    t_datatree_gettextcolor gettextcolor;
    t_datatree_paint paint;
    t_datatree_subitems subitems;
} t_jdatatree_callbacks;

typedef struct _jdatatree {
    t_object t_ob;
    t_object *t_owner;
    t_jdatatreeitem *t_root;
    juce::Component::SafePointer<zov::toolkitboxes::DataTreeComponent> t_component; /* the view's */
    t_jdatatree_callbacks t_callbacks;
} t_jdatatree;

extern "C" {
t_jdatatreeitem *jdatatreeitem_new(t_symbol *name, void *data);
t_jdatatree *jdatatree_new(void);
void jdatatree_patchervis(t_jdatatree *tree, t_object *view);
void jdatatree_setrootitem(t_jdatatree *tree, t_jdatatreeitem *item);
void jdatatree_initclass(void);
void jdatatreetest_initclass(void);
}

namespace zov::toolkitboxes {

/* The folder scan of the test owner: fills the tree's root item from its box's folder. Set by
   "jdatatreetest"; any other owner's tree starts without a root item. */
using DataTreePopulate = t_jdatatreeitem *(*)(t_object *owner);
void setDataTreePopulate(t_symbol *ownerClass, DataTreePopulate populate);

class DataTreeComponent : public juce::TreeView {
public:
    explicit DataTreeComponent(t_jdatatree *tree);
    ~DataTreeComponent() override;

    t_jdatatree *tree;            /* null once the tree was freed */
    t_jdatatree_callbacks callbacks;
};

class DataTreeItemComponent : public juce::TreeViewItem {
public:
    explicit DataTreeItemComponent(t_jdatatreeitem *item);
    ~DataTreeItemComponent() override;

    bool mightContainSubItems() override;
    void paintItem(juce::Graphics &g, int width, int height) override;
    void itemOpennessChanged(bool isNowOpen) override;
    void itemClicked(const juce::MouseEvent &e) override;
    void itemDoubleClicked(const juce::MouseEvent &e) override;
    void itemSelectionChanged(bool isNowSelected) override;

    t_jdatatreeitem *item; /* null once the item object went */
    char flag = 1;
    t_symbol *name;
    void *data;

private:
    DataTreeComponent *treeComponent() const;
    bool callable() const;
};

} // namespace zov::toolkitboxes

#endif
