/* "mgraphics": the drawing interface as messages. Most calls are rows of one table (name,
   drawing function, relative-coordinate converter, handler, numbers needed, autofill) served
   by one dispatcher; calls that answer a value or take objects are methods of their own.

   A bound object draws with the context of the paint in progress, which it holds weakly: the
   context is destroyed when the paint ends, and a message after that must not draw through
   it. The attribute "jgraphics" then reads null and drawing reports the missing context. The
   owner box and the view are likewise asked for in the live-object registry before use. */

#include "graphics/script/mgraphics.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "graphics/graphicsinternal.h"
#include "graphics/jsvg.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "zov/atomarray.h"
#include "zov/boxes.h"
#include "zov/qd.h"
#include "graphics/jgraphicstester.h"
#include "zov/registration.h"

namespace {

// Null until mgraphics_initclass has finished; the constructor and the class set-up both test it.
t_class *g_mgraphicsClass = nullptr;

using Numbers = double *;
using DrawFn = void (*)(t_jgraphics *, const double *);
using ConvertFn = void (*)(const t_mgraphics *, double *);
using HandlerFn = void (*)(t_mgraphics *, t_symbol *, long, t_atom *);

// How one message name is served: either by draw, with numbers already read and converted, or by
// handler, which gets the raw atoms.
struct ScriptRow {
    DrawFn draw = nullptr;
    // Applied to the numbers in place before draw, and only while relative_coords is on; null
    // means the numbers have no position or length to convert.
    ConvertFn convert = nullptr;
    // When set it takes precedence, and draw and convert are not used.
    HandlerFn handler = nullptr;
    // Both the fewest atoms accepted and, for draw rows, how many are read. It must not exceed 6,
    // the size of the dispatcher's number array.
    long count = 0;
    // Marks shapes that are filled at once when the object's own autofill is on as well.
    bool autofill = false;
};

/* Written once by the class set-up, read afterwards. */
std::unordered_map<t_symbol *, ScriptRow> &scriptRows()
{
    // The keys are symbol pointers: gensym gives the same pointer for the same text, so a lookup
    // compares no strings.
    static std::unordered_map<t_symbol *, ScriptRow> rows;
    return rows;
}

/* ---- the context, the owner and the view, checked before use ---- */

bool isBound(const t_mgraphics *x) { return x->surface == nullptr && x->owner != nullptr; }

// An offscreen object owns its context and gets it back directly. For a bound one the address is
// not proof enough, since a later context may be given the address of a destroyed one; the serial
// noted at binding must also match the live one. Serial 0 counts as no context.
t_jgraphics *contextOf(const t_mgraphics *x)
{
    if (!x->jgraphics)
        return nullptr;
    if (!isBound(x))
        return x->jgraphics;
    return x->jgraphicsSerial != 0 && zov::graphics::liveContextSerial(x->jgraphics) == x->jgraphicsSerial
               ? x->jgraphics
               : nullptr;
}

// Owner and view are held without keeping them alive, so a stored pointer goes through this test
// before it is used.
t_object *liveOrNull(t_object *o) { return o && zov::live_object_contains(o) ? o : nullptr; }

/* ---- relative coordinates ---- */

double widthOf(const t_mgraphics *x) { return static_cast<double>(x->size[0]); }
double heightOf(const t_mgraphics *x) { return static_cast<double>(x->size[1]); }

// In relative coordinates the origin is the centre, y runs from 1 at the top to -1 at the bottom,
// and x from -w/h to w/h. For a size of 200 by 100, (0, 0) becomes pixel (100, 50) and (-2, 1)
// becomes (0, 0). The height must not be 0.
void toPixelPoint(const t_mgraphics *x, double *p)
{
    const double w = widthOf(x), h = heightOf(x);
    p[0] = (p[0] + w / h) * h / 2;
    p[1] = (1 - p[1]) * h / 2;
}
void toPixelLength(const t_mgraphics *x, double *v) { *v = *v * heightOf(x) / 2; }
// For distances from the current point: scaled and with y turned over, but without the shift to
// the centre that a point needs. At height 100, (1, 1) becomes (50, -50).
void toPixelOffset(const t_mgraphics *x, double *p)
{
    p[0] = p[0] * heightOf(x) / 2;
    p[1] = -p[1] * heightOf(x) / 2;
}
// The inverse of toPixelPoint, used for answers: at 200 by 100, pixel (100, 50) gives (0, 0)
// again.
void fromPixelPoint(const t_mgraphics *x, double *p)
{
    const double w = widthOf(x), h = heightOf(x);
    p[0] = 2 * p[0] / h - w / h;
    p[1] = 1 - 2 * p[1] / h;
}

// The functions from here on have the ConvertFn shape for the table. Each works in place and
// relies on the row's count to cover the elements it touches.
void convertLength(const t_mgraphics *x, double *v) { toPixelLength(x, v); }
void convertPoint(const t_mgraphics *x, double *v) { toPixelPoint(x, v); }
void convertOffset(const t_mgraphics *x, double *v) { toPixelOffset(x, v); }
// Both numbers are treated as lengths, so y keeps its sign, unlike in convertOffset: at height
// 100, 0.5 0.5 moves by 25 25 pixels.
void convertTranslation(const t_mgraphics *x, double *v)
{
    toPixelLength(x, v);
    toPixelLength(x, v + 1);
}
// x y is converted as a point and w h as lengths, so the rectangle extends downward from its top
// left corner. At 200 by 100, "-2 1 4 2" becomes 0 0 200 100, the whole area.
void convertRectangle(const t_mgraphics *x, double *v) /* x y w h [ow oh] */
{
    toPixelPoint(x, v);
    toPixelLength(x, v + 2);
    toPixelLength(x, v + 3);
}
void convertRoundedRectangle(const t_mgraphics *x, double *v)
{
    convertRectangle(x, v);
    toPixelLength(x, v + 4);
    toPixelLength(x, v + 5);
}
// The angles in v[3] and v[4] are left as given; only the centre and the radius have a scale.
void convertArc(const t_mgraphics *x, double *v) /* xc yc r a1 a2 */
{
    toPixelPoint(x, v);
    toPixelLength(x, v + 2);
}
void convertOvalArc(const t_mgraphics *x, double *v) /* xc yc rx ry a1 a2 */
{
    toPixelPoint(x, v);
    toPixelLength(x, v + 2);
    toPixelLength(x, v + 3);
}
// Three points in a row, each converted on its own; convertRelativeCurve does the same with
// offsets.
void convertCurve(const t_mgraphics *x, double *v)
{
    for (int i = 0; i < 6; i += 2)
        toPixelPoint(x, v + i);
}
void convertRelativeCurve(const t_mgraphics *x, double *v)
{
    for (int i = 0; i < 6; i += 2)
        toPixelOffset(x, v + i);
}

/* ---- answers ---- */

t_zov_err answerNumbers(t_atom *rv, const double *values, long count)
{
    // Packs the numbers as floats into a new atomarray and hands it over through rv. The local
    // array limits count to 6, which getMatrix uses in full.
    if (!rv)
        return 0;
    t_atom atoms[6];
    for (long i = 0; i < count; ++i)
        atom_setfloat(atoms + i, values[i]);
    atom_setobj(rv, reinterpret_cast<t_object *>(atomarray_new(count, atoms)));
    return 0;
}

// The holder classes are found by name in the "nobox" namespace, where registerScriptCompanions
// puts them.
t_class *companionClass(const char *name) { return class_findbyname(gensym("nobox"), gensym(name)); }

// Takes over content whatever happens: it ends up in a holder given to the caller or it is
// destroyed, so callers must not touch it afterwards. The field pointer and the destroy function
// let patterns and paths share this code.
template <typename Wrapper, typename Content> t_zov_err answerWrapped(t_atom *rv, const char *cls, Content *content,
                                                                      Content *Wrapper::*field,
                                                                      void (*destroy)(Content *))
{
    t_class *c = companionClass(cls);
    auto *w = c ? static_cast<Wrapper *>(object_alloc(c)) : nullptr;
    if (!w) {
        // No holder could be made, so nothing else would free the content. The call still returns
        // 0 with rv unchanged.
        destroy(content);
        return 0;
    }
    w->*field = content;
    // With no rv nobody would receive the holder; freeing it also frees the content through the
    // class's own free function.
    if (rv)
        atom_setobj(rv, reinterpret_cast<t_object *>(w));
    else
        object_free(w);
    return 0;
}

// A null pattern is not wrapped, so a failed creation leaves rv as it was instead of answering an
// empty holder.
t_zov_err answerPattern(t_atom *rv, t_jpattern *p)
{
    if (!p)
        return 0;
    return answerWrapped<t_mgraphics_pattern, t_jpattern>(rv, "mgraphics_pattern", p, &t_mgraphics_pattern::pattern,
                                                          &jgraphics_pattern_destroy);
}

/* The object of atom i when it is live and of class cls, else null. */
t_object *objectOfClass(long ac, t_atom *av, long i, const char *cls)
{
    if (i >= ac || atom_gettype(av + i) != ATOM_OBJECT)
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(av + i));
    // The registry is asked first, because object_classname needs an object that still exists.
    if (!liveOrNull(o) || object_classname(o) != gensym(cls))
        return nullptr;
    return o;
}

/* The image argument rule: a named image ("vorlen" registry, else a temporary image object
   loading the file of that name) or an object atom, asked for its surface. ac and av move past
   a leading "vor_matrix". */
t_jsurface *imageFromArgs(long &ac, t_atom *&av, t_object **temporary)
{
    *temporary = nullptr;
    // temporary has been cleared by now, so callers can hand it to freeTemporary after every
    // return, early ones included.
    if (ac < 1)
        return nullptr;
    t_object *source = nullptr;
    if (atom_gettype(av) == ATOM_SYMBOL) {
        // ac and av are the caller's own variables, so after the skip av + 1 is the first number
        // behind the image name. "vor_matrix pic 10 20" leaves ac at 3 with av on "pic" and av + 1
        // on 10.
        if (atom_getsym(av) == gensym("vor_matrix")) {
            --ac;
            ++av;
            if (ac < 1 || atom_gettype(av) != ATOM_SYMBOL)
                return nullptr;
        }
        source = liveOrNull(static_cast<t_object *>(object_findregistered(gensym("vorlen"), atom_getsym(av))));
        // No live image is registered under the name, so one is made for this call. It is noted in
        // temporary at once, since the caller has to free it even when no surface comes out below.
        if (!source) {
            source = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("sketch_image"), 1, av));
            *temporary = source;
        }
    } else if (atom_gettype(av) == ATOM_OBJECT) {
        source = liveOrNull(static_cast<t_object *>(atom_getobj(av)));
    }
    // The object may be of any class, so it is asked whether it knows the message before the
    // message is sent.
    if (!source || !object_getmethod(source, gensym("get_image_surface")))
        return nullptr;
    return static_cast<t_jsurface *>(object_method(source, gensym("get_image_surface")));
}

// Call this only after the last use of the surface, which was obtained from the temporary image.
void freeTemporary(t_object *temporary)
{
    if (temporary)
        object_free(temporary);
}

/* ---- table handlers ---- */

const char *textOf(long ac, t_atom *av)
{
    // Never gives null: a missing argument or symbol becomes empty text, so the drawing functions
    // can take the result as it is.
    t_symbol *s = ac > 0 ? atom_getsym(av) : gensym("");
    return s ? s->s_name : "";
}

// The table handlers use contextOf without a check, because callTableMethod has already refused
// the message when there is no context.
void handleShowText(t_mgraphics *x, t_symbol *, long ac, t_atom *av) { jgraphics_show_text(contextOf(x), textOf(ac, av)); }
void handleTextPath(t_mgraphics *x, t_symbol *, long ac, t_atom *av) { jgraphics_text_path(contextOf(x), textOf(ac, av)); }

// Anything but a live pattern holder with content is passed over silently, and the current source
// stays in force.
void handleSetSource(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    auto *w = reinterpret_cast<t_mgraphics_pattern *>(objectOfClass(ac, av, 0, "mgraphics_pattern"));
    if (w && w->pattern)
        jgraphics_set_source(contextOf(x), w->pattern);
}

void handleSetSourceSurface(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    t_object *temporary = nullptr;
    t_jsurface *s = imageFromArgs(ac, av, &temporary);
    if (s) {
        // The offsets are narrowed to single precision on the way and default to 0. The indexes
        // count from the image name, after any prefix has been skipped.
        const double sx = ac > 1 ? static_cast<float>(atom_getfloat(av + 1)) : 0.0;
        const double sy = ac > 2 ? static_cast<float>(atom_getfloat(av + 2)) : 0.0;
        jgraphics_set_source_surface(contextOf(x), s, sx, sy);
    }
    freeTemporary(temporary);
}

// Turns a word into its position in the list, the number the drawing library takes: "round" in the
// line cap list gives 1. A missing or unknown word gives 0, the first entry, without a message.
int wordIndex(long ac, t_atom *av, std::initializer_list<const char *> words)
{
    t_symbol *s = ac > 0 ? atom_getsym(av) : nullptr;
    int i = 0;
    for (const char *w : words) {
        if (s == gensym(w))
            return i;
        ++i;
    }
    return 0;
}

// The order of the words must stay the same as in getLineCap; handleSetLineJoin and getLineJoin
// are tied in the same way.
void handleSetLineCap(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    jgraphics_set_line_cap(contextOf(x), wordIndex(ac, av, {"butt", "round", "square"}));
}
void handleSetLineJoin(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    jgraphics_set_line_join(contextOf(x), wordIndex(ac, av, {"miter", "round", "bevel"}));
}

// Two numbers make one dash and one gap. When both are 0 the pattern is removed and lines become
// solid again.
void handleSetDash(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    double dashes[2] = {0, 0};
    mgraphics_doubles_from_atoms(dashes, 2, ac, av);
    if (dashes[0] == 0 && dashes[1] == 0)
        jgraphics_set_dash(contextOf(x), nullptr, 0, 0.0);
    else
        jgraphics_set_dash(contextOf(x), dashes, 2, 0.0);
}

// Of the six numbers only the last two are distances, so only they are scaled in relative
// coordinates: at height 100 a shift of 0.5 becomes 25. getMatrix undoes this.
t_jmatrix matrixFromArgs(const t_mgraphics *x, long ac, t_atom *av)
{
    double m[6] = {1, 0, 0, 1, 0, 0};
    mgraphics_doubles_from_atoms(m, 6, ac, av);
    if (x->relative_coords) {
        m[4] *= heightOf(x) / 2;
        m[5] *= heightOf(x) / 2;
    }
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}
// Combines the given matrix with the current one, while handleSetMatrix replaces the current one.
void handleTransform(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    const t_jmatrix m = matrixFromArgs(x, ac, av);
    jgraphics_transform(contextOf(x), &m);
}
void handleSetMatrix(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    const t_jmatrix m = matrixFromArgs(x, ac, av);
    jgraphics_set_matrix(contextOf(x), &m);
}

/* ---- the dispatcher ---- */

void callTableMethod(t_mgraphics *x, t_symbol *s, long ac, t_atom *av)
{
    // All table names share this one function, so the message symbol s is what tells them apart.
    const auto found = scriptRows().find(s);
    if (found == scriptRows().end()) {
        error("mgraphics: %s is an unrecognized method", s->s_name);
        return;
    }
    const ScriptRow &row = found->second;
    // Too few atoms stop the message before anything is drawn; surplus atoms are accepted and not
    // read by draw rows.
    if (ac < row.count) {
        error("mgraphics: not enough arguments for %s", s->s_name);
        return;
    }
    // The one context check for all table messages. It is made for each message, since a bound
    // object's context can end between two of them.
    t_jgraphics *g = contextOf(x);
    if (!g) {
        error("mgraphics: no jgraphics context");
        return;
    }
    if (row.handler) {
        row.handler(x, s, ac, av);
    } else if (row.draw) {
        // At most six numbers, the widest row. Reading, converting and drawing must stay in this
        // order, as the converter rewrites the array that draw then takes.
        double numbers[6] = {0, 0, 0, 0, 0, 0};
        mgraphics_doubles_from_atoms(numbers, row.count, ac, av);
        if (row.convert && x->relative_coords)
            row.convert(x, numbers);
        row.draw(g, numbers);
    }
    // Needs both the row's mark and the object's attribute, so "rectangle" fills at once with
    // autofill on, while "line_to" never does.
    if (row.autofill && x->autofill)
        jgraphics_fill(g);
}

// Enters the row and registers the class method under the same name. Both are needed: a method
// without a row would be reported as unrecognized when called. Adding a name again replaces its
// row.
void addRow(t_class *c, const char *name, DrawFn draw, ConvertFn convert, HandlerFn handler, long count,
            bool autofill)
{
    scriptRows()[gensym(name)] = ScriptRow{draw, convert, handler, count, autofill};
    class_addmethod(c, zov::asMethod(&callTableMethod), name, ATOM_VARLIST, 0);
}

// These wrap library functions of different arity in one signature. The lambdas capture nothing
// and so convert to plain function pointers. The digit must agree with the count in the row, or
// draw would use numbers that were not read.
#define ZOV_DRAW0(fn) [](t_jgraphics *g, const double *) { fn(g); }
#define ZOV_DRAW1(fn) [](t_jgraphics *g, const double *v) { fn(g, v[0]); }
#define ZOV_DRAW2(fn) [](t_jgraphics *g, const double *v) { fn(g, v[0], v[1]); }
#define ZOV_DRAW3(fn) [](t_jgraphics *g, const double *v) { fn(g, v[0], v[1], v[2]); }
#define ZOV_DRAW4(fn) [](t_jgraphics *g, const double *v) { fn(g, v[0], v[1], v[2], v[3]); }
#define ZOV_DRAW5(fn) [](t_jgraphics *g, const double *v) { fn(g, v[0], v[1], v[2], v[3], v[4]); }
#define ZOV_DRAW6(fn) [](t_jgraphics *g, const double *v) { fn(g, v[0], v[1], v[2], v[3], v[4], v[5]); }

void addTableRows(t_class *c)
{
    struct Plain {
        const char *name;
        DrawFn draw;
    };
    // Calls without numbers: no converter and a count of 0, so any arguments sent along are
    // ignored.
    for (const Plain &r : {Plain{"new_path", ZOV_DRAW0(jgraphics_new_path)},
                           Plain{"close_path", ZOV_DRAW0(jgraphics_close_path)},
                           Plain{"identity_matrix", ZOV_DRAW0(jgraphics_identity_matrix)},
                           Plain{"save", ZOV_DRAW0(jgraphics_save)}, Plain{"restore", ZOV_DRAW0(jgraphics_restore)},
                           Plain{"push_group", ZOV_DRAW0(jgraphics_push_group)},
                           Plain{"pop_group_to_source", ZOV_DRAW0(jgraphics_pop_group_to_source)},
                           Plain{"fill", ZOV_DRAW0(jgraphics_fill)},
                           Plain{"fill_preserve", ZOV_DRAW0(jgraphics_fill_preserve)},
                           Plain{"paint", ZOV_DRAW0(jgraphics_paint)}, Plain{"stroke", ZOV_DRAW0(jgraphics_stroke)},
                           Plain{"stroke_preserve", ZOV_DRAW0(jgraphics_stroke_preserve)}})
        addRow(c, r.name, r.draw, nullptr, nullptr, 0, false);
    // One number each, an angle, an opacity or a font size, passed on unchanged even in relative
    // coordinates.
    for (const Plain &r : {Plain{"set_font_size", ZOV_DRAW1(jgraphics_set_font_size)},
                           Plain{"rotate", ZOV_DRAW1(jgraphics_rotate)},
                           Plain{"fill_with_alpha", ZOV_DRAW1(jgraphics_fill_with_alpha)},
                           Plain{"fill_preserve_with_alpha", ZOV_DRAW1(jgraphics_fill_preserve_with_alpha)},
                           Plain{"paint_with_alpha", ZOV_DRAW1(jgraphics_paint_with_alpha)},
                           Plain{"stroke_with_alpha", ZOV_DRAW1(jgraphics_stroke_with_alpha)},
                           Plain{"stroke_preserve_with_alpha", ZOV_DRAW1(jgraphics_stroke_preserve_with_alpha)}})
        addRow(c, r.name, r.draw, nullptr, nullptr, 1, false);
    // Unlike the group above, these two take a length, so they scale with the height in relative
    // coordinates.
    addRow(c, "path_roundcorners", ZOV_DRAW1(jgraphics_path_roundcorners), &convertLength, nullptr, 1, false);
    addRow(c, "set_line_width", ZOV_DRAW1(jgraphics_set_line_width), &convertLength, nullptr, 1, false);
    // Scale factors are ratios and need no conversion.
    addRow(c, "scale", ZOV_DRAW2(jgraphics_scale), nullptr, nullptr, 2, false);
    addRow(c, "translate", ZOV_DRAW2(jgraphics_translate), &convertTranslation, nullptr, 2, false);
    addRow(c, "line_to", ZOV_DRAW2(jgraphics_line_to), &convertPoint, nullptr, 2, false);
    addRow(c, "move_to", ZOV_DRAW2(jgraphics_move_to), &convertPoint, nullptr, 2, false);
    // The rel_ forms get the offset converter; with the point converter each step would also be
    // shifted by half the drawing area.
    addRow(c, "rel_line_to", ZOV_DRAW2(jgraphics_rel_line_to), &convertOffset, nullptr, 2, false);
    addRow(c, "rel_move_to", ZOV_DRAW2(jgraphics_rel_move_to), &convertOffset, nullptr, 2, false);
    addRow(c, "set_source_rgb", ZOV_DRAW3(jgraphics_set_source_rgb), nullptr, nullptr, 3, false);
    addRow(c, "set_source_rgba", ZOV_DRAW4(jgraphics_set_source_rgba), nullptr, nullptr, 4, false);
    addRow(c, "scale_source_rgba", ZOV_DRAW4(jgraphics_scale_source_rgba), nullptr, nullptr, 4, false);
    addRow(c, "translate_source_rgba", ZOV_DRAW4(jgraphics_translate_source_rgba), nullptr, nullptr, 4, false);
    // Rectangle, ellipse and rounded rectangle are the rows that autofill applies to; other paths
    // wait for an explicit fill or stroke.
    addRow(c, "rectangle", ZOV_DRAW4(jgraphics_rectangle), &convertRectangle, nullptr, 4, true);
    addRow(c, "ellipse", ZOV_DRAW4(jgraphics_ellipse), &convertRectangle, nullptr, 4, true);
    addRow(c, "arc", ZOV_DRAW5(jgraphics_arc), &convertArc, nullptr, 5, false);
    addRow(c, "arc_negative", ZOV_DRAW5(jgraphics_arc_negative), &convertArc, nullptr, 5, false);
    addRow(c, "ovalarc", ZOV_DRAW6(jgraphics_ovalarc), &convertOvalArc, nullptr, 6, false);
    addRow(c, "curve_to", ZOV_DRAW6(jgraphics_curve_to), &convertCurve, nullptr, 6, false);
    addRow(c, "rel_curve_to", ZOV_DRAW6(jgraphics_rel_curve_to), &convertRelativeCurve, nullptr, 6, false);
    addRow(c, "rectangle_rounded", ZOV_DRAW6(jgraphics_rectangle_rounded), &convertRoundedRectangle, nullptr, 6,
           true);
    // From here on the rows have a handler, because their arguments are words, text, objects or
    // matrices. The count still sets the fewest atoms accepted.
    addRow(c, "show_text", nullptr, nullptr, &handleShowText, 1, false);
    addRow(c, "text_path", nullptr, nullptr, &handleTextPath, 1, false);
    addRow(c, "set_source", nullptr, nullptr, &handleSetSource, 1, false);
    addRow(c, "set_source_surface", nullptr, nullptr, &handleSetSourceSurface, 1, false);
    addRow(c, "set_line_cap", nullptr, nullptr, &handleSetLineCap, 1, false);
    addRow(c, "set_line_join", nullptr, nullptr, &handleSetLineJoin, 1, false);
    addRow(c, "set_dash", nullptr, nullptr, &handleSetDash, 2, false);
    // Since six atoms are demanded, messages arriving here replace all the identity defaults in
    // matrixFromArgs.
    addRow(c, "transform", nullptr, nullptr, &handleTransform, 6, false);
    addRow(c, "set_matrix", nullptr, nullptr, &handleSetMatrix, 6, false);
}

#undef ZOV_DRAW0
#undef ZOV_DRAW1
#undef ZOV_DRAW2
#undef ZOV_DRAW3
#undef ZOV_DRAW4
#undef ZOV_DRAW5
#undef ZOV_DRAW6

/* ---- messages outside the table ---- */

void initMessage(t_mgraphics *x)
{
    // Turns both flags to the opposite of what mgraphics_new sets.
    x->autosketch = 0;
    x->autopaint = 1;
}

// The copied path belongs to the holder that is answered. Without a context the call returns 0 and
// rv is not written.
t_zov_err copyPath(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return 0;
    return answerWrapped<t_mgraphics_path, t_jpath>(rv, "mgraphics_path", jgraphics_copy_path(g),
                                                    &t_mgraphics_path::path, &jgraphics_path_destroy);
}

// Does nothing unless there is a context and a live path holder with content. The path stays with
// the holder.
void appendPath(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    t_jgraphics *g = contextOf(x);
    auto *w = reinterpret_cast<t_mgraphics_path *>(objectOfClass(ac, av, 0, "mgraphics_path"));
    if (g && w && w->path)
        jgraphics_append_path(g, w->path);
}

// In relative coordinates the point is converted back, so that the answer is in the same system as
// the arguments of "move_to".
t_zov_err getCurrentPoint(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return 0;
    double p[2] = {0, 0};
    jgraphics_get_current_point(g, p, p + 1);
    if (x->relative_coords)
        fromPixelPoint(x, p);
    return answerNumbers(rv, p, 2);
}

void selectFontFace(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    t_jgraphics *g = contextOf(x);
    if (!g || ac < 1)
        return;
    long slant = 0, weight = 0;
    // Only the two atoms after the font name are looked at, in either order: "serif bold italic"
    // sets both weight and slant. Other words are skipped.
    for (long i = 1; i < 3 && i < ac; ++i) {
        t_symbol *word = atom_getsym(av + i);
        if (word == gensym("italic"))
            slant = 1;
        else if (word == gensym("bold"))
            weight = 1;
    }
    jgraphics_select_font_face(g, textOf(ac, av), slant, weight);
}

// Answers ascent, descent and height, in that order, and leaves them unconverted. A missing
// context gives -1 here, where several other getters give 0.
t_zov_err fontExtents(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return -1;
    t_jgraphics_font_extents e{};
    jgraphics_font_extents(g, &e);
    const double values[3] = {e.ascent, e.descent, e.height};
    return answerNumbers(rv, values, 3);
}

// Answers width and height for the text in the first atom, without converting them to relative
// coordinates.
t_zov_err textMeasure(t_mgraphics *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g || ac < 1)
        return -1;
    double values[2] = {0, 0};
    jgraphics_text_measure(g, textOf(ac, av), values, values + 1);
    return answerNumbers(rv, values, 2);
}

// Three pieces of memory are in play: the list of names, the atoms and the answered array. The
// list is freed on each way out, the atoms once the array has been made.
t_zov_err getFontList(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    long count = 0;
    t_symbol **names = nullptr;
    if (const t_zov_err err = jfont_getfontlist(&count, &names)) {
        sysmem_freeptr(names);
        return err;
    }
    if (count < 1) {
        sysmem_freeptr(names);
        object_error(&x->ob, "no fonts available");
        return -1;
    }
    // At most 512 names are answered; longer lists are cut without notice.
    const long n = count < 512 ? count : 512;
    auto *atoms = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(t_atom)));
    // If this memory is not available the call still returns 0, with rv unchanged.
    if (atoms) {
        for (long i = 0; i < n; ++i)
            atom_setsym(atoms + i, names[i]);
        if (rv)
            atom_setobj(rv, reinterpret_cast<t_object *>(atomarray_new(n, atoms)));
        sysmem_freeptr(atoms);
    }
    sysmem_freeptr(names);
    return 0;
}

/* The pattern makers taking numbers: nothing without atoms; each number read by the rule over
   its default. */
template <int N> t_zov_err makePattern(long ac, t_atom *av, t_atom *rv, const double (&defaults)[N],
                                       t_jpattern *(*make)(const double *))
{
    // N follows from the defaults, so the number of values read and the number make uses stay
    // equal. "pattern_create_rgba 1 0" reads two numbers over {0, 0, 0, 1} and makes an opaque
    // red.
    if (ac < 1)
        return 0;
    double v[N];
    std::memcpy(v, defaults, sizeof v);
    mgraphics_doubles_from_atoms(v, N, ac, av);
    return answerPattern(rv, make(v));
}

// The drawing object is not used by the pattern makers, so they work outside a paint as well, and
// their numbers are taken as they come.
t_zov_err patternCreateRgba(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return makePattern<4>(ac, av, rv, {0, 0, 0, 1},
                          [](const double *v) { return jgraphics_pattern_create_rgba(v[0], v[1], v[2], v[3]); });
}

t_zov_err patternCreateForSurface(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    t_object *temporary = nullptr;
    t_jsurface *s = imageFromArgs(ac, av, &temporary);
    // The temporary image must outlive the creation of the pattern, so it is freed only after this
    // line.
    const t_zov_err err = s ? answerPattern(rv, jgraphics_pattern_create_for_surface(s)) : 0;
    freeTemporary(temporary);
    return err;
}

t_zov_err patternCreateLinear(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return makePattern<4>(ac, av, rv, {0, 0, 0, 0},
                          [](const double *v) { return jgraphics_pattern_create_linear(v[0], v[1], v[2], v[3]); });
}

// The six numbers are two circles, each given as centre x, centre y and radius.
t_zov_err patternCreateRadial(t_mgraphics *, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return makePattern<6>(ac, av, rv, {0, 0, 0, 0, 0, 0}, [](const double *v) {
        return jgraphics_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5]);
    });
}

t_zov_err getMatrix(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return 0;
    t_jmatrix m{};
    jgraphics_get_matrix(g, &m);
    double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    // Scales the shift back by 2/h, the reverse of matrixFromArgs: 25 pixels at height 100 answer
    // 0.5. The other four numbers are ratios and stay as they are.
    if (x->relative_coords) {
        v[4] *= 2 / heightOf(x);
        v[5] *= 2 / heightOf(x);
    }
    return answerNumbers(rv, v, 6);
}

// Common body of the two methods below, which differ only in the library function passed as map.
// That function rewrites the point in place; missing coordinates start as 0, and without a context
// the answer is -1.
t_zov_err mapPoint(void (*map)(t_jgraphics *, double *, double *), t_mgraphics *x, long ac, t_atom *av, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return -1;
    double p[2] = {0, 0};
    mgraphics_doubles_from_atoms(p, 2, ac, av);
    map(g, p, p + 1);
    if (x->relative_coords)
        fromPixelPoint(x, p);
    return answerNumbers(rv, p, 2);
}

t_zov_err userToDevice(t_mgraphics *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return mapPoint(&jgraphics_user_to_device, x, ac, av, rv);
}
t_zov_err deviceToUser(t_mgraphics *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    return mapPoint(&jgraphics_device_to_user, x, ac, av, rv);
}

// Answers the bare surface the context draws on, or null without a context; like its namesake on
// patterns it is registered as ATOM_NOTCALLABLE.
void *getSurfacePrivate(t_mgraphics *x)
{
    t_jgraphics *g = contextOf(x);
    return g ? jgraphics_get_target(g) : nullptr;
}

// The group is popped even when rv is null; its pattern is then destroyed along with the unused
// holder.
t_zov_err popGroup(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    return g ? answerPattern(rv, jgraphics_pop_group(g)) : 0;
}

// A value outside the list returns 0 and leaves rv unchanged, so no word is made up for it.
t_zov_err answerWord(t_atom *rv, int value, std::initializer_list<const char *> words)
{
    if (!rv)
        return -1;
    int i = 0;
    for (const char *w : words)
        if (i++ == value) {
            atom_setsym(rv, gensym(w));
            return 0;
        }
    return 0;
}

// A null rv is an error here, while a missing context returns 0 without an answer.
t_zov_err getLineCap(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!rv)
        return -1;
    return g ? answerWord(rv, jgraphics_get_line_cap(g), {"butt", "round", "square"}) : 0;
}

t_zov_err getLineJoin(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!rv)
        return -1;
    return g ? answerWord(rv, jgraphics_get_line_join(g), {"miter", "round", "bevel"}) : 0;
}

t_zov_err getLineWidth(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return -1;
    if (rv)
        atom_setfloat(rv, jgraphics_get_line_width(g));
    return 0;
}

// The arguments are the image, then optionally a source rectangle and a destination rectangle,
// each as x y w h.
void imageSurfaceDraw(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return;
    t_object *temporary = nullptr;
    t_jsurface *s = imageFromArgs(ac, av, &temporary);
    if (s) {
        const double w = jgraphics_image_surface_get_width(s), h = jgraphics_image_surface_get_height(s);
        double src[4] = {0, 0, w, h}, dst[4] = {0, 0, w, h};
        // ac includes the image itself. Below 5 the whole image is drawn at its own size; from 5
        // to 8 the first four numbers serve as both source and destination; from 9 on the next
        // four are the destination. So "pic 0 0 10 10 50 50 20 20" draws a 10 by 10 part doubled
        // in size at 50 50.
        if (ac >= 5) {
            mgraphics_doubles_from_atoms(src, 4, ac - 1, av + 1);
            if (ac >= 9)
                mgraphics_doubles_from_atoms(dst, 4, ac - 5, av + 5);
            else
                std::memcpy(dst, src, sizeof dst);
        }
        // Only the destination lies in the drawing; the source rectangle counts pixels of the
        // image and must not be converted.
        if (x->relative_coords)
            convertRectangle(x, dst);
        jgraphics_image_surface_draw(g, s, t_rect{src[0], src[1], src[2], src[3]},
                                     t_rect{dst[0], dst[1], dst[2], dst[3]});
    }
    freeTemporary(temporary);
}

// Takes no rectangles: whatever follows the image is ignored.
void imageSurfaceDrawFast(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return;
    t_object *temporary = nullptr;
    if (t_jsurface *s = imageFromArgs(ac, av, &temporary))
        jgraphics_image_surface_draw_fast(g, s);
    freeTemporary(temporary);
}

// Draws the picture of a holder with its colour remap applied. A null r means the picture's own
// size, and opacity is then not used.
void drawVectorImage(t_jgraphics *g, t_mgraphics_svg *svg, t_rect *r, double opacity)
{
    if (!svg->svg)
        return;
    t_jsvg *drawn = svg->svg;
    t_jsvg *copy = nullptr;
    if (svg->remap) {
        // The remap writes its result into a separate copy, so the stored picture keeps its
        // colours and a later "mapreset" brings them back. If no copy results, nothing is drawn,
        // rather than the picture in the wrong colours.
        jsvg_remap_perform(svg->remap, &copy);
        if (!copy)
            return;
        drawn = copy;
    }
    if (r)
        jgraphics_draw_jsvg(g, drawn, r, 0, opacity);
    else
        jsvg_render(drawn, g);
    // The copy was made for this one drawing. Only it is destroyed, as the stored picture belongs
    // to the holder.
    if (copy)
        jsvg_destroy(copy);
}

void svgRender(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    t_jgraphics *g = contextOf(x);
    if (!g || ac < 1)
        return;
    double opacity = 1.0;
    t_rect r{};
    // A rectangle needs all four numbers after the picture, and opacity counts only behind a
    // rectangle: "pic 0.5" draws at full opacity in the picture's own size.
    const bool withRect = ac >= 5;
    if (withRect) {
        r = {atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3), atom_getfloat(av + 4)};
        if (ac >= 6)
            opacity = atom_getfloat(av + 5);
    }
    if (auto *svg = reinterpret_cast<t_mgraphics_svg *>(objectOfClass(ac, av, 0, "mgraphics_svg"))) {
        drawVectorImage(g, svg, withRect ? &r : nullptr, opacity);
        return;
    }
    // An object atom that is no live picture holder ends here; otherwise it would go on to be read
    // as a file name.
    if (atom_gettype(av) == ATOM_OBJECT)
        return;
    t_class *c = companionClass("mgraphics_svg");
    if (!c)
        return;
    // Text or a file name is loaded for this call alone and dropped afterwards, so a picture drawn
    // often is cheaper in a holder. Loading errors are reported by the constructor, and
    // drawVectorImage then finds no content and draws nothing.
    t_mgraphics_svg *temporary = mgraphics_svg_new(gensym("mgraphics_svg"), ac, av);
    if (!temporary)
        return;
    drawVectorImage(g, temporary, withRect ? &r : nullptr, opacity);
    object_free(temporary);
}

// Answers 1 when the point lies in the area a fill of the current path would cover, else 0. The
// point is converted to pixels first in relative coordinates.
t_zov_err inFill(t_mgraphics *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    if (ac < 2) {
        error("mgraphics: in_fill needs x and y args");
        return -1;
    }
    t_jgraphics *g = contextOf(x);
    if (!g)
        return -1;
    double p[2] = {0, 0};
    mgraphics_doubles_from_atoms(p, 2, ac, av);
    if (x->relative_coords)
        toPixelPoint(x, p);
    if (rv)
        atom_setlong(rv, jgraphics_in_fill(g, p[0], p[1]) ? 1 : 0);
    return 0;
}

// Answers two corners as x1 y1 x2 y2. Because y turns over, the first corner has the larger y in
// relative coordinates: at 200 by 100, pixels 0 0 200 100 answer -2 1 2 -1.
t_zov_err fillExtents(t_mgraphics *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    t_jgraphics *g = contextOf(x);
    if (!g)
        return 0;
    double v[4] = {0, 0, 0, 0};
    jgraphics_fill_extents(g, v, v + 1, v + 2, v + 3);
    if (x->relative_coords) {
        fromPixelPoint(x, v);
        fromPixelPoint(x, v + 2);
    }
    return answerNumbers(rv, v, 4);
}

// Asks the owner box for a repaint; offscreen objects and objects whose box is gone do nothing.
void redrawMessage(t_mgraphics *x)
{
    if (isBound(x))
        if (t_object *box = liveOrNull(x->owner))
            jbox_redraw(reinterpret_cast<t_jbox *>(box));
}

// Lets the owner box run its own paint method inside the script's paint. It needs the box, the
// view and the context all alive, so outside a paint it does nothing.
void parentPaint(t_mgraphics *x)
{
    if (!isBound(x))
        return;
    t_object *box = liveOrNull(x->owner);
    t_object *view = liveOrNull(x->view);
    t_jgraphics *g = contextOf(x);
    if (!box || !view || !g)
        return;
    // The box's paint may change colour, matrix or line settings; saving and restoring keeps that
    // from affecting the script's later drawing.
    jgraphics_save(g);
    // The function is taken from the class's message entry and called directly with the box and
    // the view, so the cast must match the signature of a paint method.
    if (t_messlist *m = class_mess(object_class(box), gensym("paint")); m && m->m_fun)
        reinterpret_cast<void (*)(t_object *, t_object *)>(reinterpret_cast<void (*)()>(m->m_fun))(box, view);
    jgraphics_restore(g);
}

// Sets the fill from an attribute of the owner box, named by the first atom, and so works for
// bound objects only.
void attrSetFill(t_mgraphics *x, t_symbol *, long ac, t_atom *av)
{
    if (!isBound(x))
        return;
    t_object *box = liveOrNull(x->owner);
    t_jgraphics *g = contextOf(x);
    t_symbol *name = ac > 0 ? atom_getsym(av) : gensym("");
    if (!box || !g || !name || name == gensym(""))
        return;
    // Without four numbers after the name, the rectangle is the whole drawing area.
    t_rect r{0, 0, widthOf(x), heightOf(x)};
    if (ac >= 5)
        r = {atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3), atom_getfloat(av + 4)};
    // The call is made for its effect on the context; the pattern it returns is not needed further
    // and has to be destroyed here.
    if (t_jpattern *p = jgraphics_attr_setfill(box, g, name, &r))
        jgraphics_pattern_destroy(p);
}

// Only an offscreen object has a surface to clear. The area comes from the size attribute, with
// fractions cut off.
void clearSurface(t_mgraphics *x)
{
    if (isBound(x) || !x->surface)
        return;
    jgraphics_image_surface_clear(x->surface, 0, 0, zov::graphics::truncated(widthOf(x)),
                                  zov::graphics::truncated(heightOf(x)));
}

/* ---- the weakly held attributes ---- */

t_zov_err objectAnswer(void *value, long *ac, t_atom **av)
{
    // atom_alloc supplies the atom when the caller brought none. A null value is a proper answer
    // and is stored as a null object.
    char allocated = 0;
    if (!ac || !av || atom_alloc(ac, av, &allocated) != 0)
        return -1;
    atom_setobj(*av, static_cast<t_object *>(value));
    *ac = 1;
    return 0;
}

// Goes through contextOf, so a script reads null as soon as the paint is over, even though the
// field still holds the old address.
t_zov_err jgraphicsGet(t_mgraphics *x, void *, long *ac, t_atom **av) { return objectAnswer(contextOf(x), ac, av); }
t_zov_err jgraphicsSet(t_mgraphics *x, void *, long ac, t_atom *av)
{
    auto *g = ac > 0 && av ? static_cast<t_jgraphics *>(atom_getobj(av)) : nullptr;
    if (!isBound(x)) {
        /* An offscreen object keeps its own context: it owns it and frees it. */
        return 0;
    }
    // Pointer and serial must be set together: contextOf compares them later, and a stale serial
    // would make a good context look dead. Setting nothing clears both.
    x->jgraphics = g;
    x->jgraphicsSerial = g ? zov::graphics::liveContextSerial(g) : 0;
    return 0;
}
t_zov_err viewGet(t_mgraphics *x, void *, long *ac, t_atom **av) { return objectAnswer(liveOrNull(x->view), ac, av); }
// The pointer is stored without a check; viewGet and parentPaint ask the registry each time they
// use it.
t_zov_err viewSet(t_mgraphics *x, void *, long ac, t_atom *av)
{
    x->view = ac > 0 && av ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
    return 0;
}

} // namespace

extern "C" {

// The number rule for drawing arguments: a value that is not finite, or lies near the ends of the
// double range, becomes 0 so that it cannot spread through the geometry. 1e308, for instance, is
// above 2^1023 and gives 0. Zero itself is exempt from the lower limit.
double mgraphics_double_from_atom(const t_atom *a)
{
    const double v = atom_getfloat(a);
    const double magnitude = std::fabs(v);
    if (!std::isfinite(v) || magnitude >= 0x1p1023 || (v != 0 && magnitude < 0x1p-1021))
        return 0.0;
    return v;
}

// Writes only as many entries as there are atoms. The rest of out keeps its content, and callers
// depend on this by filling in their defaults beforehand.
void mgraphics_doubles_from_atoms(double *out, long count, long ac, const t_atom *av)
{
    for (long i = 0; i < count && i < ac; ++i)
        out[i] = mgraphics_double_from_atom(av + i);
}

// The first atom decides the kind of object: an object atom gives one bound to that box, numbers
// or nothing give an offscreen one with its own surface.
t_mgraphics *mgraphics_new(t_symbol *, long ac, t_atom *av)
{
    if (!g_mgraphicsClass)
        mgraphics_initclass();
    auto *x = static_cast<t_mgraphics *>(object_alloc(g_mgraphicsClass));
    if (!x)
        return nullptr;
    x->autosketch = 1;
    x->autopaint = 0;
    x->autofill = 0;
    x->relative_coords = 0;
    // All pointers are cleared before any return, since isBound and mgraphics_free read them
    // whichever kind the object becomes.
    x->jgraphics = nullptr;
    x->surface = nullptr;
    x->owner = nullptr;
    x->size[0] = x->size[1] = 0;
    x->view = nullptr;
    x->jgraphicsSerial = 0;
    t_atom_long width = 64, height = 64;
    if (ac >= 1 && av) {
        // A bound object starts without context, view or size; they arrive later through its
        // attributes, and until then drawing reports the missing context.
        if (atom_gettype(av) == ATOM_OBJECT) {
            x->owner = static_cast<t_object *>(atom_getobj(av));
            return x;
        }
        // One number makes a square, so "100" gives 100 by 100. Values below 1 are raised to 1,
        // which also keeps the height usable as a divisor.
        width = atom_getlong(av);
        height = ac >= 2 ? atom_getlong(av + 1) : width;
        width = width < 1 ? 1 : width;
        height = height < 1 ? 1 : height;
    }
    /* Beyond the surface limit no surface is made, and so no context: drawing reports that. */
    x->size[0] = width;
    x->size[1] = height;
    // The sides are tested first, which keeps the product within 2^28 and free of overflow. The
    // area may reach 2^26 pixels: 8192 by 8192 just passes, 16384 by 8192 does not.
    if (width <= 16384 && height <= 16384 && width * height <= (t_atom_long(1) << 26)) {
        x->surface =
            jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
        if (x->surface)
            x->jgraphics = jgraphics_create(x->surface);
    }
    return x;
}

// A bound object owns neither its context nor its box, so there is nothing to free.
void mgraphics_free(t_mgraphics *x)
{
    if (isBound(x))
        return;
    // The context draws on the surface, so it is destroyed before it.
    if (x->jgraphics)
        jgraphics_destroy(x->jgraphics);
    if (x->surface)
        jgraphics_surface_destroy(x->surface);
    x->jgraphics = nullptr;
    x->surface = nullptr;
}

// Runs its body once; the guard matters because both the box class set-up and the first
// mgraphics_new may call it.
void mgraphics_initclass(void)
{
    if (g_mgraphicsClass)
        return;
    t_class *c = class_new("mgraphics", zov::asMethod(&mgraphics_new), zov::asMethod(&mgraphics_free),
                           sizeof(t_mgraphics), nullptr, ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(t_mgraphics, obex));
    t_symbol *longType = gensym("long");
    class_addattr(c, attr_offset_new("autosketch", longType, 0, nullptr, nullptr, offsetof(t_mgraphics, autosketch)));
    class_addattr(c, attr_offset_new("autopaint", longType, 0, nullptr, nullptr, offsetof(t_mgraphics, autopaint)));
    class_addattr(c, attr_offset_new("autofill", longType, 0, nullptr, nullptr, offsetof(t_mgraphics, autofill)));
    class_addattr(c, attr_offset_new("relative_coords", longType, 0, nullptr, nullptr,
                                     offsetof(t_mgraphics, relative_coords)));
    // Writing this attribute changes the conversion of relative coordinates and the area
    // "clear_surface" covers, but does not resize an existing surface.
    class_addattr(c, attr_offset_array_new("size", longType, 2, 0, nullptr, nullptr, 0, offsetof(t_mgraphics, size)));
    // Both attributes are hidden from users in reading and writing, and go through own accessors,
    // since a raw field could hold a dead pointer.
    const long hidden = ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER;
    class_addattr(c, attr_offset_new("jgraphics", gensym("object"), hidden, zov::asMethod(&jgraphicsGet),
                                     zov::asMethod(&jgraphicsSet), offsetof(t_mgraphics, jgraphics)));
    class_addattr(c, attr_offset_new("view", gensym("object"), hidden, zov::asMethod(&viewGet),
                                     zov::asMethod(&viewSet), offsetof(t_mgraphics, view)));
    class_addmethod(c, zov::asMethod(&initMessage), "init", 0);
    addTableRows(c);
    // Methods that answer through rv are registered with ATOM_VARLIST_RESULT; the registered type
    // must match the function's parameters.
    class_addmethod(c, zov::asMethod(&copyPath), "copy_path", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&appendPath), "append_path", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&getCurrentPoint), "get_current_point", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&selectFontFace), "select_font_face", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&fontExtents), "font_extents", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&textMeasure), "text_measure", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&getFontList), "getfontlist", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&patternCreateRgba), "pattern_create_rgba", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&patternCreateForSurface), "pattern_create_for_surface", ATOM_VARLIST_RESULT,
                    0);
    class_addmethod(c, zov::asMethod(&patternCreateLinear), "pattern_create_linear", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&patternCreateRadial), "pattern_create_radial", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&getMatrix), "get_matrix", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&userToDevice), "user_to_device", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&deviceToUser), "device_to_user", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&getSurfacePrivate), "get_surface_private", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&popGroup), "pop_group", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&getLineCap), "get_line_cap", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&getLineJoin), "get_line_join", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&getLineWidth), "get_line_width", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&imageSurfaceDraw), "image_surface_draw", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&imageSurfaceDrawFast), "image_surface_draw_fast", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&svgRender), "svg_render", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&inFill), "in_fill", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&fillExtents), "fill_extents", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&redrawMessage), "redraw", 0);
    class_addmethod(c, zov::asMethod(&parentPaint), "parentpaint", 0);
    class_addmethod(c, zov::asMethod(&attrSetFill), "attr_setfill", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&clearSurface), "clear_surface", 0);
    class_register(gensym("nobox"), c);
    // Set only after all methods and attributes are in place, so a non-null global means a
    // complete class.
    g_mgraphicsClass = c;
    // The holders are registered along with the drawing object, because its answers look their
    // classes up by name and would be dropped if these were missing.
    zov::graphics::registerScriptCompanions();
}

} // extern "C"

// Hands the three class set-up functions to the patcher instead of calling them here.
void zov::graphics::installScriptDrawing()
{
    zov::patcher::addBoxClassSetup(&mgraphics_initclass);
    zov::patcher::addBoxClassSetup(&qd_initclass);
    zov::patcher::addBoxClassSetup(&jgraphics_tester_initclass);
}
