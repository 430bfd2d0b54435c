/* The data tree and its items.

   Ownership runs one way: a row's component belongs to its parent row (the toolkit's items
   delete their sub-items), the root row to the tree component, the tree component to the view.
   Deleting a row's component sends "free_cb" to its item object, which frees the object, whose
   clients hear "free". Either side may go first: an item object freed by its client clears its
   row's pointer to it (a row no tree holds goes with it), and a tree freed while its view
   lives clears the tree component's pointer and callbacks, so no callback reaches a freed
   tree or item. */
#include "toolkit/boxes/datatree.h"

#include <map>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "zov/patcher.h"

namespace zov::toolkitboxes {

namespace {

// A function-local static is built on its first use, so a class may register its function during
// start-up whatever order the program's other statics are built in. The key is the class name's
// symbol, compared by pointer.
std::map<t_symbol *, DataTreePopulate> &dataTreePopulates()
{
    static std::map<t_symbol *, DataTreePopulate> populates;
    return populates;
}

// A name the toolkit doesn't know gives white. At half alpha the fill lets what lies beneath show
// through, so a selected odd row shows both of its colours mixed.
juce::Colour namedAtHalf(const char *name)
{
    return juce::Colours::findColourForName(name, juce::Colours::white).withAlpha(0.5f);
}

} // namespace

// A second call for the same class replaces the first function. The map is read when a view opens,
// so trees already shown keep their rows.
void setDataTreePopulate(t_symbol *ownerClass, DataTreePopulate populate) { dataTreePopulates()[ownerClass] = populate; }

// The slots start out null, so rows attached before the callbacks are copied in answer from their
// own state and call nothing of the owner's.
DataTreeComponent::DataTreeComponent(t_jdatatree *t) : tree(t), callbacks{} {}

DataTreeComponent::~DataTreeComponent()
{
    // The toolkit's tree view doesn't own its root item, so the root is deleted here, and only
    // after the view has let go of it. Deleting it takes the rows below along, each freeing its
    // item object in its own destructor.
    juce::TreeViewItem *root = getRootItem();
    setRootItem(nullptr);
    delete root;
}

// Name and data are copied from the item object, so the row can still paint its name after that
// object has gone.
DataTreeItemComponent::DataTreeItemComponent(t_jdatatreeitem *i)
    : item(i), name(i ? i->i_name : nullptr), data(i ? i->i_data : nullptr)
{
    setLinesDrawnForSubItems(true);
}

DataTreeItemComponent::~DataTreeItemComponent()
{
    // Both pointers are cleared before "free_cb" is sent. That message ends in datatreeitemFree,
    // which finds no component and returns; with the link still in place it would reach back into
    // a row already being destroyed. The sub-items go after this body, in the base class, so a
    // parent's item is freed before its children's.
    if (t_jdatatreeitem *i = item) {
        item = nullptr;
        i->i_component = nullptr;
        object_method(i, gensym("free_cb"));
    }
}

// Null while the row isn't in a tree view, for instance between its creation and its adding to a
// parent.
DataTreeComponent *DataTreeItemComponent::treeComponent() const
{
    return dynamic_cast<DataTreeComponent *>(getOwnerView());
}

// The condition for passing the tree and item to a callback. It doesn't look at the callback slot
// itself, which each caller tests separately.
bool DataTreeItemComponent::callable() const
{
    const DataTreeComponent *c = treeComponent();
    return item && c && c->tree;
}

bool DataTreeItemComponent::mightContainSubItems()
{
    DataTreeComponent *c = treeComponent();
    if (!c || !c->callbacks.subitems)
        return getNumSubItems() > 0;
    // The answer starts at 0, so a row whose item object has gone shows no sub-items once a
    // "subitems" slot is set, whatever rows it really holds.
    unsigned char has = 0;
    if (callable())
        c->callbacks.subitems(c->tree, item, &has);
    return has != 0;
}

void DataTreeItemComponent::paintItem(juce::Graphics &g, int width, int height)
{
    DataTreeComponent *c = treeComponent();
    if (!c || c->callbacks.paint)
        return;
    // These values stand when a slot is null or its callback writes nothing: opaque black, plain,
    // left aligned, and the row's own name as text.
    t_jrgba colour{0, 0, 0, 1};
    DATATREEITEM_STYLE style = 0;
    DATATREEITEM_ALIGN align = 1;
    char *text = nullptr;
    long size = 0;
    // Each callback may free the tree or the item: asked again before the next.
    if (c->callbacks.gettextcolor && callable())
        c->callbacks.gettextcolor(c->tree, item, &colour);
    if (c->callbacks.gettextstyle && callable())
        c->callbacks.gettextstyle(c->tree, item, &style, &align);
    if (c->callbacks.gettext && callable())
        c->callbacks.gettext(c->tree, item, &text, &size);
    t_symbol *font = systemfontsym();
    // The mask keeps the three font flags and drops other bits: a style of 6 gives italic and
    // underlined, and 9 gives plain bold.
    g.setFont(juce::Font(font ? juce::String::fromUTF8(font->s_name) : juce::String(), 14.0f,
                         static_cast<int>(style & 7)));
    // A positive size bounds the text in bytes; zero or less reads up to the terminating null.
    // Without text from the callback the name copied at construction is shown.
    const juce::String shown = text ? juce::String::fromUTF8(text, size > 0 ? static_cast<int>(size) : -1)
                                    : juce::String::fromUTF8(name ? name->s_name : "");
    // The row number counts the rows shown in the whole tree, not those under one parent, so the
    // stripes keep alternating across levels. The selection is filled after the stripe and so lies
    // over it.
    if (getRowNumberInTree() % 2) {
        g.setColour(namedAtHalf("honeydew"));
        g.fillRect(0, 0, width, 20);
    }
    if (isSelected()) {
        g.setColour(namedAtHalf("powderblue"));
        g.fillRect(0, 0, width, 20);
    }
    g.setColour(juce_color_from_jrgba(&colour));
    g.drawText(shown, 0, 0, width, height, juce::Justification(static_cast<int>(align)), true);
    // The callback's buffer passes to this method, so a "gettext" callback must allocate it with
    // the kernel's memory functions and not keep it.
    if (text)
        sysmem_freeptr(text);
}

void DataTreeItemComponent::itemOpennessChanged(bool isNowOpen)
{
    DataTreeComponent *c = treeComponent();
    // The callback may free the tree or the item, so the call comes last and nothing of either is
    // read afterwards. The click and selection methods below follow the same pattern.
    if (c && c->callbacks.openclose && callable())
        c->callbacks.openclose(c->tree, item, isNowOpen ? 1 : 0);
}

void DataTreeItemComponent::itemClicked(const juce::MouseEvent &e)
{
    DataTreeComponent *c = treeComponent();
    if (c && c->callbacks.click && callable())
        c->callbacks.click(c->tree, item, e.x, e.y);
}

void DataTreeItemComponent::itemDoubleClicked(const juce::MouseEvent &e)
{
    DataTreeComponent *c = treeComponent();
    if (c && c->callbacks.dblclick && callable())
        c->callbacks.dblclick(c->tree, item, e.x, e.y);
}

void DataTreeItemComponent::itemSelectionChanged(bool isNowSelected)
{
    DataTreeComponent *c = treeComponent();
    if (c && c->callbacks.select && callable())
        c->callbacks.select(c->tree, item, isNowSelected ? 1 : 0);
}

} // namespace zov::toolkitboxes

using zov::toolkitboxes::DataTreeComponent;
using zov::toolkitboxes::DataTreeItemComponent;

namespace {

// Both are set together at the end of jdatatree_initclass, and g_datatree doubles as the mark that
// the classes exist.
t_class *g_datatreeitem = nullptr;
t_class *g_datatree = nullptr;

void *datatreeitemNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_jdatatreeitem *>(object_alloc(g_datatreeitem));
    if (!x)
        return nullptr;
    // A first argument that is missing or not a symbol gives the empty name. Data and row stay
    // null here; jdatatreeitem_new fills them in.
    x->i_name = argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym("");
    x->i_data = nullptr;
    x->i_component = nullptr;
    return x;
}

void datatreeitemFree(t_jdatatreeitem *x)
{
    DataTreeItemComponent *c = x->i_component;
    if (!c)
        return;
    // The link is cut on both sides before a possible delete, so the row's destructor finds no
    // item and doesn't send "free_cb" to an object already being freed. A row held by a parent or
    // a view stays where it is.
    x->i_component = nullptr;
    c->item = nullptr;
    // A row that no tree holds belongs to nobody else.
    if (!c->getParentItem() && !c->getOwnerView())
        delete c;
}

// Sent by the row's destructor, which has already cleared i_component, so the free method that
// follows has no row left to deal with.
void datatreeitemFreeCallback(t_jdatatreeitem *x)
{
    object_post(&x->i_ob, "freeing jdatatreeitem (callback from Component)");
    object_free(x);
}

void datatreeForgetRoot(t_jdatatree *x)
{
    // Clearing t_root before detaching keeps datatreeNotify from matching this item again. The row
    // itself stays in the view; only the following ends.
    if (t_jdatatreeitem *root = x->t_root) {
        x->t_root = nullptr;
        object_detach_byptr(x, root);
    }
}

t_zov_err datatreeNotify(t_jdatatree *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // Compared by pointer alone, so a notice from an item that is no longer the root changes
    // nothing.
    if (sender && sender == x->t_root && msg == gensym("free"))
        datatreeForgetRoot(x);
    return ZOV_ERR_NONE;
}

void *datatreeNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<t_jdatatree *>(object_alloc(g_datatree));
    if (!x)
        return nullptr;
    x->t_owner = nullptr;
    x->t_root = nullptr;
    // The class knows the struct only by its size, so this C++ member is constructed in place here
    // and destroyed by hand in datatreeFree. Assigning to it before this line would work on raw
    // memory.
    new (&x->t_component) juce::Component::SafePointer<DataTreeComponent>();
    x->t_callbacks = {};
    return x;
}

void datatreeFree(t_jdatatree *x)
{
    datatreeForgetRoot(x);
    // The view owns the component, so it is emptied and left standing; its rows then answer from
    // their own state.
    if (DataTreeComponent *c = x->t_component.getComponent()) {
        c->tree = nullptr;
        c->callbacks = {};
    }
    x->t_component.~SafePointer();
}

} // namespace

extern "C" {

// The name travels as an atom to datatreeitemNew, while the data pointer is stored afterwards.
// Until the row is added to a tree it belongs to the item, and freeing the item deletes it.
t_jdatatreeitem *jdatatreeitem_new(t_symbol *name, void *data)
{
    jdatatree_initclass();
    t_atom a;
    atom_setsym(&a, name ? name : gensym(""));
    auto *x = static_cast<t_jdatatreeitem *>(object_new_typed(gensym("nobox"), gensym("jdatatreeitem"), 1, &a));
    if (!x)
        return nullptr;
    // Set before the row is made, because the row's constructor copies it.
    x->i_data = data;
    x->i_component = new DataTreeItemComponent(x);
    return x;
}

t_jdatatree *jdatatree_new(void)
{
    jdatatree_initclass();
    return static_cast<t_jdatatree *>(object_new_typed(gensym("nobox"), gensym("jdatatree"), 0, nullptr));
}

// Without a live component nothing happens and the item stays the caller's. A null item, or one
// without a row, empties the view.
void jdatatree_setrootitem(t_jdatatree *tree, t_jdatatreeitem *item)
{
    DataTreeComponent *c = tree ? tree->t_component.getComponent() : nullptr;
    if (!c)
        return;
    // The old root is forgotten before its row is deleted, so its "free" doesn't come back to this
    // tree as news about the current root.
    if (tree->t_root && tree->t_root != item)
        datatreeForgetRoot(tree);
    juce::TreeViewItem *previous = c->getRootItem();
    if (item && item->i_component) {
        // Setting the root already shown must not reach the delete, which would destroy the very
        // row being set.
        if (previous != item->i_component) {
            c->setRootItem(item->i_component);
            delete previous; // the tree's rows; deleting frees their items
        }
        if (tree->t_root != item) {
            tree->t_root = item;
            // When the registering attach fails, the plain one is tried, so that the root's "free"
            // can still arrive.
            if (object_attach_byptr_register(tree, item, gensym("nobox")) != ZOV_ERR_NONE)
                object_attach_byptr(tree, item);
        }
        return;
    }
    c->setRootItem(nullptr);
    delete previous;
}

void jdatatree_patchervis(t_jdatatree *tree, t_object *view)
{
    if (!tree || !view)
        return;
    auto *c = new DataTreeComponent(tree);
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), tree->t_owner, static_cast<juce::Component *>(c));
    // A view that takes the component makes it a child. No parent after the message means it was
    // refused, and it is still ours to delete.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    // The old root belongs to the component of an earlier view, so it is let go before t_component
    // names the new one. The new pointer must be in place before jdatatree_setrootitem, which does
    // nothing without it.
    datatreeForgetRoot(tree);
    tree->t_component = c;
    auto &populates = zov::toolkitboxes::dataTreePopulates();
    // An owner is matched by its class name; a tree without an owner, or of a class that
    // registered nothing, starts empty.
    auto found = tree->t_owner ? populates.find(object_classname(tree->t_owner)) : populates.end();
    if (found != populates.end())
        jdatatree_setrootitem(tree, found->second(tree->t_owner));
    // Copied last, so building the rows and setting the root call none of the owner's functions.
    c->callbacks = tree->t_callbacks;
}

void jdatatree_initclass(void)
{
    if (g_datatree)
        return;
    t_class *item = class_new("jdatatreeitem", zov::asMethod(&datatreeitemNew), zov::asMethod(&datatreeitemFree),
                              sizeof(t_jdatatreeitem), nullptr, ATOM_VARLIST, 0);
    t_class *tree = class_new("jdatatree", zov::asMethod(&datatreeNew), zov::asMethod(&datatreeFree),
                              sizeof(t_jdatatree), nullptr, ATOM_VARLIST, 0);
    if (!item || !tree)
        return;
    class_addmethod(item, zov::asMethod(&datatreeitemFreeCallback), "free_cb", 0);
    class_register(gensym("nobox"), item);
    class_addmethod(tree, zov::asMethod(&datatreeNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), tree);
    // Stored only once both classes are complete. If either can't be made, both pointers stay null
    // and a later call tries again.
    g_datatreeitem = item;
    g_datatree = tree;
}

} // extern "C"
