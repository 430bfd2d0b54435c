/* The drag list and its tree view. The owner's answers are taken as given but kept sane: a
   count below 1 makes no rows, a row height that is not a finite positive number is refused.
   Presses, releases, moves and drags reach the rows through the tree items' own mouse calls:
   presses and releases only for a row whose owner wants the click, drags for one that wants
   the drag, the others selecting and dragging out as any tree does. */
#include "toolkit/boxes/playlist.h"
#include "toolkit/dragobject.h"

#include <cmath>
#include <new>
#include <vector>

#include "box/boxaccessors.h"
#include "graphics/jgraphics.h"
#include "graphics/modifiers.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "view/patcherview.h"

namespace zov::toolkitboxes {

namespace {

/* A drag of the owner is a drag object holding it; a description names the live drag only. */
PlaylistSeams g_playlistSeams{
    [](t_object *owner) {
        // The drag object turns the owner into a string, which is what JUCE carries during a drag;
        // dragObjectFor makes the way back from that string.
        t_jdrag *drag = jdrag_new();
        jdrag_addsource(&drag->ob, owner, nullptr);
        return std::string(jdrag_tostring(&drag->ob));
    },
    [](const juce::String &description) -> t_object * {
        t_jdrag *drag = jdrag_fromstring(description.toRawUTF8());
        return drag ? &drag->ob : nullptr;
    },
    [](long, t_symbol **, t_object *, long, long) -> long { return -1; },
    [](t_object *, t_object *, t_object *) -> juce::Component * { return nullptr; },
    [](juce::Component *) {}};

/* The list and the grid in one place, each filling it; one of them shown. */
class DraglistHolder : public juce::Component {
public:
    // Starts with the list shown and the grid hidden; draglist_showview later swaps the two.
    DraglistHolder(juce::Component *list, juce::Component *grid)
    {
        addAndMakeVisible(list);
        addChildComponent(grid);
    }
    // The holder owns both children, so deleting it is enough when a view does not take it.
    ~DraglistHolder() override { deleteAllChildren(); }
    void resized() override
    {
        for (juce::Component *c : getChildren())
            c->setBounds(getLocalBounds());
    }
};

// An owner that is missing or lacks the message counts as answering 0. The result comes back as a
// pointer and is read as an integer.
long ask(t_object *owner, const char *message)
{
    return owner && zgetfn(owner, gensym(message)) ? reinterpret_cast<t_atom_long>(object_method(owner, gensym(message)))
                                                   : 0;
}

// The fallback is passed by value and doubles as the buffer the attribute is read into, so a
// missing attribute returns it unchanged.
t_jrgba colourOf(t_object *owner, const char *name, t_jrgba otherwise)
{
    if (owner && object_attr_get(owner, gensym(name)))
        object_attr_getjrgba(owner, gensym(name), &otherwise);
    return otherwise;
}

/* Files as path symbols, for "candropfiles" and "dropfiles". */
std::vector<t_atom> pathAtoms(const juce::StringArray &files)
{
    std::vector<t_atom> atoms;
    for (const juce::String &f : files)
        atoms.push_back(zov::symbolAtom(gensym(f.toRawUTF8())));
    return atoms;
}

} // namespace

// Empty functions are skipped, so a caller can replace a single seam and keep the others as they
// are.
void setPlaylistSeams(const PlaylistSeams &seams)
{
    if (seams.dragDescription)
        g_playlistSeams.dragDescription = seams.dragDescription;
    if (seams.dragObjectFor)
        g_playlistSeams.dragObjectFor = seams.dragObjectFor;
    if (seams.popupMenu)
        g_playlistSeams.popupMenu = seams.popupMenu;
    if (seams.makeThumbnailGrid)
        g_playlistSeams.makeThumbnailGrid = seams.makeThumbnailGrid;
    if (seams.refreshThumbnailGrid)
        g_playlistSeams.refreshThumbnailGrid = seams.refreshThumbnailGrid;
}

// Any index but 0 is taken as it stands. For 0 the release point decides between the front and the
// end: with 5 rows of height 30 and a top of 0, a release at y 40 lies below 15 and gives 5, while
// one at y 10 gives 0.
int dropInsertIndex(int treeIndex, int itemCount, int lastReleaseY, int itemHeight, int componentTop)
{
    if (treeIndex != 0)
        return treeIndex;
    if (itemCount <= 0)
        return 0;
    return lastReleaseY > itemHeight / 2 + componentTop ? itemCount : 0;
}

// The tree wants whole pixels: a row height of 22.5 becomes 23.
int PlaylistItem::getItemHeight() const { return static_cast<int>(std::lround(component->getRowHeight())); }

void PlaylistItem::paintItem(juce::Graphics &g, int width, int height)
{
    if (index < 0)
        return;
    // Kept for sendMouse, which gives the owner the width of the last paint along with each mouse
    // message.
    paintedWidth = width;
    t_object *owner = component->owner, *view = component->view;
    method m = owner ? zgetfn(owner, gensym("paintitem")) : nullptr;
    if (!m)
        return;
    t_jgraphics *jg = jgraphics_create_internal(g, juce::AffineTransform(), width, height);
    if (!jg)
        return;
    // The owner draws through the view, so the view borrows this row's context for the length of
    // the call. It is taken back before the context is destroyed, or the view would keep a
    // dangling one.
    if (view)
        patcherview_set_jgraphics(view, jg);
    jgraphics_save(jg);
    jgraphics_rectangle(jg, 0, 0, width, height);
    jgraphics_clip(jg, 0, 0, width, height);
    jgraphics_new_path(jg);
    // The owner gets both numbers: index is the row number given when the item was made, position
    // is where the item now stands under its parent.
    const int position = getParentItem() ? getIndexInParent() : 0;
    m(owner, view, static_cast<t_atom_long>(index), static_cast<t_atom_long>(position), static_cast<double>(width),
      static_cast<double>(height));
    // Drops any path the owner left unfinished; the restore then undoes its clip and other state.
    jgraphics_new_path(jg);
    jgraphics_restore(jg);
    if (view)
        patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

// Sends the row, the point, the painted width and the modifiers to the owner and returns its
// answer, or 0 when it has no such message. The last three are passed as addresses of locals, so
// they are valid only during the call.
long PlaylistItem::sendMouse(const char *message, const juce::MouseEvent &e, bool rowRelative)
{
    t_object *owner = component->owner;
    method m = owner ? zgetfn(owner, gensym(message)) : nullptr;
    if (!m || index < 0)
        return 0;
    // With rowRelative, y arrives measured from the top of the list and the rows above are
    // subtracted: in row 3 at height 30, a y of 100 becomes 10.
    double point[2] = {e.position.x, e.position.y - (rowRelative ? index * component->getRowHeight() : 0.0)};
    double width = paintedWidth;
    long modifiers = zov_modifiers_from_juce_modifier_keys(e.mods, 0);
    return reinterpret_cast<t_atom_long>(m(owner, static_cast<t_atom_long>(index), point, &width, &modifiers));
}

void PlaylistItem::itemClicked(const juce::MouseEvent &e)
{
    // A popup click never reaches the owner as "itemclicked"; it asks for a menu instead.
    if (!e.mods.isPopupMenu()) {
        sendMouse("itemclicked", e, false);
        return;
    }
    t_object *owner = component->owner;
    if (!owner || !zgetfn(owner, gensym("getcontextualmenu")))
        return;
    long count = 0;
    t_symbol **names = nullptr;
    object_method(owner, gensym("getcontextualmenu"), static_cast<t_atom_long>(index), &count, &names);
    if (count <= 0 || !names)
        return;
    const juce::Point<int> at = e.getScreenPosition();
    // Copied because this item may be deleted while the menu is open, after which its members
    // can't be read.
    const int row = index;
    juce::Component::SafePointer<PlaylistComponent> alive(component);
    // An answer of -1 means nothing was chosen, and the owner is then told nothing. The default
    // seam gives that answer without showing a menu.
    const long chosen = g_playlistSeams.popupMenu(count, names, component->view, at.x, at.y);
    // The menu ran modally: the view may have freed the list, this row with it, meanwhile.
    if (chosen != -1 && alive && zgetfn(owner, gensym("contextualmenuresult")))
        object_method(owner, gensym("contextualmenuresult"), static_cast<t_atom_long>(row),
                      static_cast<t_atom_long>(chosen));
}

void PlaylistItem::itemDrag(const juce::MouseEvent &e) { sendMouse("itemdragged", e, false); }
void PlaylistItem::itemMouseDown(const juce::MouseEvent &e) { sendMouse("itemmousedown", e, true); }
void PlaylistItem::itemMouseUp(const juce::MouseEvent &e) { sendMouse("itemmouseup", e, true); }
// The tree hands moves over in the row's own coordinates: y is already the row's.
void PlaylistItem::itemMouseEnter(const juce::MouseEvent &e) { sendMouse("itemmouseenter", e, false); }
void PlaylistItem::itemMouseMove(const juce::MouseEvent &e) { sendMouse("itemmousemove", e, false); }
void PlaylistItem::itemMouseExit(const juce::MouseEvent &e) { sendMouse("itemmouseexit", e, false); }
// An owner without this message answers 0 through sendMouse, so the row keeps the tree's ordinary
// clicks; wantsMouseDrag works the same way.
bool PlaylistItem::wantsMouseClick(const juce::MouseEvent &e) { return sendMouse("wantsmouseclick", e, true) != 0; }
bool PlaylistItem::wantsMouseDrag(const juce::MouseEvent &e) { return sendMouse("wantsmousedrag", e, true) != 0; }

void PlaylistItem::itemDoubleClicked(const juce::MouseEvent &e) { sendMouse("itemdoubleclicked", e, false); }

void PlaylistItem::itemSelectionChanged(bool isNowSelected)
{
    t_object *owner = component->owner;
    if (owner && zgetfn(owner, gensym("itemselected")))
        object_method(owner, gensym("itemselected"), static_cast<t_atom_long>(isNowSelected ? index : 0));
}

juce::String PlaylistItem::getTooltip()
{
    t_object *owner = component->owner;
    t_symbol *hint = nullptr;
    if (owner && zgetfn(owner, gensym("getitemhint")))
        object_method(owner, gensym("getitemhint"), static_cast<t_atom_long>(index), &hint);
    // Without a hint the string is empty, which JUCE shows as no tooltip.
    return hint ? juce::String::fromUTF8(hint->s_name) : juce::String();
}

juce::var PlaylistItem::getDragSourceDescription()
{
    t_object *owner = component->owner;
    t_symbol *name = nullptr, *role = nullptr;
    // The owner has to answer non-zero for a drag to start; the empty value returned otherwise
    // tells the tree not to begin one.
    if (!owner || !zgetfn(owner, gensym("getdragdescription")) ||
        !object_method(owner, gensym("getdragdescription"), static_cast<t_atom_long>(index), &name, &role))
        return {};
    // Role and name are set on the owner before the description is made, so the drag object is
    // created from an owner already prepared for it.
    if (role)
        object_attr_setsym(owner, gensym("dragrole"), role);
    if (name && zgetfn(owner, gensym("setname")))
        object_method(owner, gensym("setname"), name);
    const std::string description = g_playlistSeams.dragDescription(owner);
    return description.empty() ? juce::var() : juce::var(juce::String(description));
}

// The first number says whether the drop is on a row, the second where. A drop on row 2 gives {1,
// 2}; an item with a negative index, which stands for no row, gives {0, insertion index}.
std::pair<long, long> PlaylistItem::dropTarget(int insertIndex) const
{
    if (index >= 0)
        return {1, index};
    const juce::Point<int> released = component->lastRelease();
    // The release point is already relative to the list component, hence a top of 0.
    return {0, dropInsertIndex(insertIndex, component->itemCount(), released.y, getItemHeight(), 0)};
}

bool PlaylistItem::isInterestedInFileDrag(const juce::StringArray &files)
{
    t_object *owner = component->owner;
    if (!owner || !zgetfn(owner, gensym("candropfiles")))
        return false;
    std::vector<t_atom> atoms = pathAtoms(files);
    return object_method(owner, gensym("candropfiles"), static_cast<t_atom_long>(index),
                         static_cast<t_atom_long>(atoms.size()), atoms.data()) != nullptr;
}

void PlaylistItem::filesDropped(const juce::StringArray &files, int insertIndex)
{
    t_object *owner = component->owner;
    method m = owner ? zgetfn(owner, gensym("dropfiles")) : nullptr;
    if (!m)
        return;
    std::vector<t_atom> atoms = pathAtoms(files);
    const auto [onItem, at] = dropTarget(insertIndex);
    // "dropfiles" takes the place first and the on-row flag second, the reverse of "item_dragdrop"
    // in itemDropped. A non-zero answer rebuilds the tree, which deletes the rows, this one
    // included, so nothing may touch the item after that call.
    if (m(owner, static_cast<t_atom_long>(at), static_cast<t_atom_long>(onItem), static_cast<t_atom_long>(atoms.size()),
          atoms.data()))
        component->regenerateTree();
}

bool PlaylistItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &source)
{
    t_object *drag = g_playlistSeams.dragObjectFor(source.description.toString());
    t_object *owner = component->owner;
    // A description that names no live drag gives null, so drags from elsewhere are refused.
    if (!drag || !owner || !zgetfn(owner, gensym("item_acceptsdrag")))
        return false;
    // No row is passed, so the answer depends on the drag and the owner and not on the item under
    // the mouse.
    return object_method(owner, gensym("item_acceptsdrag"), nullptr, nullptr, drag) != nullptr;
}

void PlaylistItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &source, int insertIndex)
{
    t_object *drag = g_playlistSeams.dragObjectFor(source.description.toString());
    t_object *owner = component->owner;
    if (!drag || !owner || !zgetfn(owner, gensym("item_dragdrop")))
        return;
    const auto [onItem, at] = dropTarget(insertIndex);
    // As with files, the rebuild can delete this item and has to stay the last step.
    if (object_method(owner, gensym("item_dragdrop"), static_cast<t_atom_long>(onItem), static_cast<t_atom_long>(at), drag))
        component->regenerateTree();
}

PlaylistComponent::PlaylistComponent(t_object *v, t_draglist *l, t_object *o, double height)
    : view(v), list(l), owner(o), root(std::make_unique<PlaylistRootItem>(this)), rowHeight(height)
{
    background = colourOf(owner, "bgcolor", {1, 1, 1, 1});
    separator = colourOf(owner, "elementcolor", {0.8, 0.8, 0.8, 1});
    tree.setIndentSize(0);
    tree.setOpenCloseButtonsVisible(false);
    tree.setDefaultOpenness(true);
    tree.setRootItem(root.get());
    tree.setRootItemVisible(false);
    tree.setMultiSelectEnabled(false);
    tree.setColour(juce::TreeView::dragAndDropIndicatorColourId, juce::Colours::orangered);
    // A transparent tree lets the background and separator lines drawn by paint show through.
    tree.setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(tree);
    regenerateTree();
    // The true also brings in events of nested children; releases over the rows would otherwise go
    // unseen.
    addMouseListener(&releaseListener, true);
}

PlaylistComponent::~PlaylistComponent()
{
    removeMouseListener(&releaseListener);
    // The tree does not own its root item, so it must let go of it before the members are
    // destroyed.
    tree.setRootItem(nullptr);
}

void PlaylistComponent::ReleaseListener::mouseUp(const juce::MouseEvent &e)
{
    // Remembered for dropTarget, and converted because the release usually happens in a child
    // component.
    component.release = e.getEventRelativeTo(&component).getPosition();
}

void PlaylistComponent::paint(juce::Graphics &g)
{
    g.fillAll(juce_color_from_jrgba(&background));
    g.setColour(juce_color_from_jrgba(&separator));
    const int bottom = g.getClipBounds().getBottom();
    // Lines go on below the last row down to the clip's bottom. The height has to be positive or
    // the loop would not end; draglist_size refuses others and draglist_new starts at 30.
    // Fractions add up before truncation: 22.5 puts lines at 0, 22, 45 and 67.
    for (double y = 0; y <= bottom; y += rowHeight)
        g.fillRect(0, static_cast<int>(y), getWidth(), 1);
}

void PlaylistComponent::resized() { tree.setBounds(getLocalBounds()); }

int PlaylistComponent::itemCount() const { return root->getNumSubItems(); }

void PlaylistComponent::regenerateTree()
{
    // Deletes the old rows, so pointers to them are dead from here on. Row numbers are handed out
    // anew from 0, which is why a change in the owner's items calls for a rebuild and not just a
    // repaint.
    root->clearSubItems();
    const long count = ask(owner, "getnumitems");
    for (long i = 0; i < count; ++i)
        root->addSubItem(new PlaylistItem(this, static_cast<int>(i)));
    root->treeHasChanged();
    repaint();
}

void PlaylistComponent::setRowHeight(double height)
{
    rowHeight = height;
    // Makes the tree lay out its rows again and so ask getItemHeight for the new value.
    root->treeHasChanged();
    repaint();
}

void PlaylistComponent::setBackground(const t_jrgba &c)
{
    background = c;
    repaint();
}

} // namespace zov::toolkitboxes

using zov::toolkitboxes::PlaylistComponent;

namespace {

t_class *g_draglist = nullptr;

void *draglist_new(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_draglist *>(object_alloc(g_draglist));
    if (!x)
        return nullptr;
    // The first argument is the owner and the second, if non-zero, asks for a grid beside the
    // list; a first argument that is not an object leaves the owner null.
    x->d_owner = argc > 0 && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    x->d_grid = argc > 1 && atom_getlong(argv + 1) ? 1 : 0;
    x->d_view = nullptr;
    x->d_root = nullptr;
    // Built in place, as the object's memory comes without C++ construction; draglist_free
    // destroys them by hand.
    new (&x->d_list) juce::Component::SafePointer<PlaylistComponent>();
    new (&x->d_holder) juce::Component::SafePointer<juce::Component>();
    new (&x->d_gridview) juce::Component::SafePointer<juce::Component>();
    x->d_rowheight = 30;
    return x;
}

void draglist_free(t_draglist *x)
{
    // Only the pointers end here; the components they refer to are not deleted.
    x->d_list.~SafePointer();
    x->d_holder.~SafePointer();
    x->d_gridview.~SafePointer();
}

void draglist_newpatcherview(t_draglist *x, t_object *view)
{
    x->d_view = view;
    // The constructor already asks the owner for its colours and number of items, so the owner
    // must be able to answer by now.
    auto *c = new PlaylistComponent(view, x, x->d_owner, x->d_rowheight);
    c->setVisible(true);
    // The seam may return null, as the default one does; the list then goes into the view alone,
    // without a holder.
    juce::Component *grid = x->d_grid ? zov::toolkitboxes::g_playlistSeams.makeThumbnailGrid(&x->d_ob, x->d_owner, view) : nullptr;
    juce::Component *contained = grid ? static_cast<juce::Component *>(new zov::toolkitboxes::DraglistHolder(c, grid)) : c;
    object_method(view, gensym("setcontainedcomponent"), x->d_owner, contained);
    // Nobody took it, so it is deleted here, along with the list and grid if it is a holder. The
    // fields below are filled only after this check and so never refer to a refused component.
    if (!contained->getParentComponent()) {
        delete contained;
        return;
    }
    x->d_list = c;
    x->d_root = c->getRoot();
    x->d_holder = grid ? contained : nullptr;
    x->d_gridview = grid;
}

void draglist_freepatcherview(t_draglist *x, t_object *view)
{
    // A notice about a view other than the current one must not make us forget the live list.
    if (view != x->d_view)
        return;
    x->d_list = nullptr;
    x->d_root = nullptr;
    x->d_holder = nullptr;
    x->d_gridview = nullptr;
    x->d_view = nullptr;
}

/* The owner is a user-interface object, its own box. */
void redrawOwner(t_draglist *x)
{
    // Having a "patching_rect" serves as the test that the owner really is a box before it is cast
    // to one.
    if (x->d_owner && object_attr_get(x->d_owner, gensym("patching_rect")))
        jbox_redraw(reinterpret_cast<t_jbox *>(x->d_owner));
}

void draglist_size(t_draglist *x, double height)
{
    // An unchanged height is skipped to spare a new layout. A new one is stored even while no list
    // exists, and the next view's list is made with it.
    if (!std::isfinite(height) || height <= 0 || height == x->d_rowheight)
        return;
    x->d_rowheight = height;
    if (PlaylistComponent *c = x->d_list.getComponent())
        c->setRowHeight(height);
    redrawOwner(x);
}

void draglist_refresh(t_draglist *x)
{
    if (PlaylistComponent *c = x->d_list.getComponent())
        c->regenerateTree();
    if (juce::Component *grid = x->d_gridview.getComponent())
        zov::toolkitboxes::g_playlistSeams.refreshThumbnailGrid(grid);
    redrawOwner(x);
}

void draglist_bgcolor(t_draglist *x, t_jrgba *c)
{
    // The colour goes to the living list only; a list made later reads the owner's "bgcolor" in
    // its constructor.
    if (PlaylistComponent *list = x->d_list.getComponent(); list && c)
        list->setBackground(*c);
}

void draglist_showview(t_draglist *x, char grid)
{
    juce::Component *shown = x->d_gridview.getComponent();
    PlaylistComponent *list = x->d_list.getComponent();
    // Both components must exist, or hiding the list would leave the view empty.
    if (!x->d_grid || !shown || !list)
        return;
    shown->setVisible(grid != 0);
    list->setVisible(grid == 0);
}

} // namespace

void draglist_initclass(void)
{
    if (g_draglist)
        return;
    t_class *c = class_new("draglist", zov::asMethod(&draglist_new), zov::asMethod(&draglist_free), sizeof(t_draglist),
                           nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&draglist_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&draglist_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&draglist_size), "size", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&draglist_refresh), "refresh", 0);
    class_addmethod(c, zov::asMethod(&draglist_bgcolor), "bgcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&draglist_showview), "showview", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set only once the class is registered, so a call after a failed class_new tries again while
    // one after success returns at the top.
    g_draglist = c;
}
