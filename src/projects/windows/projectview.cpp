/* The project view box, its component and its two kinds of rows. Every question goes to the
   model by message when it is needed (painting asks each time), so the tree never holds a
   name or flag that the model changed since. A rebuild asked for while a row's callback runs
   (a menu result that refreshes, a drop) waits for the callback to return: the rows it would
   delete are still on the stack. */
#include "projects/windows/projectview.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "files/charset.h"
#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dragobject.h"
#include "toolkit/fontresolve.h"
#include "toolkit/interfacecolours.h"
#include "zov/boxes.h"
#include "zov/filekinds.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"

namespace zov::projectwindows {

namespace {

// One height for the items of all project views. Change it through setItemHeight, which keeps it
// in range and tells the trees.
double g_itemHeight = 24.0; /* main thread */
t_class *g_projectviewClass = nullptr;

// The components that exist now: the constructor adds each one and the destructor takes it out, so
// setItemHeight never reaches a deleted component. The static inside the function is created on
// first use, whatever the order of start-up.
std::vector<ProjectViewComponent *> &liveProjectViews()
{
    static std::vector<ProjectViewComponent *> views;
    return views;
}

/* Item callbacks running now: a rebuild waits until none does. */
int g_rowCallbacks = 0;

// Counts a callback for as long as the object lives. The destructor counts down on every way out,
// early returns included, and a counter rather than a flag lets callbacks nest.
struct RowCallback {
    RowCallback() { ++g_rowCallbacks; }
    ~RowCallback() { --g_rowCallbacks; }
};

// Packs a number into a pointer-sized message argument; pvAnswer unpacks a number from a message's
// result.
void *pvWord(long v) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(v)); }

t_atom_long pvAnswer(void *answer) { return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(answer)); }

/* A message the model may not answer: only sent when it does. */
bool pvAnswers(t_object *model, const char *message)
{
    // Also false for a null model, so callers can pass model() without testing it first.
    return model && zov::toolkit::understands(model, gensym(message));
}

// The text is made valid UTF-8 first, because juce::String::fromUTF8 expects that. A null pointer
// gives an empty string.
juce::String pvText(const char *utf8)
{
    if (!utf8)
        return {};
    const std::string valid = zov::toolkit::validUtf8(utf8);
    return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}

juce::Font pvFont(float size, int style)
{
    t_symbol *font = systemfontsym();
    return juce::Font(font && *font->s_name ? juce::String::fromUTF8(font->s_name) : juce::String(), size, style);
}

juce::Colour pvColour(const char *name, juce::Colour fallback) { return zov::toolkit::interfaceColour(name, fallback); }

/* The paths as symbol atoms, conformed first when asked (a header's drop). */
std::vector<t_atom> pvPathAtoms(const juce::StringArray &files, bool conform)
{
    // One atom for each path, in the same order. A path that cannot be conformed goes in as it
    // was, so the number of atoms always equals the number of files.
    std::vector<t_atom> atoms;
    atoms.reserve(static_cast<std::size_t>(files.size()));
    for (const juce::String &f : files) {
        const char *utf8 = f.toRawUTF8();
        t_atom a;
        char *conformed = nullptr;
        long length = 0;
        if (conform && zovstring_conform(utf8, static_cast<long>(std::strlen(utf8)), &conformed, &length) == 0 &&
            conformed) {
            atom_setsym(&a, gensym(conformed));
            // The conformed text is allocated by the call and released here, once the symbol has
            // been made from it.
            sysmem_freeptr(conformed);
        } else {
            atom_setsym(&a, gensym(utf8));
        }
        atoms.push_back(a);
    }
    return atoms;
}

/* The live drag a toolkit description names; an address in the text is never followed. */
t_jdrag *pvDragOf(const juce::DragAndDropTarget::SourceDetails &details)
{
    // Answers null when the text names no live drag; callers test for that before they ask the
    // model.
    return jdrag_fromstring(details.description.toString().toRawUTF8());
}

/* Shows the model's menu texts at the screen point; answers the chosen position or -1. A text
   beginning with "(" is a disabled entry; "-" and an empty text are separators. */
long pvPopUp(t_symbol **texts, long count, juce::Point<int> screen)
{
    // Item numbers are positions plus 1, since a result of 0 or less counts as no choice. With
    // "Open", "-" and "Delete", the last is added as number 3 and answered as 2: a separator uses
    // up a position.
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu)
        return -1;
    for (long i = 0; i < count; ++i) {
        const char *text = texts[i] ? texts[i]->s_name : "";
        if (!*text || std::strcmp(text, "-") == 0)
            jpopupmenu_addseperator(menu);
        else if (*text == '(')
            jpopupmenu_additem(menu, static_cast<int>(i) + 1, text + 1, nullptr, 0, 1, nullptr);
        else
            jpopupmenu_additem(menu, static_cast<int>(i) + 1, text, nullptr, 0, 0, nullptr);
    }
    const int chosen =
        jpopupmenu_popup(menu, t_pt{static_cast<double>(screen.x), static_cast<double>(screen.y)}, 0);
    // The menu is destroyed here whether or not something was chosen.
    jpopupmenu_destroy(menu);
    return chosen > 0 ? chosen - 1 : -1;
}

/* Asks for a menu ("getcontextualmenu" with the reference and index, or the header's), shows
   it and sends the result. The rows may be rebuilt by the result: nothing of them is read
   after it. */
void pvMenu(ProjectViewComponent *owner, void *ref, long index, bool header, juce::Point<int> screen)
{
    // The owner, its model and its view are all needed; without one of them no menu is shown.
    t_object *model = owner ? owner->model() : nullptr;
    if (!model || !owner->view)
        return;
    const char *ask = header ? "getheadercontextualmenu" : "getcontextualmenu";
    if (!pvAnswers(model, ask))
        return;
    long count = 0;
    t_symbol **texts = nullptr;
    // A header is known by its reference alone, so its messages carry no index. The result message
    // below differs in the same way.
    if (header)
        object_method(model, gensym(ask), ref, &count, &texts);
    else
        object_method(model, gensym(ask), ref, pvWord(index), &count, &texts);
    long chosen = -1;
    // At most 4096 entries are shown, whatever count the model reports.
    if (texts && count > 0)
        chosen = pvPopUp(texts, std::min<long>(count, 4096), screen);
    // The array belongs to this function once the model has filled it in, so it is released even
    // when it is empty. The chosen position is all that is needed from here on.
    if (texts)
        sysmem_freeptr(texts);
    // The model is fetched again instead of reusing the earlier pointer, because it may have been
    // taken away while the menu was open.
    if (chosen < 0 || !owner->model())
        return;
    if (header)
        object_method(owner->model(), gensym("headercontextualmenuresult"), ref, pvWord(chosen));
    else
        object_method(owner->model(), gensym("contextualmenuresult"), ref, pvWord(index), pvWord(chosen));
}

// Multiple selection is off, so index 0 is the only one that matters. The cast gives null for a
// selected header and for no selection, so a result is always an item row.
ProjectItem *pvSelectedItem(juce::TreeView &tree)
{
    return dynamic_cast<ProjectItem *>(tree.getSelectedItem(0));
}

/* "candropfiles" or "dropfiles" with the paths. */
t_atom_long pvFiles(ProjectViewComponent *owner, const char *message, void *ref, long index,
                    const juce::StringArray &files, bool conform)
{
    // Used both for the question during the drag and for the drop itself, so the model sees the
    // paths in the same form each time. An empty list or a message the model does not answer
    // counts as no.
    t_object *model = owner->model();
    if (!pvAnswers(model, message) || files.isEmpty())
        return 0;
    // The atoms live only until this function returns; the model gets a pointer to them for the
    // duration of the message.
    std::vector<t_atom> atoms = pvPathAtoms(files, conform);
    return pvAnswer(object_method(model, gensym(message), ref, pvWord(index), pvWord(static_cast<long>(atoms.size())),
                                  atoms.data()));
}

/* A drop of a drag on a row: the selection is put aside, the model asked, the tree rebuilt when
   something changed, and the selection asked back. */
void pvDragDrop(ProjectViewComponent *owner, void *ref, long index, t_jdrag *drag)
{
    t_object *model = owner->model();
    if (!drag || !pvAnswers(model, "item_dragdrop"))
        return;
    bool hadSelection = false;
    // The selection is handed to the model before it is cleared. Clearing it here also means that
    // regenerateTree finds nothing selected and does not store a second selection over this one.
    if (ProjectItem *selected = pvSelectedItem(owner->tree())) {
        hadSelection = true;
        if (pvAnswers(model, "regenerate_cacheselection"))
            object_method(model, gensym("regenerate_cacheselection"), selected->reference(),
                          pvWord(selected->index()));
        owner->tree().clearSelectedItems();
    }
    // The rebuild comes before the request to restore the selection, so that the new rows are
    // there to be selected.
    const bool changed = pvAnswer(object_method(model, gensym("item_dragdrop"), ref, pvWord(index), drag)) != 0;
    if (changed)
        owner->regenerateTree();
    if (hadSelection && owner->model() && pvAnswers(owner->model(), "regenerate_restoreselection"))
        object_method(owner->model(), gensym("regenerate_restoreselection"));
}

} // namespace

double itemHeight() { return g_itemHeight; }

// Heights are held between 1 and 1000, so 0 becomes 1 and no row disappears.
void setItemHeight(double height)
{
    g_itemHeight = std::clamp(height, 1.0, 1000.0);
    for (ProjectViewComponent *c : liveProjectViews()) {
        // Makes the tree lay out its rows again, which asks each item for its height anew.
        c->root()->treeHasChanged();
        c->repaint();
    }
}

/* ---- the component ---- */

ProjectViewComponent::ProjectViewComponent(t_projectview *b, t_object *v) : box(b), view(v)
{
    // The root is a header with a null reference and the root flag set. Null therefore stands for
    // the root in messages to the model.
    rootItem = new ProjectCategoryHeaderItem(this, nullptr, true);
    treeView.setIndentSize(0);
    treeView.setOpenCloseButtonSize(25);
    treeView.setDefaultOpenness(true);
    // Only the categories and their items are seen. The root is still needed as their parent, and
    // as the target for drops outside the rows.
    treeView.setRootItemVisible(false);
    treeView.setMultiSelectEnabled(false);
    treeView.setColour(juce::TreeView::dragAndDropIndicatorColourId, juce::Colours::steelblue);
    treeView.setColour(juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    treeView.setRootItem(rootItem);
    // A closed root would hide all categories, and being invisible it has no button to open it.
    rootItem->setOpen(true);
    addAndMakeVisible(treeView);
    liveProjectViews().push_back(this);
    // Comes last, when the tree, the root and the registration are in place, because it sends
    // messages to the model and adds rows.
    regenerateTree();
}

ProjectViewComponent::~ProjectViewComponent()
{
    auto &views = liveProjectViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // A juce::TreeView does not own its root item, so the root is taken out first and then deleted
    // by hand. The rows below it go with it.
    treeView.setRootItem(nullptr);
    delete rootItem;
    if (box && box->pv_root == rootItem)
        box->pv_root = nullptr;
}

// Read through the box on every call and never stored here, so a change of model takes effect at
// once. Null when there is no box or no model.
t_object *ProjectViewComponent::model() const { return box ? box->pv_model : nullptr; }

// Replaces all rows. The order is: let the model remember the selection, delete the old rows, ask
// for categories and items, let the model select again, then lay out and paint.
void ProjectViewComponent::regenerateTree()
{
    if (g_rowCallbacks > 0) {
        /* The rows of the running callback stay until it returns. */
        juce::Component::SafePointer<ProjectViewComponent> self(this);
        // The component may be deleted before the message loop gets to this, and the SafePointer
        // is then null. The call tests the counter again, so it waits once more if another
        // callback is running by then.
        juce::MessageManager::callAsync([self] {
            if (self)
                self->regenerateTree();
        });
        return;
    }
    t_object *m = model();
    // This pointer is good only until clearSubItems deletes the rows, so the fact that something
    // was selected is kept separately for the end.
    ProjectItem *selected = pvSelectedItem(treeView);
    const bool hadSelection = selected != nullptr;
    if (selected && pvAnswers(m, "regenerate_cacheselection"))
        object_method(m, gensym("regenerate_cacheselection"), selected->reference(), pvWord(selected->index()));
    rootItem->clearSubItems();
    if (m && model()) {
        // The model's counts are limited before they steer a loop: a negative answer becomes 0, a
        // very large one the maximum.
        const long categories =
            std::clamp<t_atom_long>(pvAnswer(object_method(m, gensym("getnumcategories"))), 0, kMaxCategories);
        // model() is tested on every round, so the loop ends if the box loses its model while the
        // questions are being asked.
        for (long c = 0; c < categories && model(); ++c) {
            void *ref = object_method(m, gensym("getcategoryreference"), pvWord(c));
            if (!ref)
                continue; /* a null reference would be taken for the root's */
            const long items = std::clamp<t_atom_long>(
                pvAnswer(object_method(m, gensym("getnumitemsforcategory"), ref)), 0, kMaxItemsPerCategory);
            // A category without items gets no header. When all are empty the tree has no rows,
            // and paint draws its large plus sign.
            if (items == 0)
                continue;
            // addSubItem passes ownership to the parent, so nothing here is deleted by hand. An
            // item stores just the category's reference and its index, and asks for the rest when
            // it is painted.
            auto *header = new ProjectCategoryHeaderItem(this, ref, false);
            rootItem->addSubItem(header);
            for (long i = 0; i < items; ++i)
                header->addSubItem(new ProjectItem(this, ref, i));
        }
    }
    if (hadSelection && model() && pvAnswers(model(), "regenerate_restoreselection"))
        object_method(model(), gensym("regenerate_restoreselection"));
    rootItem->treeHasChanged();
    repaint();
}

// Draws only for an empty tree at least 21 pixels high. The tree covers the whole component, but
// its background is transparent, so the sign shows through.
void ProjectViewComponent::paint(juce::Graphics &g)
{
    if (rootItem->getNumSubItems() > 0 || getHeight() < 21)
        return;
    g.setColour(pvColour("toolbar_enabled_off", juce::Colour(0xff808080)));
    g.setFont(pvFont(96.0f, juce::Font::bold));
    g.drawText("+", 4, 0, getWidth() - 4, getHeight(), juce::Justification::centred, false);
}

void ProjectViewComponent::resized() { treeView.setBounds(getLocalBounds()); }

// False lets the key go on to others: that is the answer for any key but the two delete keys and
// for a selection that is not an item. With an item selected the key counts as used, even if the
// model does not answer "deleteitem".
bool ProjectViewComponent::keyPressed(const juce::KeyPress &key)
{
    if (key.getKeyCode() != juce::KeyPress::deleteKey && key.getKeyCode() != juce::KeyPress::backspaceKey)
        return false;
    ProjectItem *selected = pvSelectedItem(treeView);
    if (!selected)
        return false;
    // Reference and index are copied before the message, since deleting may lead to a rebuild that
    // removes this row.
    void *ref = selected->reference();
    const long index = selected->index();
    treeView.clearSelectedItems();
    if (pvAnswers(model(), "deleteitem"))
        object_method(model(), gensym("deleteitem"), ref, pvWord(index));
    return true;
}

/* ---- headers ---- */

ProjectCategoryHeaderItem::ProjectCategoryHeaderItem(ProjectViewComponent *o, void *reference, bool isRoot)
    : owner(o), ref(reference), root(isRoot)
{
    setLinesDrawnForSubItems(false);
}

juce::String ProjectCategoryHeaderItem::headerName() const
{
    t_object *model = owner->model();
    if (!pvAnswers(model, "getcategoryheadername"))
        return {};
    std::vector<char> text(4096, 0);
    // The model writes the name into the buffer. The last byte is set to zero afterwards, so that
    // the text ends inside it.
    object_method(model, gensym("getcategoryheadername"), ref, text.data());
    text.back() = 0;
    return pvText(text.data());
}

namespace {

// Shared by the header's row and its open/close button, so that the two join without a visible
// edge.
void pvHeaderBackground(juce::Graphics &g, int width, int height)
{
    const juce::Colour top = pvColour("refbar_stripe2", juce::Colour(0xff3a3a3a)).brighter(0.1f);
    const juce::Colour bottom = pvColour("inspector_background", juce::Colour(0xff2b2b2b)).darker(0.1f);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, static_cast<float>(height), false));
    g.fillRect(0, 0, width, height);
}

} // namespace

void ProjectCategoryHeaderItem::paintItem(juce::Graphics &g, int width, int height)
{
    pvHeaderBackground(g, width, height);
    g.setColour(juce::Colours::white);
    g.setFont(pvFont(15.0f, juce::Font::bold));
    // The name is asked for on every paint, so a renamed category needs no more than a repaint.
    g.drawText(headerName(), 4, 0, width - 4, height - 1, juce::Justification::centredLeft, true);
}

void ProjectCategoryHeaderItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area,
                                                     juce::Colour, bool)
{
    const auto h = area.getHeight();
    // Filled from 0 to the right edge of the button's area, rounded up so that no strip is left at
    // a fractional width.
    pvHeaderBackground(g, static_cast<int>(std::ceil(area.getRight())), static_cast<int>(std::ceil(h)));
    juce::Path triangle;
    // Both shapes are centred on half the height. With top 0 and height 24 the centre is 12: open,
    // the triangle points down with its tip at (13.5, 16); closed, it points right with its tip at
    // (17, 12).
    const float top = area.getY();
    if (isOpen())
        triangle.addTriangle(9.0f, top + h / 2 - 4, 13.5f, top + h / 2 + 4, 18.0f, top + h / 2 - 4);
    else
        triangle.addTriangle(10.0f, top + h / 2 - 4.5f, 17.0f, top + h / 2, 10.0f, top + h / 2 + 4.5f);
    g.setColour(juce::Colours::white);
    g.fillPath(triangle);
}

// The counter is held while the model answers: a rebuild requested by the menu's result is put off
// until this row's click is over.
void ProjectCategoryHeaderItem::itemClicked(const juce::MouseEvent &e)
{
    RowCallback running;
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
        pvMenu(owner, ref, 0, true, e.getScreenPosition());
        return;
    }
    if (pvAnswers(owner->model(), "headeritemclicked"))
        object_method(owner->model(), gensym("headeritemclicked"), ref);
}

// Headers report only that they were selected, while items also report that the selection has
// gone.
void ProjectCategoryHeaderItem::itemSelectionChanged(bool isNowSelected)
{
    RowCallback running;
    if (isNowSelected && pvAnswers(owner->model(), "headeritemselected"))
        object_method(owner->model(), gensym("headeritemselected"), ref);
}

// The index tells the model where the files are: -1 for the root, 0 for a category's header.
// filesDropped sends the same values.
bool ProjectCategoryHeaderItem::isInterestedInFileDrag(const juce::StringArray &files)
{
    RowCallback running;
    return pvFiles(owner, "candropfiles", ref, root ? -1 : 0, files, true) != 0;
}

void ProjectCategoryHeaderItem::filesDropped(const juce::StringArray &files, int)
{
    bool changed = false;
    {
        // The inner block ends the callback count before the rebuild. With the counter still
        // raised, regenerateTree would put the work off instead of doing it now.
        RowCallback running;
        changed = pvFiles(owner, "dropfiles", ref, root ? -1 : 0, files, true) != 0;
    }
    if (changed)
        owner->regenerateTree();
}

bool ProjectCategoryHeaderItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details)
{
    RowCallback running;
    // Text from some other kind of drag gives null and is refused without asking the model.
    t_jdrag *drag = pvDragOf(details);
    if (!drag || !pvAnswers(owner->model(), "item_acceptsdrag"))
        return false;
    return pvAnswer(object_method(owner->model(), gensym("item_acceptsdrag"), ref, pvWord(0), drag)) != 0;
}

void ProjectCategoryHeaderItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int insertIndex)
{
    /* The tree's drop handling reads no row after this call: rebuilding in it is safe. */
    pvDragDrop(owner, ref, root ? -1 : insertIndex, pvDragOf(details));
}

/* ---- items ---- */

ProjectItem::ProjectItem(ProjectViewComponent *o, void *reference, long index)
    : owner(o), ref(reference), itemIndex(index)
{
}

// Rounds to the nearest whole pixel: 24.4 gives 24 and 24.5 gives 25.
int ProjectItem::getItemHeight() const { return static_cast<int>(std::lround(g_itemHeight)); }

// Asks the model anew on each call. If the model does not answer, the result is a default
// ItemState. The three outputs start at null and 0, so one the model leaves alone has a defined
// value.
ItemState ProjectItem::state() const
{
    ItemState s;
    t_object *model = owner->model();
    if (!pvAnswers(model, "getitemincategory"))
        return s;
    t_symbol *name = nullptr;
    t_symbol *kind = nullptr;
    long flags = 0;
    object_method(model, gensym("getitemincategory"), ref, pvWord(itemIndex), &name, &kind, &flags);
    s.name = pvText(name ? name->s_name : "");
    s.kind = kind;
    s.flags = flags;
    return s;
}

// Marks an item without the explicit flag: "a.txt" is shown as "a.txt (implicit)".
juce::String ProjectItem::shownName(const ItemState &s)
{
    return (s.flags & kItemExplicit) ? s.name : s.name + " (implicit)";
}

void ProjectItem::paintItem(juce::Graphics &g, int width, int height)
{
    const ItemState s = state();
    // Selection comes before striping. The index counts within the category, so the stripes start
    // afresh under each header, with the plain background for item 0 and the stripe for item 1.
    juce::Colour background = isSelected() ? pvColour("inspector_selectedrow", juce::Colour(0xff4a6a8a))
                              : (itemIndex % 2) ? pvColour("refbar_stripe2", juce::Colour(0xff3a3a3a))
                                                : pvColour("inspector_background", juce::Colour(0xff2b2b2b));
    juce::Colour text(233, 233, 233);
    // An item with both flags is shown as an error.
    if (s.flags & kItemError)
        text = pvColour("zovwindow_errortext", juce::Colours::red);
    else if (s.flags & kItemWarning)
        text = pvColour("zovwindow_warningtext", juce::Colours::orange);
    // Applied to background, frame, icon and text alike, so an implicit item looks faded as a
    // whole.
    const float opacity = (s.flags & kItemExplicit) ? 1.0f : 0.7f;
    g.setColour(background.withMultipliedAlpha(opacity));
    g.fillRect(0, 0, width, height);
    // Drawn after the background, which would cover it, and before the icon and the text.
    if (s.flags & kItemFramed) {
        g.setColour(juce::Colours::darkred.withMultipliedAlpha(opacity));
        g.drawRect(0, 0, width, height, 2);
    }
    t_symbol *kind = s.kind && *s.kind->s_name ? s.kind : gensym("file");
    // Either lookup may fail, and the row is then painted without an icon. The text keeps its
    // place, because it starts at 32 in any case.
    if (auto *icon = static_cast<t_jsurface *>(filekind_nametoicon(kind)))
        if (juce::Image *image = jgraphics_image_from_surface(icon)) {
            g.setOpacity(opacity);
            g.drawImageAt(*image, 12, 4);
        }
    int style = (s.flags & kItemBold) ? juce::Font::bold : juce::Font::plain;
    // Italic is the normal style and the flag turns it off, so a bold item without the upright
    // flag is both bold and italic.
    if (!(s.flags & kItemUpright))
        style |= juce::Font::italic;
    g.setColour(text.withMultipliedAlpha(opacity));
    g.setFont(pvFont(13.0f, style));
    g.drawText(shownName(s), 32, 0, width - 32, height, juce::Justification::centredLeft, true);
}

// A Ctrl click counts as a request for the menu, as on headers, and is then not reported as a
// click.
void ProjectItem::itemClicked(const juce::MouseEvent &e)
{
    RowCallback running;
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
        pvMenu(owner, ref, itemIndex, false, e.getScreenPosition());
        return;
    }
    if (pvAnswers(owner->model(), "categoryitemclicked"))
        object_method(owner->model(), gensym("categoryitemclicked"), ref, pvWord(itemIndex));
}

void ProjectItem::itemDoubleClicked(const juce::MouseEvent &)
{
    RowCallback running;
    if (pvAnswers(owner->model(), "categoryitemdoubleclicked"))
        object_method(owner->model(), gensym("categoryitemdoubleclicked"), ref, pvWord(itemIndex));
}

// A lost selection is reported too, with a null reference and index 0, so the model can tell that
// no item is selected.
void ProjectItem::itemSelectionChanged(bool isNowSelected)
{
    RowCallback running;
    if (!pvAnswers(owner->model(), "categoryitemselected"))
        return;
    if (isNowSelected)
        object_method(owner->model(), gensym("categoryitemselected"), ref, pvWord(itemIndex));
    else
        object_method(owner->model(), gensym("categoryitemselected"), nullptr, pvWord(0));
}

juce::String ProjectItem::getTooltip()
{
    RowCallback running;
    if (!pvAnswers(owner->model(), "getitempathname"))
        return {};
    const char *text = nullptr;
    // The model only lends the pointer: the text is copied at once and not released here.
    object_method(owner->model(), gensym("getitempathname"), ref, pvWord(itemIndex), &text);
    return pvText(text);
}

// The box, not the row, becomes the source of the drag, so the row may be deleted while the drag
// goes on. The returned text names the drag object, and pvDragOf finds it again from that text at
// the target.
juce::var ProjectItem::getDragSourceDescription()
{
    RowCallback running;
    t_projectview *box = owner->box;
    t_object *model = owner->model();
    if (!box || !pvAnswers(model, "getdragdescription"))
        return {};
    t_jdrag *drag = jdrag_new();
    t_symbol *name = nullptr;
    t_symbol *role = nullptr;
    if (!drag || !pvAnswer(object_method(model, gensym("getdragdescription"), ref, pvWord(itemIndex), &name, &role)))
        return {};
    // Role and name are set on the box for every drag, even when the model gave none, so that
    // nothing from an earlier drag remains. Both are set before the box is added as the source.
    object_attr_setsym(box, gensym("dragrole"), role ? role : gensym(""));
    object_method(box, gensym("setname"), name ? name : gensym(""));
    jdrag_addsource(&drag->ob, box, nullptr);
    return juce::String(jdrag_tostring(&drag->ob));
}

// Paths go to the model as they came, unlike those dropped on headers. filesDropped does the same,
// so both messages show the model equal paths.
bool ProjectItem::isInterestedInFileDrag(const juce::StringArray &files)
{
    RowCallback running;
    return pvFiles(owner, "candropfiles", ref, itemIndex, files, false) != 0;
}

void ProjectItem::filesDropped(const juce::StringArray &files, int)
{
    bool changed = false;
    {
        // As on headers, the count must be down before the rebuild. The rebuild deletes this row,
        // so it has to stay the last thing done here.
        RowCallback running;
        changed = pvFiles(owner, "dropfiles", ref, itemIndex, files, false) != 0;
    }
    if (changed)
        owner->regenerateTree();
}

// Sends the row's own index, so the model can accept a drag on one item and refuse it on another.
bool ProjectItem::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails &details)
{
    RowCallback running;
    t_jdrag *drag = pvDragOf(details);
    if (!drag || !pvAnswers(owner->model(), "item_acceptsdrag"))
        return false;
    return pvAnswer(object_method(owner->model(), gensym("item_acceptsdrag"), ref, pvWord(itemIndex), drag)) != 0;
}

void ProjectItem::itemDropped(const juce::DragAndDropTarget::SourceDetails &details, int)
{
    // The row's own index is sent, not the insert position. No callback is counted here, so the
    // tree may be rebuilt inside the call and this row deleted; nothing of it may be used
    // afterwards.
    pvDragDrop(owner, ref, itemIndex, pvDragOf(details));
}

} // namespace zov::projectwindows
