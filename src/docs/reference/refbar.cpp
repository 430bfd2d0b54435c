/* The box owns its categories (array and table) and their items; its components read them
   through the model, and forget the box when it goes first (BoxPart). A filter only marks the
   items and counts them per category: the rows a section shows are found by walking its
   marked items, so the model needs no copy of the filtered list. */
#include "docs/reference/refbar.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/objectrows.h"
#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "docs/reference/symbolkit.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dataview/sectionedlist.h"
#include "toolkit/dragobject.h"
#include "toolkit/lookandfeel.h"
#include "zov/documentation.h"
#include "zov/filekinds.h"

namespace zov::docs {

namespace {

using browserui::BrowserBox;

// Counts the terminating zero, so a filter field holds at most 63 bytes of text.
constexpr std::size_t kFilterSize = 64;

// The browser box has to stay the first member: box(), refbar_new and the refbar… functions at the
// end cast between a Refbar and its box object without adjusting the pointer. The attributes write
// straight into the fields through offsetof, so a field that changes type needs its attribute in
// refbar_initclass changed too.
struct Refbar {
    BrowserBox b;
    char contains[kFilterSize];
    char startswith[kFilterSize];
    t_symbol *selectedname;
    t_symbol *fontname;
    double scrollpos;
    t_symbol *objectname;
    t_symbol *classnamespace;
    // Allocated once per rebuild by reserveCategories. The field ncats counts the slots filled so
    // far, not the slots allocated.
    t_refbar_catinfo **cats;
    t_atom_long ncats;
    // Maps a category's key to the same pointer the array holds. It is a lookup aid and does not
    // own the categories.
    t_hashtab *table;
    // The key of the category, then the name of the item, both as symbols.
    t_atom selecteditem[2];
};

// Set as the last step of refbar_initclass, where it also serves as the guard against registering
// twice.
t_class *g_refbar = nullptr;

/* Copies text into a filter field, cut so that no UTF-8 sequence is split. */
void storeFilter(char (&field)[kFilterSize], const char *text)
{
    std::size_t n = text ? std::strlen(text) : 0;
    // Here text[n] is the first byte that gets dropped. If it is a continuation byte (10xxxxxx),
    // the cut lies inside a character, so n steps back to that character's lead byte and drops it
    // whole. Example: 62 ASCII bytes and one 3-byte character make 65 bytes; n starts at 63,
    // text[63] is a continuation byte, n becomes 62, text[62] is the lead byte, and 62 bytes are
    // kept.
    if (n >= kFilterSize) {
        n = kFilterSize - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    // A null text arrives here with n at 0, and memcpy must not be given a null source.
    if (n)
        std::memcpy(field, text, n);
    field[n] = '\0';
}

t_obc_objectinfo *itemOf(t_refbar_catinfo *c, t_atom_long index)
{
    return static_cast<t_obc_objectinfo *>(linklist_getindex(c->items, index));
}

/* The row-th item of the category among those that pass the filter. */
t_obc_objectinfo *passingItem(t_refbar_catinfo *c, int row)
{
    if (!c || row < 0)
        return nullptr;
    const t_atom_long n = linklist_getsize(c->items);
    // The countdown comes last in the condition, so row drops for marked items and not for the
    // others. With marks 1, 0, 1 and row 1, the first item takes row to 0, the second is skipped
    // and the third is returned. The walk starts from the top on each call, so its cost grows with
    // the row number.
    for (t_atom_long i = 0; i < n; ++i)
        if (t_obc_objectinfo *item = itemOf(c, i); item && item->marked && row-- == 0)
            return item;
    return nullptr;
}

// The category is a plain memory block while its list is an object, hence the two ways of freeing.
// The list goes first because the pointer to it lives in the block.
void freeCategory(t_refbar_catinfo *c)
{
    if (!c)
        return;
    if (c->items)
        object_free(c->items);
    sysmem_freeptr(c);
}

// Empties the fields as well as freeing them, because both a rebuild and the freeing of the box
// come through here. The table outlives its categories for a moment, which is harmless because it
// treats them as data.
void freeCategories(Refbar *x)
{
    for (t_atom_long i = 0; i < x->ncats; ++i)
        freeCategory(x->cats[i]);
    sysmem_freeptr(x->cats);
    x->cats = nullptr;
    x->ncats = 0;
    if (x->table)
        object_free(x->table);
    x->table = nullptr;
}

// The values are category blocks, not objects, and freeCategories releases them through the array.
// The data flag keeps the table from handling them as objects of its own.
t_hashtab *newTable()
{
    t_hashtab *t = hashtab_new(0);
    hashtab_flags(t, OBJ_FLAG_DATA);
    return t;
}

/* Room for n categories in a fresh array and table (the old ones freed first). */
void reserveCategories(Refbar *x, long n)
{
    // Pointers to the old categories are dead after this, including those a list was given as
    // sections, so a rebuild on a box with a view has to end in reload.
    freeCategories(x);
    // At least one slot is requested, so that an empty set still yields an array; appendCategory
    // takes a null array to mean that there is no room.
    x->cats = reinterpret_cast<t_refbar_catinfo **>(
        sysmem_newptrclear(static_cast<t_ptr_uint>(sizeof(t_refbar_catinfo *) * (n > 0 ? n : 1))));
    x->table = newTable();
}

// Takes ownership of the category, and frees it when there is no array to put it in. The capacity
// is not checked here: callers append no more categories than they passed to reserveCategories.
void appendCategory(Refbar *x, t_refbar_catinfo *c)
{
    if (!x->cats) {
        freeCategory(c);
        return;
    }
    x->cats[x->ncats++] = c;
    hashtab_store(x->table, c->key, reinterpret_cast<t_object *>(c));
}

// The drag role for the items of a category, in the singular form that the icons and drags use.
// Other keys give null, which iconOfKind turns into an empty image; buildSeeAlso passes its own
// kinds instead.
t_symbol *kindOfKey(t_symbol *key)
{
    if (key == sym("attributes"))
        return sym("attribute");
    if (key == sym("methods"))
        return sym("message");
    if (key == sym("objargs"))
        return sym("argument");
    return nullptr;
}

void appendItems(Refbar *x, t_refbar_catinfo *c, t_dictionary *items, t_symbol *kind)
{
    long n = 0;
    t_symbol **keys = nullptr;
    // A null dictionary is an ordinary case: the class has no such entry, and the category simply
    // stays empty.
    if (!items || dictionary_getkeys_ordered(items, &n, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < n; ++i) {
        // A placeholder entry for an argument that nobody has named; it gets no row.
        if (keys[i] == sym("OBJARG_NAME"))
            continue;
        t_obc_objectinfo *item = obc_objectinfo_new(keys[i], kind);
        if (!item)
            continue;
        item->dragrole = kind;
        item->classnamespace = x->classnamespace;
        // The item's name is a key of this same dictionary, so the lookup finds the entry that the
        // key belongs to.
        objectinfo_getdocinfo(item, items);
        linklist_append(c->items, item);
    }
    dictionary_freekeys(items, n, keys);
}

// The cleared block leaves count at 0, so a new category shows neither header nor rows until
// applyFilter has run over it. It starts unfolded.
t_refbar_catinfo *newCategory(t_symbol *key, t_symbol *label)
{
    auto *c = reinterpret_cast<t_refbar_catinfo *>(sysmem_newptrclear(sizeof(t_refbar_catinfo)));
    if (!c)
        return nullptr;
    c->key = key;
    c->label = label;
    c->items = linklist_new();
    c->open = 1;
    return c;
}

// Null when the entry is missing or is not a dictionary, which appendItems accepts. Callers read
// the result and do not free it.
t_dictionary *subDictionary(t_dictionary *d, t_symbol *key)
{
    t_object *sub = nullptr;
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &sub) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(sub);
}

// A key without an entry still produces a category. It has no items, its count stays 0, and the
// model hides its header.
void buildCategory(Refbar *x, t_dictionary *d, t_symbol *key, t_symbol *label)
{
    t_refbar_catinfo *c = newCategory(key, label);
    if (!c)
        return;
    appendItems(x, c, subDictionary(d, key), kindOfKey(key));
    appendCategory(x, c);
}

/* The related documents come one level deeper: a dictionary per kind of document. */
void buildSeeAlso(Refbar *x, t_dictionary *d, t_symbol *key, t_symbol *label)
{
    t_refbar_catinfo *c = newCategory(key, label);
    if (!c)
        return;
    if (t_dictionary *kinds = subDictionary(d, key)) {
        long n = 0;
        t_symbol **keys = nullptr;
        if (dictionary_getkeys_ordered(kinds, &n, &keys) == ZOV_ERR_NONE) {
            // All kinds share one list, and each item keeps its kind as its role. An entry under
            // "tutorial", for example, is later shown by its title and opened as a ".zovtut.xml"
            // document.
            for (long i = 0; i < n; ++i)
                appendItems(x, c, subDictionary(kinds, keys[i]), keys[i]);
            dictionary_freekeys(kinds, n, keys);
        }
    }
    appendCategory(x, c);
}

class RefbarModel;

class RefbarListComponent : public juce::Component, public browserui::BoxPart {
public:
    RefbarListComponent();
    ~RefbarListComponent() override;
    void resized() override { list->setBounds(getLocalBounds()); }
    // Null once the box has gone, so the model asks again on each use instead of keeping the
    // pointer.
    Refbar *box() const { return reinterpret_cast<Refbar *>(owner); }

    // Declared before the list because the list is constructed with a raw pointer to it.
    std::unique_ptr<RefbarModel> model;
    std::unique_ptr<toolkit::HierarchicalListBox> list;
};

// A zero result from jcolor_getcolor means the name has no colour, and the fallback is used.
juce::Colour interfaceColour(const char *name, juce::Colour fallback)
{
    t_jrgba c{};
    if (jcolor_getcolor(sym(name), &c, nullptr) == 0)
        return fallback;
    return juce::Colour::fromFloatRGBA(static_cast<float>(c.red), static_cast<float>(c.green),
                                       static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

// Null when the default look-and-feel is of another class; the section header is then painted
// without its triangle.
toolkit::ZovLookAndFeel *lookAndFeel()
{
    return dynamic_cast<toolkit::ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
}

juce::Image iconOfKind(t_symbol *kind)
{
    if (!kind)
        return {};
    // These two patcher kinds share the icon of an ordinary patcher.
    if (kind == sym("pfft_patcher") || kind == sym("poly_patcher"))
        kind = sym("patcher");
    if (auto *icon = static_cast<t_jsurface *>(filekind_nametoicon(kind)))
        if (juce::Image *picture = jgraphics_image_from_surface(icon))
            return *picture;
    return {};
}

juce::String text(t_symbol *s) { return juce::String::fromUTF8(s ? s->s_name : ""); }

// The list handles sections as untyped pointers; they are the category blocks that
// getSectionAtIndex gives out. Folding and "show all" are stored in the category itself, so every
// view of the box shares them and a rebuild resets them. Most methods dereference the section
// without a check, so it must be a live category.
class RefbarModel : public browserui::ObjectRowsModel {
public:
    explicit RefbarModel(RefbarListComponent &c) : component(c) {}

    int getNumSections() override { return x() ? static_cast<int>(x()->ncats) : 0; }
    void *getSectionAtIndex(int i) override { return x() && i >= 0 && i < x()->ncats ? x()->cats[i] : nullptr; }
    bool isSectionOpen(void *s) override { return cat(s)->open; }
    void sectionSetOpen(void *s, bool open) override { cat(s)->open = open; }
    bool sectionShowsAll(void *s) override { return cat(s)->showall; }
    void sectionSetShowsAll(void *s, bool all) override { cat(s)->showall = all; }
    bool isSectionHeaderVisible(void *s) override { return cat(s)->count != 0; }
    // Must agree with the number of marked items, since passingItem finds the rows by their marks.
    // applyFilter sets both in one pass.
    int getNumRowsForSection(void *s) override { return static_cast<int>(cat(s)->count); }
    juce::String getSectionHeaderName(void *s) override { return text(cat(s)->label); }
    int getSectionDefaultShowingItemCount(void *) override { return 150; }
    bool getSectionHeaderShowItemCount(void *) override { return false; }
    juce::Font getSectionHeaderFont(void *) override { return juce::Font(14.0f, juce::Font::bold); }

    void getSectionItem(void *s, int row, juce::Image &icon, juce::String &label, juce::String &detail) override
    {
        t_obc_objectinfo *item = passingItem(cat(s), row);
        // Icon and texts stay as the caller passed them when the row no longer exists.
        if (!item)
            return;
        t_symbol *kind = item->dragrole;
        if (kind == sym("vignette") || kind == sym("tutorial") || kind == sym("topic")) {
            // Documents are listed by title: the digest if there is one, then the display name,
            // then the bare name. The detail column stays empty, as the digest is already in use.
            label = text(item->digest ? item->digest : !isEmpty(item->displayname) ? item->displayname : item->name);
            detail = {};
        } else {
            // The reference page is consulted when a row is asked for, not when the list is built,
            // which keeps building cheap for long categories. A digest that is found is kept in
            // the item, so later paints skip the lookup; without one the next paint asks again.
            // The contains filter reads the same field and so also matches digests fetched here.
            if (!item->digest) {
                t_symbol *space = item->classnamespace ? item->classnamespace : sym("box");
                if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(space, item->name)) {
                    t_symbol *digest = nullptr;
                    if (dictionary_getsym(info, sym("digest"), &digest) == ZOV_ERR_NONE)
                        item->digest = digest;
                    item->source = info;
                }
            }
            label = text(!isEmpty(item->displayname) ? item->displayname : item->name);
            detail = item->digest ? text(item->digest) : juce::String();
        }
        icon = iconOfKind(kind);
    }

    void sectionItemClicked(void *s, int row, const juce::MouseEvent &) override { selectedRowsChangedInSection(s, row); }
    void sectionItemDoubleClicked(void *s, int row, const juce::MouseEvent &) override
    {
        t_obc_objectinfo *item = passingItem(cat(s), row);
        // Items of other namespaces do not open on a double click. A null namespace counts as
        // "box", as it does in getSectionItem.
        if (item && (!item->classnamespace || item->classnamespace == sym("box")))
            objectinfo_open(item);
    }
    void selectedRowsChangedInSection(void *s, int row) override
    {
        Refbar *b = x();
        t_obc_objectinfo *item = passingItem(cat(s), row);
        if (!b || !item)
            return;
        // Both values go through the attributes instead of straight into the fields, and
        // selectedname is already current when selecteditem is written. The pair adds the category
        // key because a name may occur in two categories: "gain" among the attributes gives
        // "attributes gain", among the messages "methods gain".
        object_attr_setsym(b, sym("selectedname"), item->name);
        t_atom pair[2];
        atom_setsym(pair, cat(s)->key);
        atom_setsym(pair + 1, item->name);
        object_attr_setvalueof(b, sym("selecteditem"), 2, pair);
    }

    juce::Colour getSectionItemBackgroundColour(void *, int row, bool selected) override
    {
        if (selected)
            return interfaceColour("inspector_selectedrow", juce::Colour(0xff9bbde0));
        // Rows count from 0 within their section, so the first row of a section takes the second
        // colour.
        return row % 2 == 1 ? interfaceColour("inspector_background", juce::Colour(0xffe8e8e8))
                            : interfaceColour("refbar_stripe2", juce::Colour(0xfff0f0f0));
    }

    bool paintSectionHeader(void *s, juce::Graphics &g, int width, int height, bool selected) override
    {
        const juce::Colour top = interfaceColour("inspector_background", juce::Colour(0xffe8e8e8)).brighter(0.1f);
        const juce::Colour bottom = interfaceColour("refbar_stripe2", juce::Colour(0xfff0f0f0)).darker(0.1f);
        // Both ends have x at 0, so the gradient runs straight down.
        g.setGradientFill(juce::ColourGradient(top, 0, 0, bottom, 0, static_cast<float>(height), false));
        g.fillRect(0, 0, width, height);
        if (toolkit::ZovLookAndFeel *laf = lookAndFeel())
            laf->drawDisclosureTriangle(g, getSectionHeaderTextColour(s, selected), width, height, cat(s)->open != 0,
                                        selected);
        g.setColour(juce::Colours::white);
        g.setFont(getSectionHeaderFont(s));
        // The 26 pixels on the left leave room for the disclosure triangle.
        g.drawText(getSectionHeaderName(s), 26, 0, width - 26, height - 1, juce::Justification::centredLeft, true);
        return true;
    }

    juce::Colour getSectionHeaderBackgroundColour(void *, bool) override
    {
        return interfaceColour("refbar_headerline", juce::Colours::grey);
    }
    juce::Colour getSectionHeaderTextColour(void *, bool) override { return juce::Colours::white; }
    int getRowHeight() override { return 24; }
    bool getTopIsSelectable() override { return false; }

    juce::String getSectionDragSourceDescription(void *s, const juce::SparseSet<int> &rows) override
    {
        if (rows.isEmpty() || rows[0] < 0)
            return {};
        // A SparseSet is ordered, so this is the topmost selected row. One item is dragged even
        // when several rows are selected.
        t_obc_objectinfo *item = passingItem(cat(s), rows[0]);
        t_jdrag *drag = jdrag_new();
        if (!item || !drag)
            return {};
        jdrag_additem(reinterpret_cast<t_object *>(drag), item, 0);
        return juce::String::fromUTF8(jdrag_tostring(reinterpret_cast<t_object *>(drag)));
    }

private:
    Refbar *x() const { return component.box(); }
    static t_refbar_catinfo *cat(void *s) { return static_cast<t_refbar_catinfo *>(s); }

    RefbarListComponent &component;
};

RefbarListComponent::RefbarListComponent()
    : model(std::make_unique<RefbarModel>(*this)), list(std::make_unique<toolkit::HierarchicalListBox>("", model.get()))
{
    // Transparent, so that whatever lies behind the component shows where there are no rows.
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(*list);
}

// The list goes before the model it points to, and while this component, its parent, still exists.
RefbarListComponent::~RefbarListComponent() { list.reset(); }

// A box can have several views, each with its own component, so whatever changes the rows has to
// reach them all.
std::vector<RefbarListComponent *> componentsOf(Refbar *x)
{
    std::vector<RefbarListComponent *> out;
    for (juce::Component *c : browserui::browserBoxComponents(&x->b))
        if (auto *r = dynamic_cast<RefbarListComponent *>(c))
            out.push_back(r);
    return out;
}

juce::Component *makeComponent(BrowserBox *) { return new RefbarListComponent; }
// Nothing is copied to the component, because the model reads the box's fields whenever the list
// asks.
void applyComponent(BrowserBox *, juce::Component *) {}

void reload(Refbar *x)
{
    for (RefbarListComponent *c : componentsOf(x)) {
        // updateContent picks up changed section and row counts. The repaint covers the case where
        // the counts match but the rows differ, such as ten items replaced by ten others.
        c->list->updateContent();
        c->list->repaint();
    }
}

using Passes = bool (*)(t_obc_objectinfo *item, const char *text);

// Compares bytes, so case matters. It looks in the name and the digest, not in the display name
// that the row may be showing.
bool contains(t_obc_objectinfo *item, const char *text)
{
    return std::strstr(item->name->s_name, text) || (item->digest && std::strstr(item->digest->s_name, text));
}

bool startsWith(t_obc_objectinfo *item, const char *text)
{
    return std::strncmp(item->name->s_name, text, std::strlen(text)) == 0;
}

// Marks every item afresh and recounts each category from 0, so the last filter to run decides
// alone: a prefix filter after a contains filter replaces it and does not narrow it further. Empty
// text lets every item through without calling the test.
void applyFilter(Refbar *x, const char *text, Passes passes)
{
    for (t_atom_long i = 0; i < x->ncats; ++i) {
        t_refbar_catinfo *c = x->cats[i];
        c->count = 0;
        const t_atom_long n = linklist_getsize(c->items);
        for (t_atom_long k = 0; k < n; ++k) {
            t_obc_objectinfo *item = itemOf(c, k);
            if (!item)
                continue;
            // The conditional applies to the whole "or" expression, so marked is exactly 0 or 1
            // and can be added to the count.
            item->marked = !*text || passes(item, text) ? 1 : 0;
            c->count += item->marked;
        }
    }
    reload(x);
}

// A null symbol clears the filter. The text of the prefix filter stays stored but no longer
// affects the rows.
void refbar_filter_contains(Refbar *x, t_symbol *s)
{
    storeFilter(x->contains, s ? s->s_name : "");
    applyFilter(x, x->contains, &contains);
}

void refbar_filter_startswith(Refbar *x, t_symbol *s)
{
    storeFilter(x->startswith, s ? s->s_name : "");
    applyFilter(x, x->startswith, &startsWith);
}

// Replaces all categories with one per key of the dictionary. A null or unreadable dictionary
// leaves the box empty rather than keeping the old contents. The new counts are 0, so the rows
// appear with the next filter message.
void refbar_dictionary_categories(Refbar *x, t_dictionary *d)
{
    long n = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &n, &keys) != ZOV_ERR_NONE)
        n = 0;
    reserveCategories(x, n);
    if (n > 0) {
        for (long i = 0; i < n; ++i)
            buildCategory(x, d, keys[i], gensym_tr(keys[i]->s_name));
        dictionary_freekeys(d, n, keys);
    }
    // The keys here are category names, for which kindOfKey mostly has no role. Every item is an
    // operator, so all are given "object", which makes a double click open their help.
    for (t_atom_long i = 0; i < x->ncats; ++i) {
        const t_atom_long count = linklist_getsize(x->cats[i]->items);
        for (t_atom_long k = 0; k < count; ++k)
            if (t_obc_objectinfo *item = itemOf(x->cats[i], k))
                item->dragrole = sym("object");
    }
    reload(x);
}

// The array is allocated for the caller, and the box keeps no pointer to it. Both results are
// reset first and filled in at the end, so no categories, or a failed allocation, reads as a count
// of 0 with a null array.
void refbar_getcategories(Refbar *x, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (x->ncats == 0)
        return;
    auto **out =
        reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(t_symbol *) * x->ncats)));
    if (!out)
        return;
    for (t_atom_long i = 0; i < x->ncats; ++i)
        out[i] = x->cats[i]->key;
    *names = out;
    *count = static_cast<long>(x->ncats);
}

void refbar_scrolltocategory(Refbar *x, t_symbol *key)
{
    t_object *found = nullptr;
    if (!x->table || !key || hashtab_lookup(x->table, key, &found) != ZOV_ERR_NONE || !found)
        return;
    // The table is typed for objects, but what it returns is the category block, the same pointer
    // the model gives out as a section. That is why the list can find its header by it.
    for (RefbarListComponent *c : componentsOf(x))
        c->list->scrollToSectionHeader(found);
}

void refbar_newpatcherview(Refbar *x, t_object *view)
{
    // The empty prefix marks every item and fills in the counts, which is what first makes the
    // categories built in refbar_new visible. It also clears a stored prefix when a further view
    // opens.
    if (browserui::giveViewComponent(&x->b, view))
        refbar_filter_startswith(x, sym(""));
}

// Accepts the view messages that need no work here.
void refbar_nothing(Refbar *, t_object *) {}

t_zov_err refbar_notify(Refbar *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->b.box, s, msg, sender, data);
}

// The key is the entry in the class's reference dictionary; the label is the English header,
// translated when the category is built.
struct CategoryName {
    const char *key;
    const char *label;
};
// The order here is the order of the sections on screen, and the length is the capacity that
// refbar_new reserves.
constexpr CategoryName kCategories[] = {
    {"inlets", "Inlets"},       {"outlets", "Outlets"}, {"objargs", "Arguments"},
    {"methods", "Messages"},    {"attributes", "Attributes"}, {"examples", "Examples"},
    {"seealsos", "See Also"},   {"tags", "Tags"},       {"constructors", "Constructors"},
};

void *refbar_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<Refbar *>(
        browserui::newBrowserBox(g_refbar, argc, argv, &makeComponent, &applyComponent, &d));
    if (!x)
        return nullptr;
    // These start as the empty symbol and not as null, and are set before finishBrowserBox is
    // given the dictionary.
    x->selectedname = sym("");
    atom_setsym(x->selecteditem, sym(""));
    atom_setsym(x->selecteditem + 1, sym(""));
    browserui::finishBrowserBox(&x->b, d);
    if (isEmpty(x->classnamespace))
        x->classnamespace = sym("box");
    // Read after finishBrowserBox, because the dictionary passed to it is where a box's stored
    // attributes come from, the object name and namespace among them. When the class has no
    // reference information, the array stays null and the box is valid but empty.
    if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(x->classnamespace, x->objectname)) {
        reserveCategories(x, static_cast<long>(std::size(kCategories)));
        for (const CategoryName &c : kCategories) {
            if (!std::strcmp(c.key, "seealsos"))
                buildSeeAlso(x, info, sym(c.key), gensym_tr(c.label));
            else
                buildCategory(x, info, sym(c.key), gensym_tr(c.label));
        }
    }
    return x;
}

void refbar_free(Refbar *x)
{
    // The box and its components are dealt with first, because a list still attached would hold
    // sections pointing into the categories freed next.
    browserui::freeBrowserBox(&x->b);
    freeCategories(x);
}

} // namespace

std::vector<RefbarSection> refbarSections(t_object *box)
{
    std::vector<RefbarSection> out;
    auto *x = reinterpret_cast<Refbar *>(box);
    for (t_atom_long i = 0; x && i < x->ncats; ++i) {
        t_refbar_catinfo *c = x->cats[i];
        RefbarSection s{c->key->s_name, c->label->s_name, static_cast<long>(c->count), {}, {}};
        const t_atom_long n = linklist_getsize(c->items);
        // Lists all items, whether they pass the filter or not; the section's count tells how many
        // do.
        for (t_atom_long k = 0; k < n; ++k)
            if (t_obc_objectinfo *item = itemOf(c, k)) {
                s.items.push_back(item->name->s_name);
                s.kinds.push_back(item->dragrole ? item->dragrole->s_name : "");
            }
        out.push_back(std::move(s));
    }
    return out;
}

std::string refbarFilterText(t_object *box, bool startsWithField)
{
    auto *x = reinterpret_cast<Refbar *>(box);
    return x ? (startsWithField ? x->startswith : x->contains) : "";
}

// With several views, this is the first one's component.
juce::Component *refbarComponent(t_object *box)
{
    const auto components = componentsOf(reinterpret_cast<Refbar *>(box));
    return components.empty() ? nullptr : components.front();
}

toolkit::HierarchicalListBox *refbarList(t_object *box)
{
    // The static cast holds because componentsOf collects nothing but RefbarListComponents.
    auto *c = static_cast<RefbarListComponent *>(refbarComponent(box));
    return c ? c->list.get() : nullptr;
}

toolkit::HierarchicalListBoxModel *refbarModel(t_object *box)
{
    auto *c = static_cast<RefbarListComponent *>(refbarComponent(box));
    return c ? c->model.get() : nullptr;
}

} // namespace zov::docs

using namespace zov::docs;

extern "C" {

void objectinfo_getdocinfo(t_obc_objectinfo *item, t_dictionary *dictionary)
{
    if (!item || !dictionary)
        return;
    t_object *entry = nullptr;
    if (!dictionary_entryisdictionary(dictionary, item->name) ||
        dictionary_getdictionary(dictionary, item->name, &entry) != ZOV_ERR_NONE || !entry)
        return;
    auto *d = reinterpret_cast<t_dictionary *>(entry);
    t_symbol *s = nullptr;
    if (dictionary_getsym(d, gensym("displayname"), &s) == ZOV_ERR_NONE && !isEmpty(s))
        item->displayname = s;
    s = nullptr;
    // Symbols are unique per text, so comparing pointers compares the texts. A skipped placeholder
    // leaves the digest null, and getSectionItem then looks for one in the reference page.
    if (dictionary_getsym(d, gensym("digest"), &s) == ZOV_ERR_NONE && !isEmpty(s) && s != gensym("TEXT HERE") &&
        s != gensym("TEXT_HERE"))
        item->digest = s;
}

void objectinfo_open(t_obc_objectinfo *item)
{
    if (!item || !item->name)
        return;
    t_symbol *kind = item->dragrole;
    // A suffix means that the item is a document file; null leaves the choice to the object branch
    // below.
    const char *suffix = kind == gensym("tutorial")                             ? ".zovtut.xml"
                         : kind == gensym("vignette") || kind == gensym("topic") ? ".zovvig.xml"
                                                                                  : nullptr;
    if (suffix) {
        // The name is cut to 511 bytes, so with the 11 characters of the suffix it fits the
        // 600-byte buffer and the suffix is never cut off.
        char name[512];
        std::snprintf(name, sizeof name, "%s", item->name->s_name);
        char file[600];
        std::snprintf(file, sizeof file, "%s%s", name, suffix);
        t_atom a;
        atom_setsym(&a, gensym(file));
        // The application object is found through its symbol; when none is bound there, the
        // request is dropped.
        if (auto *app = static_cast<t_object *>(gensym("zov")->s_thing))
            object_method_typed(app, gensym("showdoc"), 1, &a, nullptr);
    } else if (kind == gensym("object")) {
        // The event context is open just around the help call, so begin and end must stay paired
        // on any new path through here.
        eventcontext_begin(12, 0, 0, &item->ob);
        classname_openhelp((!isEmpty(item->displayname) ? item->displayname : item->name)->s_name);
        eventcontext_end();
    }
}

void refbar_initclass(void)
{
    if (g_refbar)
        return;
    // Comes first because the items a refbar builds are instances of this class.
    obc_objectinfo_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("refbar", zov::asMethod(&refbar_new), zov::asMethod(&refbar_free),
                                                   sizeof(Refbar), 0);
    if (!c)
        return;
    // The methods marked not callable take C pointers or out-parameters and are meant for calls
    // from code. The two filters take an optional symbol, so they can also be sent as ordinary
    // messages, and without an argument they clear the filter.
    class_addmethod(c, zov::asMethod(&refbar_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbar_dictionary_categories), "dictionary_categories", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbar_filter_contains), "perform_filter_contains", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&refbar_filter_startswith), "perform_filter_startswith", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&refbar_getcategories), "getcategories", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbar_scrolltocategory), "scrolltocategory", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbar_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    for (const char *ignored : {"patcherview_vis", "patcherview_invis", "freepatcherview"})
        class_addmethod(c, zov::asMethod(&refbar_nothing), ignored, ATOM_NOTCALLABLE, 0);
    zov::browserui::addBoxAttribute(c, "selectedname", "symbol", offsetof(Refbar, selectedname));
    zov::browserui::addBoxAttribute(c, "fontname", "symbol", offsetof(Refbar, fontname));
    zov::browserui::addBoxAttribute(c, "scrollpos", "float64", offsetof(Refbar, scrollpos), "0");
    zov::browserui::addBoxAttribute(c, "objectname", "symbol", offsetof(Refbar, objectname));
    zov::browserui::addBoxAttribute(c, "classnamespace", "symbol", offsetof(Refbar, classnamespace));
    // The size of 2 has to match the selecteditem array in Refbar.
    class_addattr(c, attr_offset_array_new("selecteditem", gensym("atom"), 2, 0, nullptr, nullptr, 0,
                                           offsetof(Refbar, selecteditem)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0 0 100 100");
    class_register(gensym("box"), c);
    // Set after registration, so an attempt that got no class leaves it null and a later call
    // tries again.
    g_refbar = c;
}

} // extern "C"
