/* Which rows an inspector shows: the categories and their sections, the automatic choice of
   basic attributes, the five views with their filters, the text filter, the row order, the All
   tab's category popup and the section icons. */
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/inspector/attributeinspection.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorinternal.h"
#include "panels/inspector/recentattributes.h"
#include "panels/inspector/tabmemory.h"
#include "zov/datetime.h"
#include "toolkit/dataview/dataview.h"
#include "zov/deferred.h"
#include "zov/jgraphics.h"
#include "zov/jpopupmenu.h"
#include "zov/jsvg.h"
#include "zov/searchpath.h"

namespace {

// The index after the four named tabs, 0 to 3. It shows the rows of the category kept in the box's
// `category` field.
constexpr long categoryView = 4;
constexpr uint32_t popupPause = 1001; /* ms between two popups of the All tab */
// Limit for an icon's width and height, each on its own; iconFor keeps a null image for anything
// larger.
constexpr double maxIconSide = 256;

/* Category name -> the image of its SVG file; main thread only, for the process. */
std::map<std::string, t_jsurface *> &sectionIcons()
{
    static std::map<std::string, t_jsurface *> icons;
    return icons;
}

using zov::inspector::firstOf;

// The size test is strict, so a name that is just ".svg" counts as plain text and its title is not
// cut down to nothing.
bool endsWithSvg(const std::string &name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0; }

// Bytes outside a to z pass unchanged, so the accented letters of UTF-8 text match only in the
// same case.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Keeps at most 512 bytes, the same bound containsUpper puts on the text it searches.
std::string upper(const char *text)
{
    std::string out(text, std::min<size_t>(std::strlen(text), 512));
    for (char &c : out)
        c = upperAscii(c);
    return out;
}

/* Whether the upper-case filter occurs in the text's first 512 bytes turned to upper case,
   without copying the text (the filter runs over every row at each keystroke). */
bool containsUpper(const char *text, const std::string &filter)
{
    // The filter must already be upper case, since only the text is folded here. An empty filter
    // matches at position 0.
    const size_t n = std::min<size_t>(std::strlen(text), 512);
    if (filter.size() > n)
        return false;
    // With the text "color" and the filter "LO", positions 0 and 1 fail on their first letter; at
    // 2 both letters agree, i reaches 2 and the search ends.
    for (size_t at = 0; at + filter.size() <= n; at++) {
        size_t i = 0;
        while (i < filter.size() && upperAscii(text[at + i]) == filter[i])
            i++;
        if (i == filter.size())
            return true;
    }
    return false;
}

// Maps a view index to the row test jinspector_selectview runs. Only Common can be replaced, by a
// controller that has the method "getcommontabfiltermethod"; it is asked at each selection, so its
// answer may change between two of them.
long (*filterOf(t_jinspector *x, long index))(t_attreditor *)
{
    switch (index) {
    case 0:
        return &jinspector_basic_filter;
    case 1:
        if (x->controller && object_getmethod(x->controller, gensym("getcommontabfiltermethod")))
            return reinterpret_cast<long (*)(t_attreditor *)>(
                object_method(x->controller, gensym("getcommontabfiltermethod")));
        return &jinspector_common_filter;
    case 2:
        return &jinspector_recent_filter;
    case 3:
        return &jinspector_all_filter;
    case categoryView:
        return &jinspector_category_filter;
    default:
        return nullptr; /* a view past the five has no filter and shows nothing */
    }
}

t_jsurface *iconFor(const std::string &category)
{
    auto &icons = sectionIcons();
    // A null image is a valid entry: it records an SVG that loaded but gave no surface, so that
    // file is not read again. The early returns below store nothing, which is why a missing file
    // is retried.
    auto found = icons.find(category);
    if (found != icons.end())
        return found->second;
    char name[512];
    // The lookup works on a local copy, cut to 511 bytes, so the map key stays the full category
    // name.
    std::snprintf(name, sizeof name, "%s", category.c_str());
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return nullptr; /* looked for again next time */
    t_jsvg *svg = jsvg_create_from_file(name, path);
    if (!svg)
        return nullptr;
    double w = 0, h = 0;
    jsvg_get_size(svg, &w, &h);
    t_jsurface *surface = nullptr;
    // The range is checked before the casts, because turning a NaN or a far too large double into
    // an int is undefined. A width of 24.7 gives a surface 24 pixels wide.
    if (std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= maxIconSide && h <= maxIconSide) {
        surface = jgraphics_image_surface_create(0, static_cast<int>(w), static_cast<int>(h));
        if (surface) {
            t_jgraphics *g = jgraphics_create(surface);
            jsvg_render(svg, g);
            jgraphics_destroy(g);
        }
    }
    jsvg_destroy(svg);
    icons[category] = surface;
    return surface;
}

// Forgets the section pointers once the data view has deleted its sections; a kept one would point
// at a section that is gone. The popup item numbers stay.
void resetMarks(t_jinspector *x)
{
    for (auto &entry : zov::inspector::categoriesOf(x)) {
        entry.second.marked = 0;
        entry.second.section = nullptr;
    }
}

void selectViewMessage(t_jinspector *x, long index) { jinspector_selectview(x, index); }
void selectCategoryMessage(t_jinspector *x, t_symbol *name) { jinspector_selectcategory(x, name); }
void sortData(t_jinspector *, t_symbol *, void *record) { attreditor_sortdata(record); }
long nameSort(t_rowref a, t_rowref b)
{
    return attreditor_sort(reinterpret_cast<t_attreditor *>(a), reinterpret_cast<t_attreditor *>(b));
}

/* The text filter: the search text typed over the rows. */
void setFilterText(t_jinspector *x, t_symbol *text)
{
    // A null text becomes the empty symbol, which jinspector_textfilter takes as "show all". With
    // a negative view index the text is only stored and takes effect at the next
    // jinspector_selectview.
    x->filtertext = text ? text : gensym("");
    if (x->view >= 0)
        jinspector_selectview(x, x->view);
}

// Reads the two atoms in the order jinspector_scrolltocategory packed them. The section pointer is
// only compared with the sections the data view has now: the match is opened and the others are
// closed.
void scrollQueued(void *, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 2)
        return;
    auto *x = static_cast<t_jinspector *>(atom_getobj(argv));
    void *section = atom_getobj(argv + 1);
    if (!x || !x->dv)
        return;
    for (long i = 0; i < jdataview_numsections(x->dv); i++) {
        void *s = jdataview_getnthsection(x->dv, i);
        jdataview_section_setopen(x->dv, s, s == section ? 1 : 0);
    }
}

} // namespace

namespace zov::inspector {

// Built at the first call and kept, so the title keeps the translation of that moment. Callers
// compare the returned symbol by address, which works because gensym gives equal texts the same
// symbol.
t_symbol *allViewName()
{
    static t_symbol *name = nullptr;
    if (!name) {
        char text[32];
        std::snprintf(text, sizeof text, "%s \xE2\x96\xBE", gensym_tr("All")->s_name);
        name = gensym(text);
    }
    return name;
}

void installInspectorViews(t_class *c);

} // namespace zov::inspector

extern "C" {

// Tries the cheap tests first: an empty filter, then the name and the label in exact case, then
// both without regard to ASCII case. A row without an object uses its name as label.
long jinspector_textfilter(t_attreditor *row)
{
    t_jinspector *x = row->inspector;
    const char *filter = x->filtertext ? x->filtertext->s_name : "";
    if (!filter[0])
        return 1;
    /* The name is at hand; the label is looked up only when the name does not match. */
    if (std::strstr(row->name->s_name, filter))
        return 1;
    t_object *first = firstOf(row);
    const char *label = first ? object_attr_getlabel(first, row->name)->s_name : row->name->s_name;
    if (std::strstr(label, filter))
        return 1;
    // The filter "COL" is not found in "bgcolor" by the exact search; folded to "BGCOLOR" the name
    // holds it at position 2 and the row stays.
    const std::string f = upper(filter);
    return containsUpper(row->name->s_name, f) || containsUpper(label, f) ? 1 : 0;
}

// Relies on the flag that jinspector_analyzeattributes may set, so the automatic choice shows only
// after that has run.
long jinspector_basic_filter(t_attreditor *row) { return row->basic ? 1 : 0; }

long jinspector_common_filter(t_attreditor *row)
{
    if (!row->boxattr)
        return 0;
    for (const char *name : {"ignoreclick", "varname", "hint", "annotation"})
        if (!std::strcmp(row->name->s_name, name))
            return 0;
    return 1;
}

// The list's first object speaks for all of them. Symbols are unique per text, so comparing
// pointers compares the editor types.
long jinspector_color_filter(t_attreditor *row)
{
    t_object *first = firstOf(row);
    return first && object_attr_geteditortype(first, row->name) == gensym("rgba") ? 1 : 0;
}

// The attribute "patching_rect" stays out of this view even when it was used recently.
long jinspector_recent_filter(t_attreditor *row)
{
    t_object *first = firstOf(row);
    if (!first || row->name == gensym("patching_rect"))
        return 0;
    return jinspector_isrecent(row->list, first, row->name, row->boxattr);
}

long jinspector_all_filter(t_attreditor *row)
{
    t_object *first = firstOf(row);
    return first && !object_attr_params_purgeable(first, row->name) ? 1 : 0;
}

// Rows the All view hides are refused first. "Color" goes by editor type instead of by category,
// so a row filed under that category but edited in another way stays out. Otherwise the chosen
// name may be the row's category, the All tab's name or the class name shared by the inspected
// objects.
long jinspector_category_filter(t_attreditor *row)
{
    t_object *first = firstOf(row);
    if (!first || object_attr_params_purgeable(first, row->name))
        return 0;
    t_symbol *chosen = row->inspector->category;
    if (chosen == gensym_tr("Color"))
        return object_attr_geteditortype(first, row->name) == gensym("rgba") ? 1 : 0;
    return attreditor_category(row) == chosen || chosen == zov::inspector::allViewName() ||
                   objectlist_classname(row->list) == chosen
               ? 1
               : 0;
}

// Rebuilds the table from the rows; emplace leaves an existing entry alone when several rows share
// a category. The section pointers are null afterwards, so jinspector_selectview has to run again,
// and it must come after this call or rows of new categories stay out.
void jinspector_collectcategories(t_jinspector *x)
{
    auto &categories = zov::inspector::categoriesOf(x);
    categories.clear();
    for (auto &entry : zov::inspector::rowsOf(x))
        categories.emplace(attreditor_category(entry.second)->s_name, zov::inspector::SectionRecord{});
}

// Tops up the Basic view when fewer than three rows are marked basic. Object rows are added in
// name order until five are marked: with one basic row and six unmarked object rows, `marked` goes
// from 1 to 5 and two rows are left out.
void jinspector_analyzeattributes(t_jinspector *x)
{
    auto &rows = zov::inspector::rowsOf(x);
    long objectRows = 0, basic = 0;
    for (auto &entry : rows) {
        objectRows += entry.second->boxattr ? 0 : 1;
        basic += entry.second->basic ? 1 : 0;
    }
    if (basic >= 3)
        return;
    long marked = basic;
    for (auto &entry : rows) {
        if (marked >= 5)
            break;
        if (!entry.second->boxattr && !entry.second->basic) {
            entry.second->basic = 1;
            marked++;
        }
    }
    // An object with fewer than three attributes of its own also gets these box attributes, where
    // it has them. They are not counted against the limit of five.
    if (objectRows < 3)
        for (const char *name : {"hidden", "varname", "annotation", "color"})
            if (t_attreditor *row = zov::inspector::findRow(x, gensym(name)))
                if (row->boxattr)
                    row->basic = 1;
}

// Rebuilds the shown table: empties the data view, tests the rows, makes a section for each
// category with shown rows, fills the sections, then sorts and scrolls to the top. The rows'
// visible flags are updated even when there is no data view.
void jinspector_selectview(t_jinspector *x, long index)
{
    long (*filter)(t_attreditor *) = filterOf(x, index);
    x->view = index;
    if (x->dv) {
        jdataview_clear(x->dv);
        jdataview_deletesections(x->dv, 1);
    }
    resetMarks(x);
    auto &categories = zov::inspector::categoriesOf(x);
    /* The shown rows with their category, read once per row. */
    std::vector<std::pair<t_attreditor *, t_symbol *>> shown;
    for (auto &entry : zov::inspector::rowsOf(x)) {
        t_attreditor *row = entry.second;
        // The view's filter runs before the text filter, so labels are looked up only for rows
        // that belong in the view. A null filter hides all rows.
        row->visible = filter && filter(row) && jinspector_textfilter(row) ? 1 : 0;
        if (row->visible) {
            t_symbol *category = attreditor_category(row);
            shown.emplace_back(row, category);
            auto found = categories.find(category->s_name);
            if (found != categories.end())
                found->second.marked = 1;
        }
    }
    if (!x->dv)
        return;
    // Walking the map makes the sections in name order. A category named "color.svg" gets the
    // title "color" and the file's image; a plain name gets no image.
    for (auto &entry : categories) {
        if (!entry.second.marked)
            continue;
        const std::string &name = entry.first;
        const bool svg = endsWithSvg(name);
        const std::string title = svg ? name.substr(0, name.size() - 4) : name;
        entry.second.section = jdataview_newsection(x->dv, title.c_str(), nullptr, svg ? iconFor(name) : nullptr, 1, 1);
    }
    /* Each section takes its rows at once: every addition refreshes the shown table, which
       row by row would refresh it as many times as there are rows. */
    std::map<void *, std::vector<t_rowref>> sectionRows;
    for (auto [row, category] : shown) {
        auto found = categories.find(category->s_name);
        /* A category that appeared after the sections were collected has none: its rows stay out. */
        if (found != categories.end() && found->second.section)
            sectionRows[found->second.section].push_back(reinterpret_cast<t_rowref>(row));
        else
            row->visible = 0;
    }
    // This map is ordered by pointer, which affects only the order of filling; the sections
    // themselves were made in name order above.
    for (auto &[section, rows] : sectionRows)
        jdataview_addrowstosection(x->dv, section, static_cast<long>(rows.size()), rows.data());
    jdataview_resort(x->dv);
    // Back to the top with the height of the shown part unchanged; skipped when the data view
    // reports no size.
    double start = 0, end = 0, shownStart = 0, shownSize = 0;
    if (jdataview_getvertscrollvalues(x->dv, &start, &end, &shownStart, &shownSize) == 0 && shownSize > 0)
        jdataview_setvertscrollvalues(x->dv, 0, shownSize);
    // The category view is left out because its view name is empty; jinspector_selectcategory
    // saves the category's name itself.
    if (index != categoryView && index >= 0 && index < categoryView)
        objectlist_savetabpreference(x->inspectees, jinspector_viewname(x, index));
}

// The controller can rename the Common tab just as it can replace its filter in filterOf, through
// a separate method, so it may supply one without the other.
t_symbol *jinspector_viewname(t_jinspector *x, long index)
{
    switch (index) {
    case 0:
        return gensym_tr("Basic");
    case 1:
        if (x->controller && object_getmethod(x->controller, gensym("getcommontabname")))
            return static_cast<t_symbol *>(object_method(x->controller, gensym("getcommontabname")));
        return gensym_tr("Common");
    case 2:
        return gensym_tr("Recent");
    case 3:
        return zov::inspector::allViewName();
    default:
        return gensym("");
    }
}

// A tab's name selects that tab's view. Other symbols are taken as a category, which must be
// stored before the view is selected because jinspector_category_filter reads it from the box.
void jinspector_selectcategory(t_jinspector *x, t_symbol *name)
{
    if (!name)
        return;
    const t_symbol *views[] = {gensym_tr("Basic"), gensym_tr("Common"), gensym_tr("Recent"),
                               zov::inspector::allViewName()};
    for (long i = 0; i < 4; i++)
        if (name == views[i]) {
            jinspector_selectview(x, i);
            return;
        }
    x->category = name;
    jinspector_selectview(x, categoryView);
    if (x->dv)
        jdataview_resort(x->dv);
    objectlist_savetabpreference(x->inspectees, name);
}

// Queues the work at low priority, so the sections open and close after the current event and not
// inside it.
void jinspector_scrolltocategory(t_jinspector *x, void *section)
{
    t_atom request[2];
    atom_setobj(request, x);
    atom_setobj(request + 1, section);
    defer_low(nullptr, zov::asMethod(&scrollQueued), nullptr, 2, request);
}

// Shows the category popup under the All tab. A call without a tab name clears the time stamp, so
// the next call for the All tab opens the popup without waiting.
void jinspector_tabdrag(t_jinspector *x, t_object *tab, t_symbol *tabname, long offset)
{
    if (!tabname) {
        x->lastpopup = 0;
        return;
    }
    if (tabname != zov::inspector::allViewName())
        return;
    const uint32_t now = systime_ms();
    // Unsigned subtraction stays right when the millisecond clock wraps: from 4294967000 to 500
    // gives 796, still under the pause. A stamp of 0 means that no popup has to be waited for.
    if (x->lastpopup && static_cast<uint32_t>(now - static_cast<uint32_t>(x->lastpopup)) < popupPause)
        return;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu)
        return;
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    std::vector<void *> sections;
    int item = 1;
    // Items are numbered from 1 and the sections are pushed in step, so item 3 belongs to
    // sections[2]. All categories are listed, even those without a section in the present view.
    for (auto &entry : zov::inspector::categoriesOf(x)) {
        const std::string &name = entry.first;
        const std::string title = endsWithSvg(name) ? name.substr(0, name.size() - 4) : name;
        entry.second.popupitem = item;
        jpopupmenu_additem(menu, item++, title.c_str(), nullptr, 0, 0, endsWithSvg(name) ? iconFor(name) : nullptr);
        sections.push_back(entry.second.section);
    }
    /* Below the bar, from the pressed tab's left edge. */
    t_rect below{0, 0, 0, 0};
    if (tab && object_getmethod(tab, gensym("getscreenrect")))
        object_method(tab, gensym("getscreenrect"), &below);
    // Moves the left edge and keeps the right one: x 100, width 80 and offset 30 give x 130 and
    // width 50. The width stays as it is when the offset would use it up.
    below.x += offset;
    below.width = below.width > offset ? below.width - offset : below.width;
    const int chosen = jpopupmenu_popup_belowrect(menu, below, 0);
    jpopupmenu_destroy(menu);
    // A result outside the item numbers chooses nothing, and a category without a section in this
    // view is ignored.
    if (chosen >= 1 && chosen <= static_cast<int>(sections.size()) && sections[chosen - 1])
        jinspector_scrolltocategory(x, sections[chosen - 1]);
    // Stamped after the menu has closed, so the pause runs from then and not from the opening.
    x->lastpopup = systime_ms();
}

} // extern "C"

namespace zov::inspector {

// "sortdata" and "name_sort" take raw pointers, which a typed message cannot carry, so they are
// registered as not callable and reached from code only.
void installInspectorViews(t_class *c)
{
    class_addmethod(c, zov::asMethod(&selectViewMessage), "selectview", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&selectCategoryMessage), "selectcategory", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&sortData), "sortdata", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&nameSort), "name_sort", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&setFilterText), "filter", ATOM_SYMBOL, 0);
}

} // namespace zov::inspector
