/* The inspector box's answers to its data view: cell texts and values, editors, menus, file
   types, colours, styles, hints and the font the cells follow. */
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/inspector/attributeinspection.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorinternal.h"
#include "toolkit/interfacecolours.h"
#include "zov/atomtext.h"
#include "object/notify.h"
#include "toolkit/dataview/dataview.h"
#include "zov/filekinds.h"

namespace {

/* The data view offers cells 512 atoms of room at most. */
constexpr long maxMenuItems = 512;

// Compares the text of the symbol with a plain literal, so callers need no gensym. A null column
// matches no name and falls through to each caller's default.
bool isColumn(t_symbol *column, const char *name) { return column && !std::strcmp(column->s_name, name); }

using zov::inspector::firstOf;
using zov::inspector::rowOf;

/* The first object of the row's list that has the attribute frozen; null when none has. */
t_object *firstFrozen(t_attreditor *row)
{
    // Walks the whole list in order, since the frozen object need not be the first one. The row
    // must not be null here; cellText asks only after firstOf has found an object.
    for (t_atom_long i = 0; i < objectlist_count(row->list); i++)
        if (object_attr_frozen(row->list->objects[i], row->name))
            return row->list->objects[i];
    return nullptr;
}

// Turns an attribute into text: frozen 1 asks for the frozen value, 0 for the current one. The
// result code is not looked at; a call that delivers no text gives an empty string. The buffer is
// copied before it is freed, so callers have nothing to release.
std::string attributeText(t_object *x, t_symbol *name, long frozen)
{
    long size = 0;
    char *text = nullptr;
    object_attr_gettext_frozen(x, name, frozen, &size, &text);
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

// Both getCellTextLength and getCellText go through this, so the length announced and the text
// delivered follow the same rules. A row without an object, or an unknown column, gives an empty
// text.
std::string cellText(t_attreditor *row, t_symbol *column)
{
    t_object *first = firstOf(row);
    if (!first)
        return {};
    if (isColumn(column, "name")) {
        std::string label = object_attr_getlabel(first, row->name)->s_name;
        // The label comes from the first object, but the value in braces from the first one that
        // has the attribute frozen. A label "Size" with the frozen text "12" reads "Size {12}"; an
        // empty frozen text leaves the label bare.
        if (t_object *frozen = firstFrozen(row)) {
            const std::string value = attributeText(frozen, row->name, 1);
            if (!value.empty())
                return label + " {" + value + "}";
        }
        return label;
    }
    if (isColumn(column, "value"))
        return attributeText(first, row->name, 0);
    // An attribute whose name starts with an underscore shows a translated placeholder. Only the
    // displayed text is masked: getCellValue still delivers the real name symbol.
    if (isColumn(column, "attrname"))
        return row->name->s_name[0] == '_' ? gensym_tr("(hidden)")->s_name : row->name->s_name;
    return {};
}

void getCellTextLength(t_jinspector *, t_symbol *column, t_rowref row, long *length)
{
    // The length leaves out the terminating zero, so getCellText needs a size one larger to
    // deliver the text uncut.
    if (length)
        *length = static_cast<long>(cellText(rowOf(row), column).size());
}

void getCellText(t_jinspector *, t_symbol *column, t_rowref row, char *buffer, long size)
{
    if (!buffer || size < 1)
        return;
    const std::string text = cellText(rowOf(row), column);
    // One byte of the buffer is kept for the terminating zero. With size 8 and a text of 10 bytes,
    // 7 bytes are copied and buffer[7] becomes 0; with size 1 only the zero is written.
    const size_t kept = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = 0;
}

// The count goes both ways: on entry it is the room in values, on return the number of atoms
// written. A value that cannot be read returns a count of 0.
void getCellValue(t_jinspector *, t_symbol *column, t_rowref row, long *count, t_atom *values)
{
    t_attreditor *r = rowOf(row);
    t_object *first = firstOf(r);
    if (!count || !values || !first)
        return;
    // The room has to be saved before the count is cleared. A count of zero or less is taken as
    // room for one atom, which is what the two name columns write.
    const long room = *count > 0 ? *count : 1;
    *count = 0;
    if (isColumn(column, "name")) {
        atom_setsym(values, object_attr_getlabel(first, r->name));
        *count = 1;
    } else if (isColumn(column, "attrname")) {
        atom_setsym(values, r->name);
        *count = 1;
    } else if (isColumn(column, "value")) {
        // The value is read into a list of its own first, because it may be longer than the
        // caller's array: with room for 4 and a value of 6 atoms, the first 4 are copied.
        zov::OwnedAtoms value;
        if (object_attr_getvalueof(first, r->name, &value.count, &value.atoms) != ZOV_ERR_NONE)
            return;
        const long n = std::min(room, value.count);
        for (long i = 0; i < n; i++)
            values[i] = value.atoms[i];
        *count = n;
    }
}

// Both outputs are cleared before anything is looked up, so a column other than "value", or a row
// without an object, answers with no units.
void getCellUnitSyms(t_jinspector *, t_symbol *column, t_rowref row, long *count, t_atom **units)
{
    if (!count || !units)
        return;
    *count = 0;
    *units = nullptr;
    t_attreditor *r = rowOf(row);
    if (isColumn(column, "value") && firstOf(r))
        object_attr_attr_getvalueof(firstOf(r), r->name, gensym("units"), count, units);
}

void setCellUnits(t_jinspector *, t_symbol *column, t_rowref row, t_symbol *units)
{
    t_attreditor *r = rowOf(row);
    // The units are set through the row's whole object list, while getCellUnitSyms reads them from
    // the first object alone.
    if (isColumn(column, "value") && r)
        objectlist_attr_setunits(r->list, r->name, units);
}

// Builds the menu in three steps: the items from the first object's "enumvals", the enabled flags
// from the whole list, and the current item from the first object's value. The defaults for
// enabled and current are written before the first return, so leaving early still means no flags
// and no current item.
void getCellMenu(t_jinspector *, t_symbol *column, t_rowref row, long *count, t_atom *items, char **enabled,
                 long *current)
{
    if (enabled)
        *enabled = nullptr;
    if (current)
        *current = -1;
    t_attreditor *r = rowOf(row);
    t_object *first = firstOf(r);
    if (!count || !items)
        return;
    // Unlike in getCellValue, a count of zero or less means no room at all, and a larger one is
    // capped at 512.
    const long room = std::min(*count > 0 ? *count : 0, maxMenuItems);
    *count = 0;
    if (!isColumn(column, "value") || !first)
        return;
    zov::OwnedAtoms values;
    object_attr_attr_getvalueof(first, r->name, gensym("enumvals"), &values.count, &values.atoms);
    const long n = std::min(room, values.count);
    for (long i = 0; i < n; i++)
        items[i] = values.atoms[i];
    *count = n;
    zov::OwnedAtoms flags;
    objectlist_attr_getenumenabled(r->list, r->name, &flags.count, &flags.atoms);
    // One char per item, handed to the caller; it stays null when there are no flags. Five items
    // with the flags 1 0 1 give 1 0 1 1 1. A failed allocation also leaves null, and the loop's
    // own test then keeps it from running.
    if (enabled && flags.count > 0 && n > 0) {
        *enabled = sysmem_newptr(n);
        /* Items past a short list of flags are enabled. */
        for (long i = 0; *enabled && i < n; i++)
            (*enabled)[i] = i < flags.count ? (atom_getlong(flags.atoms + i) ? 1 : 0) : 1;
    }
    if (!current)
        return;
    zov::OwnedAtoms now;
    if (object_attr_getvalueof(first, r->name, &now.count, &now.atoms) != ZOV_ERR_NONE || now.count < 1)
        return;
    // Only the first atom of the value counts. For "enum" and "fontsize" it is searched among the
    // items: with the items 9, 10 and 12, the value 12 gives index 2, and a value not listed
    // leaves -1. For "enumindex" the value already is the index and is taken as it stands. Other
    // editors keep -1.
    t_symbol *editor = object_attr_geteditortype(first, r->name);
    if (editor == gensym("enum") || editor == gensym("fontsize")) {
        for (long i = 0; i < n; i++)
            if (atom_equal(items + i, now.atoms)) {
                *current = i;
                break;
            }
    } else if (editor == gensym("enumindex")) {
        *current = static_cast<long>(atom_getlong(now.atoms));
    }
}

// Relies on the row's fileeditortype, which valueRowComponent records when it meets a file or
// patcher editor. While that field is null or empty the answer is no types and a flag of 0.
void getCellFileTypes(t_jinspector *, t_symbol *, t_rowref row, long *count, uint32_t **types, char *flag)
{
    if (!count || !types || !flag)
        return;
    *count = 0;
    *types = nullptr;
    *flag = 0;
    t_attreditor *r = rowOf(row);
    t_object *first = firstOf(r);
    t_symbol *editor = r ? r->fileeditortype : nullptr;
    if (!first || !editor || !editor->s_name[0])
        return;
    if (editor == gensym("file")) {
        // For "file" the attribute itself names a message, and the first object fills in all three
        // outputs when it is sent. The method is looked up beforehand, so an object that lacks it
        // leaves the cleared outputs in place.
        t_symbol *message = zov::inspector::attributeSymbol(first, r->name, "filetypemessage");
        if (message && message->s_name[0] && object_getmethod(first, message))
            object_method(first, message, count, types, flag);
    } else if (editor == gensym("filefolder")) {
        *types = reinterpret_cast<uint32_t *>(sysmem_newptr(sizeof(uint32_t)));
        // The count and the flag are set only once the memory is there, so a failed allocation
        // reads as no types.
        if (*types) {
            **types = 0x666F6C64; /* 'fold' */
            *count = 1;
            *flag = 1;
        }
    } else if (filekind_getfiletypes(editor, count, types, flag) != ZOV_ERR_NONE || !*types) {
        *count = 0;
    }
}

// The caller's buffer must hold 512 bytes: the limit includes the terminating zero, so a label is
// cut after 511.
void getCellDescription(t_jinspector *, t_symbol *, t_rowref row, char *buffer)
{
    t_attreditor *r = rowOf(row);
    if (buffer && firstOf(r))
        std::snprintf(buffer, 512, "%s", object_attr_getlabel(firstOf(r), r->name)->s_name);
}

void getCellColor(t_jinspector *x, t_symbol *, t_rowref, long flag, t_jrgba *colour)
{
    // The row and the column play no part: each cell gets the box's own frgba for a nonzero flag
    // and brgba for zero.
    if (colour)
        *colour = flag ? x->frgba : x->brgba;
}

t_symbol *getCellFilterVal(t_jinspector *, t_symbol *, t_rowref row)
{
    t_attreditor *r = rowOf(row);
    return firstOf(r) ? zov::inspector::attributeSymbol(firstOf(r), r->name, "filterval") : nullptr;
}

long getCellIndentLevel(t_jinspector *x, t_symbol *column, t_rowref)
{
    if (isColumn(column, "attrname"))
        return 1;
    // The display name is indented only while the "attrname" column is hidden or missing, or there
    // is no data view. With that column visible its own indent of 1 applies and the name sits at
    // 0.
    if (isColumn(column, "name")) {
        t_object *c = x->dv ? jdataview_getnamedcolumn(x->dv, gensym("attrname")) : nullptr;
        return c && jcolumn_getvisible(c) ? 0 : 1;
    }
    return 0;
}

bool isInstanceAttribute(t_object *x, t_symbol *name)
{
    return object_attr_attr_getlong(x, name, gensym("instanceattr")) != 0;
}

// An instance attribute gets kind 2 with option 1, the same pair valueRowComponent uses for
// "text_onesymbol"; other rows get 0 and 0. The name is handed out even when the row has no
// object.
void nameRowComponent(t_jinspector *, t_symbol *, t_rowref row, long *kind, long *options, t_symbol **name)
{
    t_attreditor *r = rowOf(row);
    const bool instance = firstOf(r) && isInstanceAttribute(firstOf(r), r->name);
    if (kind)
        *kind = instance ? 2 : 0;
    if (options)
        *options = instance ? 1 : 0;
    if (name && r)
        *name = r->name;
}

// Disabled is tested before frozen, so a row that is both appears grey. Disabled is asked of the
// first object alone, whereas one frozen object anywhere in the list is enough for the ice colour.
// Without an object the caller's colour stays.
void nameTextColor(t_jinspector *, t_symbol *, t_rowref row, t_jrgba *colour)
{
    t_attreditor *r = rowOf(row);
    if (!colour || !firstOf(r))
        return;
    if (object_attr_getdisabled(firstOf(r), r->name)) {
        *colour = {0.6, 0.6, 0.6, 1};
    } else if (objectlist_attr_anyfrozen(r->list, r->name)) {
        const juce::Colour ice = zov::toolkit::interfaceColour("iceice", juce::Colour(0xff9fd8ef));
        *colour = {ice.getFloatRed(), ice.getFloatGreen(), ice.getFloatBlue(), ice.getFloatAlpha()};
    } else {
        *colour = {0.9, 0.9, 0.9, 1};
    }
}

void nameTextStyle(t_jinspector *x, t_symbol *, t_rowref row, long *style, long *)
{
    t_attreditor *r = rowOf(row);
    if (!style || !x->showsaveable || !firstOf(r))
        return;
    // The style is set only if showsaveable is on and three things hold: not every object can save
    // the attribute, none has it frozen, and it is no parameter of the first object. In other
    // cases the caller's style stays untouched.
    if (!objectlist_attr_allsaveable(r->list, r->name) && !objectlist_attr_anyfrozen(r->list, r->name) &&
        !object_attr_isparam(firstOf(r), r->name))
        *style = 2;
}

// Chooses the kind of cell component and its option bits from the editor type of the first object.
// It also has a lasting effect: file and patcher editors are stored in the row, where
// getCellFileTypes looks for them. A row without an object gives 0 and 0.
void valueRowComponent(t_jinspector *, t_symbol *, t_rowref row, long *kind, long *options, t_symbol **name)
{
    t_attreditor *r = rowOf(row);
    t_object *first = firstOf(r);
    long k = 0, o = 0;
    if (first) {
        t_symbol *editor = object_attr_geteditortype(first, r->name);
        const char *e = editor->s_name;
        // This comes before the editor types, so an attribute the user cannot set never gets the
        // editor its type would call for. An instance attribute still gets kind 2, but with no
        // options.
        if (!object_attr_usercanset(first, r->name)) {
            k = isInstanceAttribute(first, r->name) ? 2 : 0;
        } else if (!std::strcmp(e, "rgba")) {
            k = 4;
        } else if (!std::strcmp(e, "onoff")) {
            k = 1;
        } else if (!std::strcmp(e, "enum")) {
            k = 5, o = 8;
        } else if (!std::strcmp(e, "enumindex")) {
            k = 5, o = 9;
        } else if (!std::strcmp(e, "font")) {
            // The two extras add separate bits to the base: 10 alone, 26 with "nofontpanel", 42
            // with "clearitem", 58 with both.
            k = 5, o = 10;
            if (object_attr_attr_get(first, r->name, gensym("nofontpanel")))
                o += 16;
            if (object_attr_attr_get(first, r->name, gensym("clearitem")))
                o += 32;
        } else if (!std::strcmp(e, "fontsize")) {
            k = 2, o = 2048;
        } else if (!std::strcmp(e, "text_onesymbol")) {
            // The next test searches for part of a name, so "file", "filefolder" and longer names
            // containing "file" or "patcher" share one branch. A new editor type whose name
            // contains either word needs its exact test ahead of it.
            k = 2, o = 1;
        } else if (std::strstr(e, "file") || std::strstr(e, "patcher")) {
            k = 2, o = 25;
            r->fileeditortype = editor;
        } else if (!std::strcmp(e, "text_large")) {
            k = 2, o = 72;
        } else if (!std::strcmp(e, "text_large_stringobject")) {
            k = 2, o = 17480;
        } else if (!std::strcmp(e, "time")) {
            k = 2, o = 128;
        } else if (!std::strcmp(e, "filtertext")) {
            k = 2, o = 8192;
        } else if (!std::strcmp(e, "pitch")) {
            k = 2, o = 32768;
        } else if (!std::strcmp(e, "style")) {
            k = 5, o = 72;
        } else {
            // Editor types without a branch of their own become kind 2, with the option taken from
            // how numeric the attribute is: 512 for 1, 256 for 2, none otherwise.
            const long numeric = object_attr_numeric(first, r->name);
            k = 2, o = numeric == 1 ? 512 : numeric == 2 ? 256 : 0;
        }
        // None of the options chosen above contains this bit, so adding it is the same as setting
        // it: a disabled "time" goes from 128 to 4224. It applies to attributes the user cannot
        // set as well.
        if (object_attr_getdisabled(first, r->name))
            o += 0x1000;
    }
    if (kind)
        *kind = k;
    if (options)
        *options = o;
    if (name && r)
        *name = r->name;
}

void doubleClick(t_jinspector *x, t_symbol *column, t_rowref row)
{
    // A double click on the name opens the value cell of the same row; on other columns it does
    // nothing here.
    if (isColumn(column, "name") && x->dv)
        jdataview_editcell(x->dv, gensym("value"), row);
}

// A row reference is the address of the row's t_attreditor, so a cast is the whole conversion.
// editAttr casts the other way.
t_object *getRowObject(t_jinspector *, t_rowref row) { return reinterpret_cast<t_object *>(row); }

// Passes the selection on as a notification, with the row reference as its data, so that listeners
// need not know the data view.
void selectedRow(t_jinspector *x, t_symbol *, t_rowref row) { object_notify(x, gensym("selectedrow"), row); }

// Reports a single row, the first of the selection. -1 stands for no selection and is written
// first, so it also holds when there is no data view.
void getSelected(t_jinspector *x, t_rowref *row)
{
    if (!row)
        return;
    *row = reinterpret_cast<t_rowref>(-1);
    t_rowref *rows = x->dv ? jdataview_getselectedrows(x->dv) : nullptr;
    // The list is read as ending with a zero entry, so a zero in first place means that nothing is
    // selected. The list itself belongs to this method, which frees it after taking the one
    // reference.
    if (rows && rows[0])
        *row = rows[0];
    sysmem_freeptr(rows);
}

void editAttr(t_jinspector *x, t_symbol *name, long)
{
    t_attreditor *row = zov::inspector::findRow(x, name);
    // A row that is filtered out of the present view has no cell to edit, so the request is
    // dropped, as it is for a name without a row.
    if (row && row->visible && x->dv)
        jdataview_editcell(x->dv, gensym("value"), reinterpret_cast<t_rowref>(row));
}

// Answers with names to look up instead of finished text, which is why lookup is set to 1. A
// column that is neither "attrname" nor "name", null included, is treated as the value column.
void columnHeaderClue(t_jinspector *, t_symbol *column, t_symbol **classname, t_symbol **name, long *lookup)
{
    if (classname)
        *classname = gensym("inspector");
    if (lookup)
        *lookup = 1;
    if (name)
        *name = gensym(isColumn(column, "attrname") ? "attrnameheader" : isColumn(column, "name") ? "nameheader" : "valueheader");
}

// Copies into sysmem memory, terminating zero included, for strings that are handed to a caller.
// Gives null when the allocation fails.
char *newText(const char *text)
{
    char *out = sysmem_newptr(static_cast<t_ptr_uint>(std::strlen(text) + 1));
    if (out)
        std::strcpy(out, text);
    return out;
}

// Title and text leave as separate allocations that the caller takes over. An output the caller
// did not ask for is not allocated, or is freed here.
void cellClue(t_jinspector *x, t_symbol *, t_rowref row, char **title, char **text, char *lookup, char *last)
{
    t_attreditor *r = rowOf(row);
    if (!r)
        return;
    t_symbol *heading = nullptr;
    char *description = nullptr, *digest = nullptr;
    // A result of 0 means that a clue was found. The digest has no output to go to and is released
    // at once, whatever the result.
    const bool found = attreditor_cluefromobjref(r, &heading, &description, &digest) == 0;
    sysmem_freeptr(digest);
    // Without a clue of its own the row can answer with a class name and the attribute's name, and
    // lookup 1 tells the caller to resolve them. If cluelookupattr is off, the other branch runs
    // instead: the title falls back to the attribute's name, the text is whatever description
    // there is, and lookup keeps the caller's value.
    if (!found && x->cluelookupattr) {
        sysmem_freeptr(description);
        if (title)
            *title = newText(x->clueclass ? x->clueclass->s_name : "inspector");
        if (text)
            *text = newText(r->name->s_name);
        if (lookup)
            *lookup = 1;
    } else {
        if (title)
            *title = newText(heading ? heading->s_name : r->name->s_name);
        // The description is passed on without a copy, so it must not be freed once the caller has
        // it.
        if (text)
            *text = description;
        else
            sysmem_freeptr(description);
    }
    if (last)
        *last = 0;
}

// Reads the first atom of a font attribute from the first inspected object, afresh on each call.
// On failure the output is not written; the three callers therefore start from a zeroed atom and
// test its type, which leaves their own output unchanged when the object has no such attribute.
void clientFont(t_jinspector *x, const char *which, t_atom *out)
{
    t_object *first = objectlist_getfirst(x->inspectees);
    if (!out || !first)
        return;
    zov::OwnedAtoms value;
    if (object_attr_getvalueof(first, gensym(which), &value.count, &value.atoms) == ZOV_ERR_NONE && value.count > 0)
        *out = value.atoms[0];
}

void clientFontName(t_jinspector *x, t_symbol **name)
{
    t_atom a{};
    clientFont(x, "fontname", &a);
    if (name && atom_gettype(&a) == ATOM_SYMBOL)
        *name = atom_getsym(&a);
}

void clientFontSize(t_jinspector *x, double *size)
{
    t_atom a{};
    clientFont(x, "fontsize", &a);
    // Whole numbers are accepted too: a size stored as the integer 12 arrives as 12.0.
    if (size && (atom_gettype(&a) == ATOM_FLOAT || atom_gettype(&a) == ATOM_LONG))
        *size = atom_getfloat(&a);
}

void clientFontFace(t_jinspector *x, long *face)
{
    t_atom a{};
    clientFont(x, "fontface", &a);
    // A face stored as a float is accepted and converted to an integer.
    if (face && (atom_gettype(&a) == ATOM_FLOAT || atom_gettype(&a) == ATOM_LONG))
        *face = static_cast<long>(atom_getlong(&a));
}

// Cut, copy and paste act on the cell being handled by the data view, not on the inspected objects
// directly. Without a data view they do nothing.
void cellCut(t_jinspector *x)
{
    if (x->dv)
        jdataview_cellcut(x->dv);
}
void cellCopy(t_jinspector *x)
{
    if (x->dv)
        jdataview_cellcopy(x->dv);
}
void cellPaste(t_jinspector *x)
{
    if (x->dv)
        jdataview_cellpaste(x->dv);
}
long textSelected(t_jinspector *x) { return x->dv ? jdataview_iscelltextselected(x->dv, 0) : 0; }

} // namespace

extern "C" {

// Starts with the inspected objects as the target and then lets the controller, if it knows
// "getfontview", change the list and name a view. The pointers themselves are passed on for that
// reason. Whoever calls this frees the atoms, as jinspector_updatefonttarget does.
void jinspector_getfonttarget(t_jinspector *x, long *argc, t_atom **argv, t_object **view)
{
    if (view)
        *view = nullptr;
    objectlist_toatoms(x->inspectees, argc, argv);
    if (x->controller && object_getmethod(x->controller, gensym("getfontview")))
        object_method(x->controller, gensym("getfontview"), argc, argv, view);
}

void jinspector_updatefonttarget(t_jinspector *x)
{
    // The font panel is found through the object bound to its symbol. If none is bound, or it has
    // no "set", the target is not even collected.
    t_object *panel = static_cast<t_object *>(gensym("fontpanel")->s_thing);
    if (!panel || !object_getmethod(panel, gensym("set")))
        return;
    long count = 0;
    t_atom *atoms = nullptr;
    t_object *view = nullptr;
    jinspector_getfonttarget(x, &count, &atoms, &view);
    object_method(panel, gensym("set"), count, atoms, view);
    // The atoms live only until "set" returns, so the panel cannot go on using this array
    // afterwards.
    sysmem_freeptr(atoms);
}

} // extern "C"

namespace zov::inspector {

// Binds the functions above to the message names by which the box is asked. The names are plain
// strings, so renaming one here without changing its senders would not show up when compiling.
void installInspectorCells(t_class *c)
{
    class_addmethod(c, zov::asMethod(&getCellTextLength), "getcelltextlength", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellUnitSyms), "getcellunitsyms", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&setCellUnits), "setcellunits", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellMenu), "getcellmenu", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellFileTypes), "getcellfiletypes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellDescription), "getcelldescription", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellColor), "getcellcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellFilterVal), "getcellfilterval", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellIndentLevel), "getcellindentlevel", ATOM_NOTCALLABLE, 0);
    // The methods that begin with "name_" or "value_" serve one column each, the one isColumn
    // knows by that name, so they do not test the column they are given.
    class_addmethod(c, zov::asMethod(&nameRowComponent), "name_rowcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&nameTextColor), "name_textcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&nameTextStyle), "name_textstyle", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&valueRowComponent), "value_rowcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&doubleClick), "doubleclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getRowObject), "getrowobject", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectedRow), "selected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getSelected), "getselected", ATOM_NOTCALLABLE, 0);
    // Registered with typed arguments, a symbol and an integer, in contrast to the
    // ATOM_NOTCALLABLE entries around it. The integer is accepted but not used.
    class_addmethod(c, zov::asMethod(&editAttr), "editattr", ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&columnHeaderClue), "columnheaderclue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cellClue), "cell_clue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&clientFontName), "clientfontname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&clientFontSize), "clientfontsize", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&clientFontFace), "clientfontface", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jinspector_getfonttarget), "getfonttarget", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cellCut), "cut", 0);
    class_addmethod(c, zov::asMethod(&cellCopy), "copy", 0);
    class_addmethod(c, zov::asMethod(&cellPaste), "paste", 0);
    class_addmethod(c, zov::asMethod(&textSelected), "textselected", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::inspector
