/* The box keeps its sections as an array of catinfo rebuilt on every filter; a view's component
   reads them through its model. Open states outlive rebuilds, components and boxes in one table
   keyed by category name: a rebuild saves them before it replaces the array and restores them
   after, so a category that a filter dropped comes back as the user left it. */
#include "browserui/explorer/obc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/objectrows.h"
#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/dragobject.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dataview/sectionedlist.h"

namespace zov::browserui {

namespace {

// b comes first because the code casts between t_object, BrowserBox and Obc pointers to the same
// box. cats is an array of ncats records that the box owns: obc_performfilter replaces it whole
// and obc_free releases it.
struct Obc {
    BrowserBox b;
    t_catinfo *cats;
    long ncats;
    t_symbol *fontname;
    t_symbol *selectedname;
    t_symbol *dragrole;
    double scrollpos;
};

t_class *g_obc = nullptr;
t_class *g_objectinfo = nullptr;
// Rows a section shows until it is told to show all. headerTitle tests against the same constant,
// so the title and the list agree on when rows are held back.
constexpr int kShowingCount = 10;

// Keyed by symbol address, which works because category names are interned. Boxes write to the
// same table, so when one has a category open and another has it closed, the last save wins.
std::unordered_map<t_symbol *, bool> &openStates()
{
    static std::unordered_map<t_symbol *, bool> states;
    return states;
}

class ObjectsByCategory;

class ObjectsByCategoryComponent : public juce::Component, public BoxPart {
public:
    ObjectsByCategoryComponent();
    ~ObjectsByCategoryComponent() override;
    void resized() override { list->setBounds(getLocalBounds()); }
    Obc *box() const { return reinterpret_cast<Obc *>(owner); }

    // Declared before list, which holds a raw pointer to it, so the reverse order of member
    // destruction also takes the list first.
    std::unique_ptr<ObjectsByCategory> model;
    std::unique_ptr<toolkit::HierarchicalListBox> list;
    // True until a filter has reached this component. While it is true for all of a box's
    // components, obc_performfilter does not write the box's open bytes over the saved ones.
    bool firstFilter = true;
};

// The section pointers given to the list are addresses inside the box's cats array. They go stale
// when obc_performfilter swaps that array, so the list has to be updated after a swap before it
// uses a section again. Methods that go through x() cope with a component that has no box; those
// that take a section rely on a live pointer.
class ObjectsByCategory : public ObjectRowsModel {
public:
    explicit ObjectsByCategory(ObjectsByCategoryComponent &c) : component(c) {}

    int getNumSections() override { return x() ? static_cast<int>(x()->ncats) : 0; }
    void *getSectionAtIndex(int i) override { return x() && i >= 0 && i < x()->ncats ? x()->cats + i : nullptr; }
    bool isSectionOpen(void *s) override { return cat(s).open; }
    // Only the record's byte changes here; the shared table picks it up at the next save. The
    // owner is told because obc_count is worked out from the list's rows, which depend on what is
    // open.
    void sectionSetOpen(void *s, bool open) override
    {
        cat(s).open = open;
        notify("countchanged");
    }
    bool sectionShowsAll(void *s) override { return cat(s).showall; }
    void sectionSetShowsAll(void *s, bool all) override
    {
        cat(s).showall = all;
        notify("countchanged");
    }
    // A category without rows keeps its place in the array, and so its section index, but shows no
    // header.
    bool isSectionHeaderVisible(void *s) override { return cat(s).count != 0; }
    int getNumRowsForSection(void *s) override { return static_cast<int>(cat(s).count); }
    juce::String getSectionHeaderName(void *s) override { return juce::String::fromUTF8(cat(s).name->s_name); }
    int getSectionDefaultShowingItemCount(void *) override { return kShowingCount; }
    void getSectionItem(void *s, int row, juce::Image &image, juce::String &text, juce::String &detail) override
    {
        describeItem(itemAt(s, row), gensym("object"), image, text, detail);
    }
    // The selection is set first, so by the time the owner hears of the alt-click a "getname"
    // already answers with the clicked object.
    void sectionItemClicked(void *s, int row, const juce::MouseEvent &e) override
    {
        selectedRowsChangedInSection(s, row);
        if (e.mods.isAltDown())
            if (t_obc_objectinfo *item = itemAt(s, row))
                notify("iconaltclicked", item->name);
    }
    void sectionItemDoubleClicked(void *, int, const juce::MouseEvent &) override { notify("action", gensym("makeone")); }
    /* A drag offers the first selected row's item itself: a drop reads its name ("getname")
       and its role ("dragrole"). */
    juce::String getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) override
    {
        // A SparseSet is ordered, so rows[0] is the topmost selected row; further selected rows
        // are not part of the drag.
        t_obc_objectinfo *item = rows.isEmpty() ? nullptr : itemAt(s, rows[0]);
        t_jdrag *drag = item ? jdrag_new() : nullptr;
        if (!drag)
            return {};
        jdrag_addsource(&drag->ob, item, nullptr);
        return juce::String(jdrag_tostring(&drag->ob));
    }
    // A row outside the section, such as -1, finds no item and leaves the previous name selected.
    // The name is set through the attribute rather than the field, so that the change goes by the
    // route the owner listens to.
    void selectedRowsChangedInSection(void *s, int row) override
    {
        if (t_obc_objectinfo *item = itemAt(s, row); item && x())
            object_attr_setsym(x(), gensym("selectedname"), item->name);
    }
    bool paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) override
    {
        const t_catinfo &c = cat(s);
        return paintTitledHeader(s, g, width, height, selected, headerTitle(c), c.open, c.count > 0 && c.open);
    }

    // With 37 objects and showall off, the title ends in "(10 of 37)", the "of" being translated.
    // With showall on it ends in "(37)", and a section of exactly 10 reads "(10)" since nothing is
    // held back.
    static juce::String headerTitle(const t_catinfo &c)
    {
        juce::String title = juce::String::fromUTF8(c.name->s_name) + " (";
        if (!c.showall && c.count > kShowingCount)
            title << kShowingCount << " " << juce::String::fromUTF8(gensym_tr("of")->s_name) << " ";
        return title << static_cast<int>(c.count) << ")";
    }

private:
    Obc *x() const { return component.box(); }
    static t_catinfo &cat(void *s) { return *static_cast<t_catinfo *>(s); }
    // The range check lets callers pass whatever row the list reports; they must be ready for
    // null.
    t_obc_objectinfo *itemAt(void *s, int row) const
    {
        const t_catinfo &c = cat(s);
        return row >= 0 && row < c.count ? c.items[row] : nullptr;
    }
    void notify(const char *message, void *data = nullptr)
    {
        if (x())
            object_notify(x(), gensym(message), data);
    }

    ObjectsByCategoryComponent &component;
};

ObjectsByCategoryComponent::ObjectsByCategoryComponent()
    : model(std::make_unique<ObjectsByCategory>(*this)),
      list(std::make_unique<toolkit::HierarchicalListBox>("obc", model.get()))
{
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list->setRowHeight(22);
    addAndMakeVisible(*list);
}

// A closing view leaves its sections' open states in the shared table, so the next component can
// take them up. box() is null when the box has already let go of this component, and then there is
// nothing to read.
ObjectsByCategoryComponent::~ObjectsByCategoryComponent()
{
    if (Obc *x = box())
        for (long i = 0; i < x->ncats; ++i)
            openStates()[x->cats[i].name] = x->cats[i].open;
    // The list calls into the model, and the model reads the box through this component, so the
    // list goes while both are still whole.
    list.reset();
}

// Gathers the list components among the box's components, leaving out others by the cast. The
// vector may be empty, as when no view shows the box; callers that use front() must check for
// that.
std::vector<ObjectsByCategoryComponent *> componentsOf(Obc *x)
{
    std::vector<ObjectsByCategoryComponent *> out;
    for (juce::Component *c : browserBoxComponents(&x->b))
        if (auto *obc = dynamic_cast<ObjectsByCategoryComponent *>(c))
            out.push_back(obc);
    return out;
}

juce::Component *makeComponent(BrowserBox *) { return new ObjectsByCategoryComponent; }
void applyComponent(BrowserBox *, juce::Component *) {}

// Copies each section's open byte into the shared table. Categories absent from the present array
// keep their older entry, which is how a category hidden by a filter gets its state back.
void saveOpenStates(Obc *x)
{
    for (long i = 0; i < x->ncats; ++i)
        openStates()[x->cats[i].name] = x->cats[i].open;
}

// Passed to filteredCategories as its hook for list items. It gets no box pointer, so
// obc_performfilter sets dragowner itself in a pass afterwards.
void fillListItem(t_obc_objectinfo *item, t_dictionary *record) { item->digest = recordSymbol(record, "digest"); }

// Save, build, swap, free, restore: the old array stays alive while the new one is built from it,
// and x points at the new one before the old is freed, so the model cannot be led to freed
// records. The lists are refreshed last, when the open bytes are final.
void obc_performfilter(Obc *x, t_objdata_filter filter, void *context, long flags, long numqueries, t_object **queries)
{
    const auto components = componentsOf(x);
    // A component that has been through a filter may have had headers toggled since, so its states
    // are saved first. If all components are new, the table is taken as it stands.
    const bool refiltering = std::any_of(components.begin(), components.end(), [](auto *c) { return !c->firstFilter; });
    if (refiltering)
        saveOpenStates(x);
    // Null when the object store is not loaded or there is no filter, hence the check before it is
    // freed below. The caller owns the table.
    t_hashtab *table = objdata_performfilter(filter, context, flags, numqueries, queries);
    t_catinfo *previous = x->cats;
    const long nprevious = x->ncats;
    long count = 0;
    t_catinfo *cats = filteredCategories(table, previous, nprevious, count, &fillListItem);
    for (long i = 0; i < count; ++i)
        for (long k = 0; k < cats[i].count; ++k)
            cats[i].items[k]->dragowner = reinterpret_cast<t_object *>(x);
    x->cats = cats;
    x->ncats = count;
    freeCategories(previous, nprevious);
    if (table)
        object_free(table);
    // Restoring is part of the loop over components, so a box without one keeps the open bytes
    // that filteredCategories gave the array.
    for (ObjectsByCategoryComponent *c : components) {
        c->firstFilter = false;
        for (long i = 0; i < x->ncats; ++i) {
            // Looked up with find rather than the index operator, which would add a closed entry
            // for each category not yet saved and so override its initial state.
            const auto found = openStates().find(x->cats[i].name);
            if (found != openStates().end())
                x->cats[i].open = found->second;
        }
        c->list->updateContent();
        c->list->repaint();
    }
}

void obc_getcategories(Obc *x, long *count, t_symbol ***names) { categoryNames(x->cats, x->ncats, count, names); }

// Compares addresses, so the name must be an interned symbol. The result points into cats and is
// good only until the next filter.
t_catinfo *sectionNamed(Obc *x, t_symbol *name)
{
    for (long i = 0; name && i < x->ncats; ++i)
        if (x->cats[i].name == name)
            return x->cats + i;
    return nullptr;
}

void obc_scrolltocategory(Obc *x, t_symbol *name)
{
    if (t_catinfo *c = sectionNamed(x, name))
        for (ObjectsByCategoryComponent *component : componentsOf(x))
            component->list->scrollToSectionHeader(c);
}

// A null or empty name opens every section. A known name opens that section and closes the others:
// with three sections and the second named, the bytes become 0, 1, 0. An unknown name changes
// nothing.
void obc_disclosecategory(Obc *x, t_symbol *name)
{
    const bool all = !name || !*name->s_name;
    t_catinfo *target = all ? nullptr : sectionNamed(x, name);
    if (!all && !target)
        return;
    const auto components = componentsOf(x);
    for (long i = 0; i < x->ncats; ++i) {
        const bool open = all || x->cats + i == target;
        x->cats[i].open = open;
        // Both the record's byte and each list's own header state are set, so the model and its
        // views stay in step.
        for (ObjectsByCategoryComponent *c : components)
            c->list->setHeaderOpen(x->cats + i, open);
    }
    // The content is updated before scrolling, because opening and closing sections has moved the
    // target's header.
    for (ObjectsByCategoryComponent *c : components) {
        c->list->updateContent();
        if (target)
            c->list->scrollToSectionHeader(target);
    }
}

// Takes one header row per section off the first component's row total, so the answer follows what
// that list shows and not the full counts in cats. A box without a component counts 0.
long obc_count(Obc *x)
{
    const auto components = componentsOf(x);
    if (components.empty())
        return 0;
    return components.front()->list->getNumRows() - components.front()->model->getNumSections();
}

// Hands out the symbol itself; a null name pointer is ignored.
void obc_getname(Obc *x, t_symbol **name)
{
    if (name)
        *name = x->selectedname;
}

void obc_newpatcherview(Obc *x, t_object *view) { giveViewComponent(&x->b, view); }

// The states are saved as a view goes, while cats still holds what the user left.
void obc_freepatcherview(Obc *x, t_object *) { saveOpenStates(x); }
void obc_nothing(Obc *, t_object *) {}

t_zov_err obc_notify(Obc *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->b.box, s, msg, sender, data);
}

void *obc_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<Obc *>(newBrowserBox(g_obc, argc, argv, &makeComponent, &applyComponent, &d));
    if (!x)
        return nullptr;
    // Both symbols are set before finishBrowserBox gets the dictionary, so neither is left unset
    // when attributes are handled.
    x->selectedname = gensym("");
    x->dragrole = gensym("object");
    finishBrowserBox(&x->b, d);
    return x;
}

// The categories are freed after the box part, because a component destroyed in between may still
// read cats to save its open states.
void obc_free(Obc *x)
{
    saveOpenStates(x);
    freeBrowserBox(&x->b);
    freeCategories(x->cats, x->ncats);
    x->cats = nullptr;
    x->ncats = 0;
}

t_symbol *objectinfo_getname(t_obc_objectinfo *x) { return x->name; }
/* The drop side tells the item it dragged of the object it made; the list passes it on to its
   owner, which closes a floating Explorer as after a double-click. */
void objectinfo_dragobjectcreated(t_obc_objectinfo *x, t_object *made)
{
    if (x->dragowner)
        object_notify(x->dragowner, gensym("dragobjectcreated"), made);
}
void objectinfo_refpagename(t_obc_objectinfo *x, char *buffer)
{
    if (buffer)
        std::strcpy(buffer, x->name->s_name);
}

} // namespace

// Copies names and flags out, so the result stays valid after a later filter. A null box gives an
// empty vector.
std::vector<ObcSection> obcSections(t_object *box)
{
    std::vector<ObcSection> out;
    auto *x = reinterpret_cast<Obc *>(box);
    for (long i = 0; x && i < x->ncats; ++i)
        out.push_back({x->cats[i].name->s_name, x->cats[i].open != 0, x->cats[i].showall != 0, x->cats[i].count});
    return out;
}

juce::Component *obcComponent(t_object *box)
{
    const auto components = componentsOf(reinterpret_cast<Obc *>(box));
    return components.empty() ? nullptr : components.front();
}

void obcForgetOpenStates() { openStates().clear(); }

std::string obcHeaderTitle(t_object *box, int section)
{
    auto *x = reinterpret_cast<Obc *>(box);
    return x && section >= 0 && section < x->ncats ? ObjectsByCategory::headerTitle(x->cats[section]).toStdString() : "";
}

} // namespace zov::browserui

using namespace zov::browserui;

extern "C" {

// The class goes into "nobox" since items are plain objects and not boxes. "getname" and
// "getmsgname" share one handler.
void obc_objectinfo_initclass(void)
{
    if (g_objectinfo)
        return;
    t_class *c = class_new("obc_objectinfo", nullptr, nullptr, sizeof(t_obc_objectinfo), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&objectinfo_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectinfo_getname), "getmsgname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectinfo_refpagename), "refpagename", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&objectinfo_dragobjectcreated), "dragobjectcreated", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_obc_objectinfo, dragrole)));
    class_register(gensym("nobox"), c);
    g_objectinfo = c;
}

// Registers the class on demand, so other lists can make items before the "obc" class exists. Null
// arguments are replaced, which lets objectinfo_getname's callers count on a symbol.
t_obc_objectinfo *obc_objectinfo_new(t_symbol *name, t_symbol *dragrole)
{
    obc_objectinfo_initclass();
    auto *x = static_cast<t_obc_objectinfo *>(object_alloc(g_objectinfo));
    if (!x)
        return nullptr;
    x->name = name ? name : gensym("");
    x->dragrole = dragrole ? dragrole : gensym("object");
    return x;
}

// g_obc is set last, so a call after a failed newWidgetClass tries again, and a call after success
// returns at once.
void obc_initclass(void)
{
    if (g_obc)
        return;
    obc_objectinfo_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("obc", zov::asMethod(&obc_new), zov::asMethod(&obc_free),
                                                   sizeof(Obc), 0);
    if (!c)
        return;
    // These methods take C pointers and not atoms, hence ATOM_NOTCALLABLE; a sender has to match
    // the function's parameters exactly, as no type checking stands between them.
    class_addmethod(c, zov::asMethod(&obc_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_freepatcherview), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_nothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_nothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_performfilter), "performfilter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_getcategories), "getcategories", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_scrolltocategory), "scrolltocategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_disclosecategory), "disclosecategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_count), "count", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&obc_getname), "getname", ATOM_NOTCALLABLE, 0);
    addBoxAttribute(c, "fontname", "symbol", offsetof(Obc, fontname));
    addBoxAttribute(c, "selectedname", "symbol", offsetof(Obc, selectedname));
    addBoxAttribute(c, "dragrole", "symbol", offsetof(Obc, dragrole), "object");
    addBoxAttribute(c, "scrollpos", "float64", offsetof(Obc, scrollpos), "0");
    class_register(gensym("box"), c);
    g_obc = c;
}

} // extern "C"
