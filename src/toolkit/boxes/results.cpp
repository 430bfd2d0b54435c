/* "results" and its list. The controller may answer anything: a count is held to
   0...maxResultsRows, texts are read as UTF-8 whatever their bytes, and without a controller
   every answer is its preset (no rows). */
#include "toolkit/boxes/results.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "zov/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/fontresolve.h"
#include "zov/attributes.h"

namespace zov::toolkitboxes {

namespace {

juce::Colour colourOf(const t_jrgba &c) { return juce_color_from_jrgba(&c); }

} // namespace

// Builds a message name from the box's prefix: "results" and "count" give "results_count". Results
// are cached by suffix alone, so the prefix in force at a suffix's first use stays with it for the
// life of this model. A null prefix counts as empty, and names are cut at 511 characters.
t_symbol *Results::makeSelector(const char *suffix)
{
    t_symbol *key = gensym(suffix);
    if (auto it = selectors.find(key); it != selectors.end())
        return it->second;
    char name[512];
    std::snprintf(name, sizeof name, "%s_%s", box->r_prefix ? box->r_prefix->s_name : "", suffix);
    t_symbol *s = gensym(name);
    selectors[key] = s;
    return s;
}

int Results::getNumRows()
{
    long count = 0;
    if (controller)
        object_method(controller, makeSelector("count"), &count);
    // Clamped while still a long, so a huge count can't wrap to a negative or small int. A
    // controller that writes nothing leaves the preset 0.
    return static_cast<int>(std::clamp<long>(count, 0, maxResultsRows));
}

void Results::paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected)
{
    // The list's own painting needs no offset; a ResultsRowComponent calls the internal method
    // itself and passes its preview's width.
    paintListBoxItemInternal(row, g, 0, width, height, selected);
}

// Asks the controller for colours, text and submenu count, then paints from back to front:
// background, border, arrows, text. xOffset moves only the text, to clear a preview on the left.
void Results::paintListBoxItemInternal(int row, juce::Graphics &g, int xOffset, int width, int height, bool selected)
{
    if (!controller)
        return;
    // All transparent to begin with, so a colour the controller leaves unset paints nothing.
    t_jrgba background{0, 0, 0, 0}, border{0, 0, 0, 0}, text{0, 0, 0, 0};
    object_method(controller, makeSelector("itemcolors"), static_cast<long>(row), static_cast<long>(selected),
                  &background, &border, &text);
    char *item = nullptr;
    char mustFree = 0;
    object_method(controller, makeSelector("getitem"), static_cast<long>(row), static_cast<long>(selected), &item,
                  nullptr, nullptr, &mustFree);
    // The text is copied before the buffer may be freed below. It is freed only when the
    // controller raised mustFree; otherwise it stays the controller's.
    const juce::String shown = item ? juce::String::fromUTF8(zov::toolkit::validUtf8(item).c_str()) : juce::String();
    if (item && mustFree)
        sysmem_freeptr(item);
    g.setColour(colourOf(background));
    g.fillRect(0, 0, width, height);
    if (border.alpha != 0) {
        g.setColour(colourOf(border));
        g.drawRect(0, 0, width, height, 2);
    }
    long submenus = 0;
    object_method(controller, makeSelector("itemsubmenucount"), static_cast<long>(row), &submenus);
    // Text starts 5 pixels in, or 20 when arrows are drawn, plus the offset. With an 18 pixel
    // preview, no submenus and a width of 100, it starts at 23 and has 77 left.
    int x = 5 + xOffset;
    g.setColour(colourOf(text));
    if (submenus != 0) {
        const float m = 0.5f * static_cast<float>(height);
        juce::Path arrows;
        // For a row 20 high the middle is 10: the upper triangle spans y 4 to 8 and the lower one
        // 12 to 16, both between x 7 and 13. listBoxItemClicked takes clicks left of 15 as meant
        // for them.
        arrows.addTriangle(10, m - 6, 7, m - 2, 13, m - 2);
        arrows.addTriangle(10, m + 6, 7, m + 2, 13, m + 2);
        g.fillPath(arrows);
        x = 20 + xOffset;
    }
    t_symbol *fontname = jbox_get_fontname(&box->r_box.b_ob);
    const double size = jbox_get_fontsize(&box->r_box.b_ob);
    // A missing font name gives an empty name and a size of 0 or less gives 12, so text is drawn
    // whatever the box holds.
    g.setFont(juce::Font(fontname ? juce::String::fromUTF8(fontname->s_name) : juce::String(),
                         static_cast<float>(size > 0 ? size : 12.0), juce::Font::plain));
    g.drawText(shown, x, 0, std::max(0, width - x), height, juce::Justification::centredLeft, true);
}

// JUCE hands over the component it has for the row and takes back the one to use. One of this
// class is kept, together with its preview, and only told its new row; another kind must be
// deleted here, because the list drops it.
juce::Component *Results::refreshComponentForRow(int row, bool selected, juce::Component *existing)
{
    if (auto *r = dynamic_cast<ResultsRowComponent *>(existing)) {
        r->update(row, selected);
        return r;
    }
    delete existing;
    // The component is null before ResultsComponent's constructor has set it and again once its
    // destructor has begun, so no rows are made then.
    if (!component || row < 0)
        return nullptr;
    juce::Component *preview = nullptr;
    if (controller)
        object_method(controller, makeSelector("previewcomponent"), static_cast<long>(row), &preview);
    return new ResultsRowComponent(*this, *component, row, selected, preview);
}

void Results::listBoxItemClicked(int row, const juce::MouseEvent &e)
{
    if (!controller || e.x >= 15)
        return;
    long submenus = 0;
    object_method(controller, makeSelector("itemsubmenucount"), static_cast<long>(row), &submenus);
    // The message goes through the box: results_popup passes it to ResultsComponent::pop, which
    // adds the row's screen rectangle and sends the selector on to the controller.
    if (submenus != 0)
        object_method(&box->r_box.b_ob, gensym("popup"), makeSelector("itemsubmenupopup"), static_cast<long>(row));
}

void Results::listBoxItemDoubleClicked(int row, const juce::MouseEvent &)
{
    if (controller)
        object_method(controller, makeSelector("itemdblclick"), static_cast<long>(row));
}

void Results::selectedRowsChanged(int last)
{
    // JUCE may pass -1 when nothing is selected, as after the deselection in results_refresh; that
    // and rows past the count are not reported.
    if (controller && last >= 0 && last < getNumRows())
        object_method(controller, makeSelector("itemselected"), static_cast<long>(last));
}

// Runs the whole menu here: the controller supplies the names, the user picks, and the controller
// hears the choice. No message follows when the menu is empty or dismissed.
void Results::contextualMenu(int row, const juce::MouseEvent &e)
{
    if (!controller)
        return;
    long count = 0;
    t_symbol **items = nullptr;
    object_method(controller, makeSelector("getcontextmenu"), static_cast<long>(row), &count, &items);
    if (count <= 0 || !items)
        return;
    t_jpopupmenu *menu = jpopupmenu_create();
    // Item ids start at 1 because a pop-up answers 0 for no choice, and the controller gets that
    // id as it is: the third name arrives as 3. At most 512 names are shown, and a null one
    // appears as an empty item.
    for (long i = 0; i < std::min<long>(count, 512); ++i)
        jpopupmenu_additem(menu, static_cast<int>(i) + 1, items[i] ? items[i]->s_name : "", nullptr, 0, 0, nullptr);
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    const juce::Point<int> at = e.getScreenPosition();
    const int chosen = jpopupmenu_popup(menu, t_pt{static_cast<double>(at.x), static_cast<double>(at.y)}, 0);
    jpopupmenu_destroy(menu);
    if (chosen != 0)
        object_method(controller, makeSelector("contextmenu"), static_cast<long>(row), static_cast<long>(chosen));
}

juce::String Results::dragDescription(const juce::SparseSet<int> &rows)
{
    /* Drag records come with the drag layer; until then the rows' objects are asked and no
       drag starts. */
    if (!controller)
        return {};
    for (int i = 0; i < rows.size(); ++i) {
        t_object *carried = nullptr;
        object_method(controller, makeSelector("getdrag"), static_cast<long>(rows[i]), &carried);
    }
    return {};
}

ResultsComponent::ResultsComponent(t_object *controller, t_results *box) : model(controller, box), list({}, &model)
{
    // From here on the model can make row components, which need this component as their owner.
    model.setComponent(this);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // Read once, when the view's component is made; a list that already exists does not follow a
    // later change of the attribute.
    list.setMultipleSelectionEnabled(box->r_multiselect != 0);
    addAndMakeVisible(list);
}

ResultsComponent::~ResultsComponent()
{
    // First the model loses its component, so a last refresh makes no new rows; then the list lets
    // go of the model before either is destroyed.
    model.setComponent(nullptr);
    list.setModel(nullptr);
}

void ResultsComponent::resized() { list.setBounds(getLocalBounds()); }

// Sends a selector to the controller with the row and its rectangle on the screen, so that a menu
// can be placed beside it.
void ResultsComponent::pop(t_symbol *selector, int row)
{
    if (!model.controller || !selector)
        return;
    // The row's position is relative to the list, so the list's own position is added before
    // converting to the screen. With rows 20 high, an unscrolled list and the component at (100,
    // 200), row 3 starts at (100, 260).
    const juce::Rectangle<int> r = localAreaToGlobal(list.getRowPosition(row, true) + list.getPosition());
    t_rect rect{static_cast<double>(r.getX()), static_cast<double>(r.getY()), static_cast<double>(r.getWidth()),
                static_cast<double>(r.getHeight())};
    object_method(model.controller, selector, static_cast<long>(row), &rect);
}

ResultsRowComponent::ResultsRowComponent(Results &m, ResultsComponent &o, int r, bool s, juce::Component *p)
    : model(m), owner(o), preview(p), row(r), selected(s)
{
    if (preview) {
        addAndMakeVisible(*preview);
        // Forced, because an empty file name would equal the empty ID a JUCE component starts
        // with, and the preview would never be initialised.
        nameThePreview(true);
    }
}

ResultsRowComponent::~ResultsRowComponent() = default;

// Keeps the row's file name as the preview's component ID and uses it to notice a change. Unless
// forced, an unchanged name returns early, so a mere change of selection does not restart a
// preview.
void ResultsRowComponent::nameThePreview(bool always)
{
    if (!preview || !model.controller)
        return;
    char *name = nullptr;
    object_method(model.controller, model.makeSelector("rowfilename"), static_cast<long>(row), &name);
    const juce::String id = name ? juce::String::fromUTF8(zov::toolkit::validUtf8(name).c_str()) : juce::String();
    if (!always && id == preview->getComponentID())
        return;
    // The ID is set before initializePreview, so the preview starts with the new name in place.
    preview->setComponentID(id);
    if (auto *p = dynamic_cast<zov::toolkit::PreviewComponent *>(preview.get()))
        p->initializePreview();
}

void ResultsRowComponent::update(int r, bool s)
{
    /* The list reuses a row's component for new results too (rows made while the results were
       empty keep their place when the first arrive), so the file is asked again each time: a
       preview whose file changed under it would play nothing, or the file that was there. */
    const bool moved = r != row;
    // Must precede nameThePreview, which asks the controller about the stored row.
    row = r;
    selected = s;
    nameThePreview(moved);
    repaint();
}

void ResultsRowComponent::resized()
{
    if (preview)
        preview->setBounds(1, 1, std::max(0, getHeight() - 2), std::max(0, getHeight() - 2));
}

void ResultsRowComponent::paint(juce::Graphics &g)
{
    // The preview's width becomes the text offset, so beside a 20 pixel preview the text starts at
    // 25, or at 40 with submenu arrows.
    model.paintListBoxItemInternal(row, g, preview ? preview->getWidth() : 0, getWidth(), getHeight(), selected);
}

void ResultsRowComponent::mouseDown(const juce::MouseEvent &e)
{
    // Handling a click can send the controller a pop-up message, and the list may delete this row
    // before that returns. The pointer then reads null and the members are not touched again.
    juce::Component::SafePointer<ResultsRowComponent> self(this);
    // A double click leaves the selection alone, since its first press has already been through
    // the path below. A menu click returns early too and so does not change the selection.
    if (e.getNumberOfClicks() >= 2) {
        model.listBoxItemDoubleClicked(row, e);
        return;
    }
    if (e.mods.isPopupMenu()) {
        model.contextualMenu(row, e);
        return;
    }
    model.listBoxItemClicked(row, e);
    if (self)
        owner.getList().selectRowsBasedOnModifierKeys(row, e.mods, false);
}

void ResultsRowComponent::mouseDrag(const juce::MouseEvent &)
{
    if (dragStarted)
        return;
    // Set before the other exits, because JUCE repeats this call as the pointer moves: the
    // controller is asked once and not at every step.
    dragStarted = true;
    const juce::SparseSet<int> rows = owner.getList().getSelectedRows();
    if (rows.isEmpty())
        return;
    const juce::String description = model.dragDescription(rows);
    if (description.isNotEmpty())
        if (auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this))
            container->startDragging(description, this);
}

void ResultsRowComponent::mouseEnter(const juce::MouseEvent &)
{
    if (model.controller)
        object_method(model.controller, model.makeSelector("displayinfo"), static_cast<long>(row));
}

} // namespace zov::toolkitboxes

namespace {

using zov::toolkitboxes::ResultsComponent;

// Filled at the end of results_initclass; results_new makes its boxes from it.
t_class *g_results = nullptr;

void *results_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_results *>(zov::toolkitboxes::newWidgetBox(g_results, argc, argv, &d));
    if (!x)
        return nullptr;
    x->r_component = nullptr;
    x->r_controller = nullptr;
    x->r_controllername = nullptr;
    // Presets come before attr_dictionary_process, which replaces those the box's dictionary
    // names.
    x->r_prefix = gensym("results");
    x->r_kind = gensym("");
    x->r_multiselect = 0;
    attr_dictionary_process(x, d);
    // Looked up after the attributes are read, since the name is one of them. The controller has
    // to be bound to its symbol by then; otherwise the pointer is null and the list has no rows.
    if (x->r_controllername)
        x->r_controller = static_cast<t_object *>(x->r_controllername->s_thing);
    jbox_ready(&x->r_box);
    return x;
}

void results_free(t_results *x) { jbox_free(&x->r_box); }

t_zov_err results_notify(t_results *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->r_box, s, msg, sender, data);
}

/* The component a view shows (one per view; the box names the latest). Owned by the view's box
   component, so it is looked up among the live ones before use. */
ResultsComponent *componentOf(t_results *x) { return x->r_component; }

void results_newpatcherview(t_results *x, t_object *view)
{
    auto *c = new ResultsComponent(x->r_controller, x);
    c->setVisible(true);
    // The arguments travel untyped, so the pointer is converted to juce::Component here, where the
    // compiler still knows both types.
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // Having a parent is the sign that the view took the component. Without one nobody would
    // delete it, so it goes here, before the box has stored its pointer.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    x->r_component = c;
}

void results_freepatcherview(t_results *x, t_object *)
{
    /* The view deletes what it holds: the box forgets its component before it goes. */
    x->r_component = nullptr;
}

void results_nothing(t_results *, t_object *) {}

// Starts the list afresh for new results. The old selection is dropped before the rows are counted
// again, so its row numbers don't carry over to other items. Listeners are notified even when no
// view shows the list.
void results_refresh(t_results *x)
{
    if (ResultsComponent *c = componentOf(x)) {
        c->getList().deselectAllRows();
        c->getList().updateContent();
        c->getList().scrollToEnsureRowIsOnscreen(0);
        c->getList().repaint();
    }
    object_notify(x, gensym("results_refreshed"), nullptr);
}

void results_repaintrow(t_results *x, long row)
{
    // Clamped before narrowing to int: a value too large or too small lands just outside the rows
    // instead of wrapping round to a real one.
    if (ResultsComponent *c = componentOf(x))
        c->getList().repaintRow(static_cast<int>(std::clamp<long>(row, -1, zov::toolkitboxes::maxResultsRows)));
}

void results_popup(t_results *x, t_symbol *selector, long row)
{
    // Unlike in results_repaintrow the lower limit is 0, so a negative row places the pop-up at
    // the first one.
    if (ResultsComponent *c = componentOf(x))
        c->pop(selector, static_cast<int>(std::clamp<long>(row, 0, zov::toolkitboxes::maxResultsRows)));
}

// Getter of "selected": hands the caller a new array of row numbers in ascending order. Without a
// list the answer is an empty selection, not an error.
t_zov_err results_getselected(t_results *x, t_object *, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return ZOV_ERR_GENERIC;
    std::vector<long> rows;
    if (ResultsComponent *c = componentOf(x)) {
        const juce::SparseSet<int> s = c->getList().getSelectedRows();
        for (int i = 0; i < s.size(); ++i)
            rows.push_back(s[i]);
    }
    *argc = static_cast<long>(rows.size());
    *argv = reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<long>(sizeof(t_atom) * std::max<std::size_t>(1, rows.size()))));
    if (!*argv) {
        *argc = 0;
        return ZOV_ERR_OUT_OF_MEM;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        atom_setlong(*argv + i, rows[i]);
    return ZOV_ERR_NONE;
}

// Replaces the whole selection. Atoms that are not numbers and rows out of range are skipped, so
// "3 -1 foo 5" selects rows 3 and 5. Without a list the call succeeds and does nothing.
t_zov_err results_setselected(t_results *x, t_object *, long argc, t_atom *argv)
{
    ResultsComponent *c = componentOf(x);
    if (!c)
        return ZOV_ERR_NONE;
    juce::SparseSet<int> rows;
    for (long i = 0; i < argc && argv; ++i)
        if (atom_gettype(argv + i) == ATOM_LONG || atom_gettype(argv + i) == ATOM_FLOAT) {
            const long r = atom_getlong(argv + i);
            if (r >= 0 && r < zov::toolkitboxes::maxResultsRows)
                rows.addRange(juce::Range<int>(static_cast<int>(r), static_cast<int>(r) + 1));
        }
    // The notification makes the list call selectedRowsChanged, so the controller hears of a
    // selection set by attribute as it does of one made by mouse.
    c->getList().setSelectedRows(rows, juce::sendNotification);
    return ZOV_ERR_NONE;
}

} // namespace

void results_initclass(void)
{
    if (g_results)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("results", zov::asMethod(&results_new), zov::asMethod(&results_free),
                                                   sizeof(t_results), 0x40000);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&results_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&results_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    // Showing or hiding a view needs no work: its component lives from "newpatcherview" to
    // "freepatcherview".
    class_addmethod(c, zov::asMethod(&results_nothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&results_nothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&results_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&results_refresh), "refresh", 0);
    class_addmethod(c, zov::asMethod(&results_repaintrow), "repaintrow", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&results_popup), "popup", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("controllername", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_results, r_controllername))));
    class_addattr(c, attr_offset_new("prefix", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_results, r_prefix))));
    class_addattr(c, attr_offset_new("kind", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_results, r_kind))));
    class_addattr(c, attr_offset_new("multiselect", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_results, r_multiselect))));
    // Both offsets are 0 because no struct field backs this attribute: the getter and setter go to
    // the live list instead.
    class_addattr(c, attr_offset_array_new("selected", gensym("long"), 4096, 0,
                                           zov::asMethod(&results_getselected), zov::asMethod(&results_setselected), 0,
                                           0));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0 0 100 100");
    class_register(gensym("box"), c);
    // Set only after registration, so a call that failed to make the class can be repeated, while
    // one after success returns at the top.
    g_results = c;
}
