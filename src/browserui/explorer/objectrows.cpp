/*
 * Turns the object lists' data into rows: category tables become arrays of section records, and an
 * item becomes the text, detail and icon that a row paints. filteredCategories builds the records
 * from the store's table and takes over items from the previous array, so the caller frees that
 * array with freeCategories after the call, not before. Painting goes the other way: the row
 * painter asks its model for a section's item, and describeItem can supply it, keeping the
 * looked-up digest in the item. Both painters need the default look and feel to be a
 * ZovLookAndFeel and answer false otherwise.
 */
#include "browserui/explorer/objectrows.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "toolkit/lookandfeel.h"
#include "zov/filekinds.h"

namespace zov::browserui {

namespace {

// The cast gives null when another look and feel is the default, so callers must test it before
// drawing.
toolkit::ZovLookAndFeel *lookAndFeel()
{
    return dynamic_cast<toolkit::ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel());
}

} // namespace

void ObjectRowsModel::describeItem(t_obc_objectinfo *item, t_symbol *iconKind, juce::Image &image, juce::String &text,
                                   juce::String &detail)
{
    if (!item)
        return;
    text = juce::String::fromUTF8(item->name->s_name);
    // A digest that is found is stored in the item, so later paints skip the lookup. One that is
    // missing is looked up again at the next call.
    if (!item->digest)
        if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), item->name)) {
            t_symbol *digest = nullptr;
            if (dictionary_getsym(info, gensym("digest"), &digest) == 0)
                item->digest = digest;
        }
    detail = item->digest ? juce::String::fromUTF8(item->digest->s_name) : juce::String();
    // With no icon or no picture behind it, image keeps what the caller passed in.
    if (auto *icon = static_cast<t_jsurface *>(filekind_nametoicon(iconKind)))
        if (juce::Image *picture = jgraphics_image_from_surface(icon))
            image = *picture;
}

bool ObjectRowsModel::paintSectionRowItem(void *section, int row, juce::Graphics &g, int width, int height, bool selected)
{
    toolkit::ZovLookAndFeel *laf = lookAndFeel();
    if (!laf)
        return false;
    juce::Image image;
    juce::String text, detail;
    getSectionItem(section, row, image, text, detail);
    g.setColour(getSectionItemBackgroundColour(section, row, selected));
    // Odd rows are flagged for the painter: row 0 passes false, row 1 true, counted within the
    // section.
    laf->paintRowItem(g, width, height, selected, row % 2 == 1, getSectionItemFont(section, row), image, text, detail);
    return true;
}

bool ObjectRowsModel::paintTitledHeader(void *section, juce::Graphics &g, int width, int height, bool selected,
                                        const juce::String &title, bool open, bool bottomLine)
{
    toolkit::ZovLookAndFeel *laf = lookAndFeel();
    if (!laf)
        return false;
    const bool more = sectionShowsMoreOrLess(section);
    laf->paintSectionHeader(g, width, height, selected, title, true, open, getSectionHeaderFont(section),
                            more ? getSectionHeaderShowMoreText(section) : juce::String(), bottomLine);
    return true;
}

juce::String referenceText(t_dictionary *d, const char *key)
{
    t_symbol *s = nullptr;
    // The symbol form is tried first, and a string entry is read when that fails or gives null.
    if (d && dictionary_getsym(d, gensym(key), &s) == ZOV_ERR_NONE && s)
        return juce::String::fromUTF8(s->s_name);
    const char *c = nullptr;
    if (d && dictionary_getstring(d, gensym(key), &c) == ZOV_ERR_NONE && c)
        return juce::String::fromUTF8(c);
    return {};
}

bool giveViewComponent(BrowserBox *box, t_object *view)
{
    juce::Component *c = newBoxComponent(box);
    if (!c)
        return false;
    object_method(view, gensym("setcontainedcomponent"), box, c);
    // Having a parent is the sign that the view took the component. Without one it still belongs
    // to this function and is deleted here.
    if (c->getParentComponent())
        return true;
    delete c;
    return false;
}

t_catinfo *filteredCategories(t_hashtab *table, t_catinfo *previous, long nprevious, long &count,
                              void (*fill)(t_obc_objectinfo *item, t_dictionary *record))
{
    count = 0;
    std::vector<t_symbol *> names;
    if (table) {
        long n = 0;
        t_symbol **keys = nullptr;
        hashtab_getkeys(table, &n, &keys);
        names.assign(keys, keys + n);
        sysmem_freeptr(keys);
    }
    // Key order from the table is not display order. The "< 0" makes equal names compare false
    // both ways, as std::sort requires.
    std::sort(names.begin(), names.end(), [](t_symbol *a, t_symbol *b) { return objdata_categoryname_sort(a, b) < 0; });
    t_catinfo *cats = names.empty() ? nullptr
                                    : reinterpret_cast<t_catinfo *>(sysmem_newptrclear(
                                          static_cast<t_ptr_uint>(sizeof(t_catinfo) * names.size())));
    for (size_t i = 0; cats && i < names.size(); ++i) {
        t_catinfo &c = cats[i];
        c.name = names[i];
        c.open = 1;
        c.showall = 1;
        t_catinfo *before = nullptr;
        // Symbols are compared by pointer, and nprevious 0 makes a null previous harmless.
        for (long p = 0; p < nprevious; ++p)
            if (previous[p].name == c.name) {
                c.open = previous[p].open;
                c.showall = previous[p].showall;
                before = &previous[p];
            }
        // A keystroke mostly keeps the rows it had: the items of the same records are taken
        // over from the previous section rather than made anew.
        std::unordered_map<t_dictionary *, t_obc_objectinfo **> kept;
        // The map holds the address of the slot, not the item, so that taking an item can also
        // clear its slot in the previous record.
        for (long k = 0; before && k < before->count; ++k)
            if (before->items[k])
                kept.emplace(before->items[k]->source, &before->items[k]);
        t_object *value = nullptr;
        hashtab_lookup(table, c.name, &value);
        // One walk of the list: reaching each element by index walks it from the start again.
        std::vector<t_dictionary *> records;
        if (auto *list = reinterpret_cast<t_linklist *>(value))
            linklist_funall(list, zov::asMethod(+[](t_dictionary *record, std::vector<t_dictionary *> *out) {
                                out->push_back(record);
                            }),
                            &records);
        const auto n = static_cast<t_atom_long>(records.size());
        // At least one slot is requested, so an empty category still asks for a real block rather
        // than one of 0 bytes.
        c.items = reinterpret_cast<t_obc_objectinfo **>(
            sysmem_newptrclear(static_cast<t_ptr_uint>(sizeof(t_obc_objectinfo *) * std::max<t_atom_long>(n, 1))));
        for (t_atom_long k = 0; c.items && k < n; ++k) {
            t_dictionary *record = records[static_cast<size_t>(k)];
            const auto found = kept.find(record);
            // The slot is nulled as the item moves. Left in place, the item would be freed by
            // freeCategories on the previous records while the new ones still use it.
            t_obc_objectinfo *item = found != kept.end() ? std::exchange(*found->second, nullptr) : nullptr;
            if (!item) {
                t_symbol *name = recordSymbol(record, "name");
                item = obc_objectinfo_new(name ? name : gensym(""), gensym("object"));
            }
            if (!item)
                continue;
            item->source = record;
            fill(item, record);
            // The index moves on only when an item is stored, so a failed one leaves no gap: with
            // three records and the second failing, slots 0 and 1 are filled and count is 2.
            c.items[c.filled++] = item;
        }
        c.count = c.filled;
    }
    count = cats ? static_cast<long>(names.size()) : 0;
    return cats;
}

void freeCategories(t_catinfo *cats, long count)
{
    for (long i = 0; i < count; ++i) {
        // Slots emptied by filteredCategories are null and are passed over; their items belong to
        // newer records.
        for (long k = 0; k < cats[i].count; ++k)
            if (cats[i].items[k])
                object_free(cats[i].items[k]);
        sysmem_freeptr(cats[i].items);
    }
    sysmem_freeptr(cats);
}

void categoryNames(const t_catinfo *cats, long ncats, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    if (ncats == 0)
        return;
    // The array is new but the symbols in it are shared, so the caller frees the array alone. If
    // it can't be had, count stays 0.
    auto **out = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(t_symbol *) * ncats)));
    if (!out)
        return;
    for (long i = 0; i < ncats; ++i)
        out[i] = cats[i].name;
    *names = out;
    *count = ncats;
}

t_symbol *recordSymbol(t_dictionary *record, const char *key)
{
    t_symbol *s = nullptr;
    return dictionary_getsym(record, gensym(key), &s) == 0 ? s : nullptr;
}

} // namespace zov::browserui
