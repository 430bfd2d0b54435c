/* The client's answers beyond those dataview.cpp asks: per-column text colour, style and
   indent, and the cells' lengths, units, menus, icons, file types, filters, descriptions and
   clues. A silent client leaves every preset as it was. */

#include <cstring>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewinternal.h"

using namespace zov::toolkit;

namespace {

/* The view, its client and the column, when a message may be sent at all. */
DataView *ready(t_object *dv, t_symbol *column, t_rowref row, Column **c = nullptr)
{
    // Without a view, a client, a column name or a row the answer is null, and *c is left
    // untouched; callers therefore start their column pointer at null.
    DataView *d = dataViewOf(dv);
    if (!d || !d->client || !column || !row)
        return nullptr;
    // A view can come back with *c null, when no column bears the name, so callers that need the
    // column test both. Names are compared as symbol pointers, and the last match wins.
    if (c) {
        *c = nullptr;
        for (Column *each : d->columns)
            if (each->name == column)
                *c = each;
    }
    return d;
}

} // namespace

extern "C" {

void jdataview_getcelltextcolor(t_object *dv, t_symbol *column, t_rowref row, t_jrgba *color)
{
    if (!color)
        return;
    *color = defaultColours().textColor;
    // The default colour is already in place, so it stands when the view refuses, the column names
    // no colour message or the client has no method for it.
    Column *c = nullptr;
    DataView *d = ready(dv, column, row, &c);
    if (d && c && c->textColorMsg && zgetfn(d->client, c->textColorMsg))
        object_method(d->client, c->textColorMsg, column, row, color);
}

void jdataview_getcelltextstyle(t_object *dv, t_symbol *column, t_rowref row, long *style, long *justification)
{
    if (style)
        *style = 0;
    if (justification)
        *justification = 0;
    Column *c = nullptr;
    DataView *d = ready(dv, column, row, &c);
    // The client always gets two valid addresses, even when the caller wants only one of the
    // values or neither.
    long s = 0;
    long j = 0;
    if (d && c && c->textStyleMsg && zgetfn(d->client, c->textStyleMsg)) {
        object_method(d->client, c->textStyleMsg, column, row, &s, &j);
        if (style)
            *style = s;
        if (justification)
            *justification = j;
    }
}

double jdataview_getcellindent(t_object *dv, t_symbol *column, t_rowref row)
{
    Column *c = nullptr;
    DataView *d = ready(dv, column, row, &c);
    // A spacing of zero makes any level come to zero, so the client is not asked at all.
    if (!d || !c || c->indentSpacing == 0.0)
        return 0.0;
    // The level comes back in the method's pointer-sized return value, not through an argument.
    // Level 3 with a spacing of 12 gives an indent of 36.
    const auto level = reinterpret_cast<t_ptr_int>(object_method(d->client, gensym("getcellindentlevel"), column, row));
    return static_cast<double>(level) * c->indentSpacing;
}

long jdataview_getcelltextlength(t_object *dv, t_symbol *column, t_rowref row, long *length)
{
    DataView *d = ready(dv, column, row);
    // A lookup may yield method_false instead of null; both count as no answer. On -1 the caller's
    // length is not written, so the result must be checked before the length is used.
    method m = d ? object_getmethod(d->client, gensym("getcelltextlength")) : nullptr;
    if (!m || m == reinterpret_cast<method>(&method_false) || !length)
        return -1;
    *length = 0;
    object_method(d->client, gensym("getcelltextlength"), column, row, length);
    return 0;
}

long jdataview_getcellunitsyms(t_object *dv, t_symbol *column, t_rowref row, long *count, t_atom **units)
{
    // Both outputs are cleared before anything can refuse, so a caller that ignores -1 still sees
    // an empty list.
    if (count)
        *count = 0;
    if (units)
        *units = nullptr;
    DataView *d = ready(dv, column, row);
    if (!d || !count || !units)
        return -1;
    object_method(d->client, gensym("getcellunitsyms"), column, row, count, units);
    // A count without an array is dropped to 0, so that a loop over the units never reads through
    // a null pointer.
    if (!*units)
        *count = 0;
    return 0;
}

long jdataview_getcellmenu(t_object *dv, t_symbol *column, t_rowref row, long *count, t_atom *items, char **enabled,
                           long *current)
{
    if (enabled)
        *enabled = nullptr;
    DataView *d = ready(dv, column, row);
    if (!d || !count || !items)
        return -1;
    // *count works both ways: the room in items on entry, the number of items on return. The room
    // must be saved before the client overwrites it. When -1 is returned, *count still holds the
    // room.
    const long room = *count;
    /* A client without menus has no items, rather than the room it was offered. */
    if (!zgetfn(d->client, gensym("getcellmenu"))) {
        *count = 0;
        return 0;
    }
    object_method(d->client, gensym("getcellmenu"), column, row, count, items, enabled, current);
    /* A client that claims more items than the room it was given is held to the room. */
    if (*count > room)
        *count = room;
    // With room for 16, a claim of 20 is reported as 16 and a claim of -2 as 0.
    if (*count < 0)
        *count = 0;
    return 0;
}

long jdataview_getcellicon(t_object *dv, t_symbol *column, t_rowref row, struct _jsurface **icon)
{
    if (icon)
        *icon = nullptr;
    DataView *d = ready(dv, column, row);
    if (!d || !icon)
        return -1;
    object_method(d->client, gensym("getcellicon"), column, row, icon);
    // Zero means the client was asked, not that it has an icon; *icon may still be null.
    return 0;
}

long jdataview_getcellfiletypes(t_object *dv, t_symbol *column, t_rowref row, long *count, uint32_t **types,
                                char *mustfree)
{
    if (count)
        *count = 0;
    if (types)
        *types = nullptr;
    if (mustfree)
        *mustfree = 0;
    DataView *d = ready(dv, column, row);
    // The result is 0 here as well, so the caller can tell a refusal only by the cleared count and
    // types.
    if (!d || !count || !types || !mustfree)
        return 0;
    object_method(d->client, gensym("getcellfiletypes"), column, row, count, types, mustfree);
    if (!*types)
        *count = 0;
    return 0;
}

t_symbol *jdataview_getcellfilterval(t_object *dv, t_symbol *column, t_rowref row)
{
    // Null also stands for a view or cell that could not be asked.
    DataView *d = ready(dv, column, row);
    return d ? static_cast<t_symbol *>(object_method(d->client, gensym("getcellfilterval"), column, row)) : nullptr;
}

long jdataview_getcelldescription(t_object *dv, t_symbol *column, t_rowref row, char *text)
{
    // Emptied first, because the result is always 0: an empty string is the only sign that there
    // is no description.
    if (text)
        text[0] = '\0';
    if (DataView *d = ready(dv, column, row); d && text)
        object_method(d->client, gensym("getcelldescription"), column, row, text);
    return 0;
}

long jdataview_getcellclue(t_object *dv, t_symbol *column, t_rowref row, char **first, char **second, char *message,
                           char *astext)
{
    // The answers go into locals, so each output is optional and the result does not depend on
    // which ones the caller passed. Success needs both strings; with just one, that string is
    // still handed over but the result is -1.
    char *a = nullptr;
    char *b = nullptr;
    char m = 0;
    char t = 0;
    Column *c = nullptr;
    DataView *d = ready(dv, column, row, &c);
    if (d && c && c->clueMsg)
        object_method(d->client, c->clueMsg, column, row, &a, &b, &m, &t);
    if (first)
        *first = a;
    if (second)
        *second = b;
    if (message)
        *message = m;
    if (astext)
        *astext = t;
    return a && b ? 0 : -1;
}

} // extern "C"

namespace zov::toolkit {

// Copies as much of the text as fits with its terminator, never ending inside a UTF-8 character. A
// null buffer or a size below 1 writes nothing.
void copyCellText(const std::string &text, char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    std::size_t end = text.size();
    if (end > static_cast<std::size_t>(size - 1)) {
        end = static_cast<std::size_t>(size - 1);
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
        // starts it. For the bytes 61 C3 A9 and a size of 3, the cut begins at 2, finds A9, moves
        // to 1 and leaves just 61.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    std::memcpy(buffer, text.data(), end);
    buffer[end] = '\0';
}

} // namespace zov::toolkit
