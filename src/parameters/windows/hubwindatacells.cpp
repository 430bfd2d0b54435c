/* The Parameters table's answers to its data view: cell texts and values, menus, editability,
   text colours, clues, each cell's kind, and which cells of a row are enabled. Every answer
   first checks that the row is still a live parameter: a row may be asked for while its
   parameter is being freed, and then the cell is empty. */
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "parameters/paraminternal.h"
#include "parameters/windows/hubwindata.h"
#include "toolkit/dataview/dataview.h"
#include "zov/atomformats.h"
#include "zov/paramobject.h"

namespace zov::paramwindows {

namespace {

// An item's position is the number stored in the parameter, so items must not be reordered. Other
// code relies on positions: getCellMenu switches types 3 (Blob) and 4 (File), and cellsEnabled
// tests unit style 9 (Custom) and modulation mode 4 (Absolute). The last field is the fallback
// number; for unit styles, 10 is "Native (Type-based)".
const MenuColumn g_menuColumns[] = {
    {"parameter_type", {"Float", "Int (0-255)", "Enum", "Blob", "File"}, 0},
    {"parameter_modmode", {"None", "Unipolar", "Bipolar", "Additive", "Absolute"}, 0},
    {"parameter_invisible", {"Automated and Stored", "Stored Only", "Hidden"}, 0},
    {"parameter_unitstyle",
     {"Integer", "Floating-point", "Milliseconds", "Frequency (Hertz)", "Loudness (Decibels)", "Percent", "Stereo Pan",
      "Semitones", "Midi Note Names", "Custom", "Native (Type-based)"},
     10},
};

} // namespace

// Null means the column has no fixed list of texts. That includes "tool", which shows a menu but
// whose items are actions built in getCellMenu.
const MenuColumn *menuColumn(t_symbol *column)
{
    if (!column)
        return nullptr;
    for (const MenuColumn &m : g_menuColumns)
        if (!std::strcmp(m.key, column->s_name))
            return &m;
    return nullptr;
}

// The inverse of itemText. For the visibility column "Hidden" gives 2; a null or unlisted text
// gives the column's fallback, 10 for unit styles and 0 for the others.
long menuNumber(const MenuColumn &m, t_symbol *text)
{
    long i = 0;
    for (const char *item : m.items) {
        // The match is exact, including upper and lower case.
        if (text && !std::strcmp(item, text->s_name))
            return i;
        ++i;
    }
    return m.unknown;
}

} // namespace zov::paramwindows

namespace {

using namespace zov::paramwindows;

t_symbol *cellSym(const char *s) { return gensym(s); }

// A null column matches no name, so callers need no test of their own.
bool is(t_symbol *column, const char *name) { return column && !std::strcmp(column->s_name, name); }

bool isAnyOf(t_symbol *column, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (is(column, n))
            return true;
    return false;
}

/* The number a menu column stands for in the parameter. */
long menuValue(t_param_object *p, const MenuColumn &m) { return static_cast<long>(object_attr_getlong(p, cellSym(m.key))); }

/* The item text of a number, or "" outside the table. */
const char *itemText(const MenuColumn &m, long number)
{
    // The number comes from the parameter and may lie outside the list. The type column has five
    // items, so 4 gives "File" while 5 and -1 give an empty text.
    if (number < 0 || number >= static_cast<long>(m.items.size()))
        return "";
    return m.items.begin()[number];
}

// As used here, 0 means the type cannot be changed at all, and a value above 1 also makes Blob
// available in the type menu.
long typeEnable(t_param_object *p) { return static_cast<long>(object_attr_getlong(p, cellSym("parameter_type_enable"))); }

/* The columns in which a Blob or File parameter shows a value. */
bool showsValueFor(t_param_object *p, t_symbol *column)
{
    // These columns are answered whatever the type. Callers ask only for Blob and later types,
    // because lower types show every column.
    if (isAnyOf(column, {"parameter_longname", "parameter_order", "parameter_linknames", "parameter_mval",
                         "parameter_initial_enable", "parameter_initial"}))
        return true;
    // A Blob adds three more columns to the common group. A File stops at the first list, so its
    // short name and visibility cells stay blank.
    return p->type == PARAM_TYPE_BLOB && isAnyOf(column, {"parameter_shortname", "parameter_invisible", "parameter_path"});
}

/* A dictionary value's entry count; an owner of class "pattrstorage" counts its slots. */
long entryCount(t_param_object *p, t_dictionary *d)
{
    // For such an owner the value is nested: the outer dictionary holds "pattrstorage", which
    // holds "slots". Counting the outer one would count the wrapper and not the slots.
    if (p->owner && object_classname(p->owner) == cellSym("pattrstorage")) {
        t_object *storage = nullptr, *slots = nullptr;
        // Each level is checked before the next is opened. If either is absent or null the count
        // is 0.
        if (dictionary_getdictionary(d, cellSym("pattrstorage"), &storage) != ZOV_ERR_NONE || !storage ||
            dictionary_getdictionary(reinterpret_cast<t_dictionary *>(storage), cellSym("slots"), &slots) != ZOV_ERR_NONE ||
            !slots)
            return 0;
        return static_cast<long>(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(slots)));
    }
    return static_cast<long>(dictionary_getentrycount(d));
}

// Looks at the first atom only and returns null for anything that is not a dictionary object, so
// callers can use the result as the test.
t_dictionary *dictionaryIn(long count, t_atom *atoms)
{
    if (count < 1 || atom_gettype(atoms) != ATOM_OBJECT)
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(atoms));
    // The class name is checked before the cast, because an object atom can hold an object of any
    // class.
    return o && object_classname(o) == cellSym("dictionary") ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

// The formatted text arrives in a buffer allocated for the caller. It is copied into the string
// and the buffer released, so nothing is left for the caller to free. On failure the result is
// empty.
std::string atomsText(long count, t_atom *atoms)
{
    long size = 0;
    char *text = nullptr;
    std::string out;
    if (atom_gettext(count, atoms, &size, &text, 0) == ZOV_ERR_NONE && text)
        out = text;
    sysmem_freeptr(text);
    return out;
}

/* What the cell shows. */
std::string cellText(t_param_object *p, t_symbol *column)
{
    const MenuColumn *menu = menuColumn(column);
    // Types below Blob show every column: menu columns as the item's text, the others as the
    // attribute's formatted value.
    if (p->type < PARAM_TYPE_BLOB) {
        if (menu)
            return itemText(*menu, menuValue(p, *menu));
        zov::OwnedAtoms value;
        object_attr_getvalueof(p, column, &value.count, &value.atoms);
        return value.count > 0 ? atomsText(value.count, value.atoms) : std::string();
    }
    // The type of a Blob or File is named from the field directly, before the owner test, so it
    // shows even when the parameter has no owner.
    if (is(column, "parameter_type"))
        return p->type == PARAM_TYPE_BLOB ? "Blob" : p->type == PARAM_TYPE_FILE ? "File" : "";
    // Without an owner, or in a column that means nothing for this type, the cell is blank. That
    // differs from "empty", which marks a column that applies but holds no value.
    if (!p->owner || !showsValueFor(p, column))
        return "";
    if (menu)
        return itemText(*menu, menuValue(p, *menu));
    zov::OwnedAtoms value;
    object_attr_getvalueof(p, column, &value.count, &value.atoms);
    // A dictionary is summarised by its size, for example "1 entry" or "12 entries", as its
    // contents would not fit a cell.
    if (t_dictionary *d = dictionaryIn(value.count, value.atoms)) {
        const long n = entryCount(p, d);
        char text[64];
        if (n == 1)
            std::snprintf(text, sizeof text, "1 entry");
        else
            std::snprintf(text, sizeof text, "%ld entries", n);
        return text;
    }
    return value.count > 0 ? atomsText(value.count, value.atoms) : "empty";
}

void getCellText(t_param_hub_windata *, t_symbol *column, t_rowref row, char *text, long size)
{
    // Without room for at least the closing zero nothing can be written, and size - 1 below would
    // not be a valid length.
    if (!text || size <= 0)
        return;
    t_param_object *p = rowParameter(row);
    std::string shown;
    if (p) {
        /* A host thread hands values over under the parameter's lock (with deferral off the
           owner's value changes on that thread): the cell is read under it too. */
        zov::parameters::Locked guard(p);
        // The text is built into a local string while the lock is held, so the copying below runs
        // after the lock is released.
        shown = cellText(p, column);
    }
    /* Cut on a UTF-8 boundary. */
    size_t n = std::min(shown.size(), static_cast<size_t>(size - 1));
    // Steps back while the first byte left out is a continuation byte. With size 4 and "ab"
    // followed by a two-byte character, n starts at 3, the byte there is the character's second,
    // and n drops to 2: the result is "ab" and no half character. A text that fits is not touched.
    while (n > 0 && n < shown.size() && (static_cast<unsigned char>(shown[n]) & 0xC0) == 0x80)
        --n;
    // n is at most size - 1, so the closing zero always has a place.
    std::memcpy(text, shown.data(), n);
    text[n] = 0;
}

// count works both ways: on entry the capacity of values, on return the number of atoms written.
void getCellValue(t_param_hub_windata *, t_symbol *column, t_rowref row, long *count, t_atom *values)
{
    if (!count || !values)
        return;
    // The capacity must be saved before count is cleared, as both share one variable.
    const long room = *count;
    *count = 0;
    t_param_object *p = rowParameter(row);
    if (room < 1)
        return;
    const MenuColumn *menu = menuColumn(column);
    // Menu columns answer with the item's text as a symbol, not its number, and do so for any type
    // of live parameter.
    if (p && menu) {
        atom_setsym(values, cellSym(itemText(*menu, menuValue(p, *menu))));
        *count = 1;
        return;
    }
    // The same rule as in cellText: lower types answer in any column, Blob and later types only
    // with an owner and in the columns that apply to them.
    if (p && (p->type < PARAM_TYPE_BLOB || (p->owner && showsValueFor(p, column)))) {
        zov::OwnedAtoms value;
        {
            zov::parameters::Locked guard(p);
            object_attr_getvalueof(p, column, &value.count, &value.atoms);
        }
        t_dictionary *d = p->type >= PARAM_TYPE_BLOB ? dictionaryIn(value.count, value.atoms) : nullptr;
        if (d) {
            char text[64];
            std::snprintf(text, sizeof text, "%lld entries", static_cast<long long>(entryCount(p, d)));
            atom_setsym(values, cellSym(text));
            *count = 1;
            return;
        }
        // A value longer than the caller's array is cut to the capacity and not refused.
        const long n = std::min(room, value.count);
        for (long i = 0; i < n; ++i)
            values[i] = value.atoms[i];
        *count = n;
    }
    // Anything above that produced atoms is final. What follows covers dead rows, columns that do
    // not apply and attributes without a value.
    if (*count > 0)
        return;
    const ColumnSpec *spec = columnSpec(column);
    if (spec && spec->numeric)
        atom_setlong(values, 0);
    else
        atom_setsym(values, cellSym("empty"));
    *count = 1;
}

void getCellMenu(t_param_hub_windata *, t_symbol *column, t_rowref row, long *count, t_atom *items, char **enabled,
                 long *current)
{
    // Cleared before any return, so the caller never finds a stale pointer when no menu is given.
    if (enabled)
        *enabled = nullptr;
    if (!count || !items)
        return;
    const long room = *count;
    *count = 0;
    t_param_object *p = rowParameter(row);
    if (!p || room < 1)
        return;
    std::vector<const char *> texts;
    std::vector<char> on;
    if (is(column, "tool")) {
        // The order is fixed: the tool column reports the chosen item by index, the separator
        // counting as 1.
        texts = {"Reveal in Patcher", "-", "Set to Initial Value", "Update Initial Value"};
        zov::OwnedAtoms initial;
        object_attr_getvalueof(p, cellSym("parameter_initial"), &initial.count, &initial.atoms);
        // The flags follow the items one to one. The separator cannot be chosen, setting to the
        // initial value needs a stored one, and updating it is refused for a read-only parameter.
        on = {1, 0, static_cast<char>(initial.count > 0 ? 1 : 0), static_cast<char>(p->readonly ? 0 : 1)};
    } else if (const MenuColumn *menu = menuColumn(column)) {
        texts.assign(menu->items.begin(), menu->items.end());
        // Everything starts enabled and the rules below only adjust single positions, so unit
        // styles, which have no rule, are offered in full.
        on.assign(texts.size(), 1);
        if (is(column, "parameter_type")) {
            const long te = typeEnable(p);
            // A fixed type gets no menu at all: count is already 0.
            if (te == 0)
                return;
            // Positions 3 and 4 are Blob and File. Blob needs a typeEnable value above 1, and File
            // is listed but cannot be picked.
            on[3] = te > 1 ? 1 : 0;
            on[4] = 0;
        } else if (is(column, "parameter_modmode")) {
            // Unipolar, Bipolar and Additive are for Float parameters only; None and Absolute stay
            // available to the other types.
            on[1] = on[2] = on[3] = p->type == PARAM_TYPE_FLOAT ? 1 : 0;
        } else if (is(column, "parameter_invisible")) {
            // Blob and later types cannot be automated, so for them the first visibility choice is
            // switched off.
            on[0] = p->type < PARAM_TYPE_BLOB ? 1 : 0;
        }
        if (current)
            *current = menuValue(p, *menu);
    } else {
        return;
    }
    const long n = std::min(room, static_cast<long>(texts.size()));
    for (long i = 0; i < n; ++i)
        atom_setsym(items + i, cellSym(texts[static_cast<size_t>(i)]));
    *count = n;
    // One byte per item, allocated here and handed over to the caller; this function keeps no copy
    // of the pointer. If the allocation fails the items still stand and enabled is null.
    if (enabled && n > 0) {
        *enabled = sysmem_newptr(n);
        if (*enabled)
            std::memcpy(*enabled, on.data(), static_cast<size_t>(n));
    }
}

/* Editability by the rules of the parameter's type. */
bool editable(t_param_object *p, t_symbol *column)
{
    // Names and order come before the read-only test, so they can be edited even on a read-only
    // parameter.
    if (isAnyOf(column, {"parameter_longname", "parameter_shortname", "parameter_order"}))
        return true;
    if (p->readonly)
        return false;
    // Decided before the general rule for lower types, because the type may be fixed for any of
    // them.
    if (is(column, "parameter_type"))
        return typeEnable(p) != 0;
    if (p->type < PARAM_TYPE_BLOB)
        return true;
    // For Blob and File parameters a cell that shows nothing cannot be edited either. A File's
    // value can be, its range cannot.
    return showsValueFor(p, column) && !is(column, "parameter_longname") && !is(column, "parameter_order") &&
           !is(column, "parameter_shortname");
}

long getCellEditable(t_param_hub_windata *, t_symbol *column, t_rowref row)
{
    t_param_object *p = rowParameter(row);
    return p && editable(p, column) ? 1 : 0;
}

// Writes the colour only when it should differ; otherwise the caller's own colour stands.
void getCellTextColor(t_param_hub_windata *, t_symbol *column, t_rowref row, t_jrgba *colour)
{
    t_param_object *p = rowParameter(row);
    if (!p || !colour)
        return;
    if (is(column, "parameter_longname")) {
        // This dependence on linknames is why attributeChanged redraws the long name when that
        // setting changes.
        if (p->linknames)
            *colour = {73.0 / 255.0, 190.0 / 255.0, 1, 1};
        return;
    }
    // These stay editable on a read-only parameter, so they are not greyed.
    if (isAnyOf(column, {"parameter_shortname", "parameter_order"}))
        return;
    // Grey follows the rules in editable, so that a cell that refuses edits also looks like it.
    const bool grey = p->readonly || (is(column, "parameter_type") && typeEnable(p) == 0) ||
                      (p->type >= PARAM_TYPE_BLOB && !editable(p, column));
    if (grey)
        *colour = {0.75, 0.75, 0.75, 1};
}

// Returns a fresh allocation that passes to the receiver, or null when there is no memory.
char *newText(const char *text)
{
    char *out = sysmem_newptr(static_cast<t_ptr_uint>(std::strlen(text) + 1));
    if (out)
        std::strcpy(out, text);
    return out;
}

long cellClue(t_param_hub_windata *, t_symbol *column, t_rowref, char **first, char **second, char *lookup,
              char *astext)
{
    // The clue is not text but a pair to be looked up: a fixed category and the column's key. Both
    // strings are allocated for the caller.
    if (first)
        *first = newText("paramswindow");
    if (second)
        *second = newText(column ? column->s_name : "");
    if (lookup)
        *lookup = 1;
    if (astext)
        *astext = 0;
    return 0;
}

// The same pair as cellClue for a column header, given as symbols, so nothing is allocated.
void columnClue(t_param_hub_windata *, t_symbol *column, t_symbol **category, t_symbol **name, long *lookup)
{
    if (category)
        *category = cellSym("paramswindow");
    if (name)
        *name = column ? column : cellSym("");
    if (lookup)
        *lookup = 1;
}

t_object *getRowObject(t_param_hub_windata *, t_rowref row) { return static_cast<t_object *>(row); }

/* The cell kinds: by the column table; the tool column's menu reports the item's index and is
   painted by the box. */
void rowComponent(t_param_hub_windata *, t_symbol *column, t_rowref, long *kind, long *options, t_symbol **name)
{
    const ColumnSpec *spec = columnSpec(column);
    // A column that is not in the table falls back to plain text.
    if (kind)
        *kind = spec ? spec->component : CellText;
    if (options)
        *options = spec && spec->edit == EditKind::Action ? 13 : 0;
    if (name)
        *name = column;
}

/* The columns that follow the type, in the order of cellsEnabled's answers. */
constexpr const char *kEnabledColumns[] = {
    "parameter_type",     "parameter_initial_enable", "parameter_initial",   "parameter_range",
    "parameter_speedlim", "parameter_defer",          "parameter_unitstyle", "parameter_exponent",
    "parameter_steps",    "parameter_modmode",        "parameter_units",     "parameter_modrange",
    "parameter_mval",     "parameter_lval",           "parameter_mapping_index"};
// The list has 15 names, and their order ties three places together: this list, the answers in
// cellsEnabled and the symbols in enabledSymbols. "parameter_mapping_index" must stay last,
// because param_hub_windata_enable_cells takes the last symbol as the automapping column.
constexpr size_t kEnabledCount = sizeof kEnabledColumns / sizeof *kEnabledColumns;

/* Each of those cells' state for the parameter, every setting read at most once (the owner's
   settings only where the answer needs them). Whether the owner is in a host device is asked
   only while the automapping column shows: showing it enables every row's cells again. */
void cellsEnabled(t_param_object *p, long numeric, bool mappingShown, bool on[kEnabledCount])
{
    const bool ro = p->readonly != 0;
    const long t = p->type;
    // Most cells need both a numeric row and a parameter that is not read-only. Type and
    // automapping do not use this flag.
    const bool n = numeric != 0 && !ro;
    // The attribute is read only after the cheaper tests pass.
    const bool initial = !ro && p->initial_enable && t < 4 &&
                         object_attr_getlong(p, cellSym("parameter_initial_editable")) != 0;
    // Positions match kEnabledColumns. For a writable Enum with numeric set, range, speed limit
    // and defer are on while unit style, exponent, steps and modulation mode are off, since those
    // need a type below 2. A Float in modulation mode 4 also gets its modulation range, and unit
    // style 9 opens the custom units.
    const bool values[kEnabledCount] = {
        typeEnable(p) != 0,
        !ro && t < 4,
        initial,
        n && t < 3,
        n && t < 3,
        n && t < 3,
        n && t < 2,
        n && t < 2,
        n && t < 2,
        n && t < 2,
        n && p->unitstyle == 9,
        n && t < 2 && p->modmode == 4,
        n && t < 4,
        n && t < 4,
        mappingShown && p->owner && p->invisible == 0 && object_parameter_is_in_Uvra(p->owner),
    };
    std::copy(values, values + kEnabledCount, on);
}

/* The columns' names, interned once. */
const std::vector<t_symbol *> &enabledSymbols()
{
    // Built at the first call and reused, so enabling a row's cells does not look the names up
    // again. The index of a symbol is the index of its answer.
    static const std::vector<t_symbol *> symbols = [] {
        std::vector<t_symbol *> out;
        for (const char *c : kEnabledColumns)
            out.push_back(cellSym(c));
        return out;
    }();
    return symbols;
}

} // namespace

namespace zov::paramwindows {

std::vector<const char *> enabledColumns() { return {std::begin(kEnabledColumns), std::end(kEnabledColumns)}; }

// Answers for one column without a data view. Columns outside the list do not depend on the type
// and count as enabled.
bool cellEnabled(t_param_object *p, t_symbol *column, long numeric)
{
    bool on[kEnabledCount];
    // Passes true for the automapping column, as if it were showing, so its answer depends on the
    // parameter and its owner alone.
    cellsEnabled(p, numeric, true, on);
    for (size_t i = 0; i < kEnabledCount; ++i)
        if (is(column, kEnabledColumns[i]))
            return on[i];
    return true;
}

} // namespace zov::paramwindows

// Sets the 15 listed cells of one row at once. Other cells are not touched.
extern "C" void param_hub_windata_enable_cells(t_object *dv, t_param_object *p, long numeric)
{
    if (!dv || !liveParameter(p))
        return;
    t_object *mapping = jdataview_getnamedcolumn(dv, enabledSymbols().back());
    bool on[kEnabledCount];
    // When the automapping column is missing or hidden its cells are set to disabled. Making it
    // visible leads windataNotify to run this again for the live rows.
    cellsEnabled(p, numeric, mapping && jcolumn_getvisible(mapping), on);
    const std::vector<t_symbol *> &columns = enabledSymbols();
    for (size_t i = 0; i < kEnabledCount; ++i)
        jdataview_enablecell(dv, columns[i], reinterpret_cast<t_rowref>(p), on[i] ? 1 : 0);
}

namespace zov::paramwindows {

// Connects the messages the data view sends its client with the functions above. "columnclue",
// "cellclue" and "getcelltextcolor" must be spelled as in param_hub_windata_initdataview.
void installWindataCells(t_class *c)
{
    class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellMenu), "getcellmenu", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellEditable), "getcelleditable", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellTextColor), "getcelltextcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getRowObject), "getrowobject", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cellClue), "cellclue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&columnClue), "columnclue", ATOM_NOTCALLABLE, 0);
    // One function serves every column, since rowComponent finds the kind from the column it is
    // given. The names are built just as in param_hub_windata_initdataview, for example
    // "range_rowcomponent".
    for (const ColumnSpec &spec : columnSpecs()) {
        char message[64];
        std::snprintf(message, sizeof message, "%s_rowcomponent", shortName(spec));
        class_addmethod(c, zov::asMethod(&rowComponent), message, ATOM_NOTCALLABLE, 0);
    }
    class_addmethod(c, zov::asMethod(&rowComponent), "info_rowcomponent", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::paramwindows
