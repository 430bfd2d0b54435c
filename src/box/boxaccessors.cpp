/* The exported accessors of boxes and cords. Each names one attribute and calls the typed
   getter or setter of the attribute system, so that a change runs the attribute's setter and
   notifies "attr_modified" as a change from the inspector does; the hint and annotation texts
   and the prototype name are written to the box directly. jpatchline_get_color and
   jpatchline_set_color address the cord's "patchlinecolor" (a cord has no "color").

   The process-wide autocompletion setting is g_zov_autocompletion (on), until the preferences
   own it. */
#include "box/boxaccessors.h"

#include <cstring>

#include "box/boxinternal.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"

using namespace zov::box;

extern "C" {
// Read on each call of jbox_get_autocompletion; zero makes that function answer null without
// asking the box.
long g_zov_autocompletion = 1;
}

namespace {

using zov::sym;

/* Exactly two doubles of the attribute, or -1 with the outputs untouched. */
t_zov_err getTwo(t_object *o, t_symbol *attr, double *a, double *b)
{
    // Refusing null outputs here lets the cord accessors below hand their callers' pointers
    // straight on.
    if (!o || !attr || !a || !b)
        return ZOV_ERR_GENERIC;
    // The zero count and null pointer go in so that the attribute system supplies the atom array
    // itself.
    long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(o, attr, &argc, &argv) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Takes hold of the array before the count is checked, so that the mismatch return and the
    // normal one both leave it to the same owner.
    zov::OwnedAtoms owned;
    owned.atoms = argv;
    // An attribute of one, three or four values is refused rather than cut or padded, and the
    // outputs are written only after this test.
    if (argc != 2)
        return ZOV_ERR_GENERIC;
    *a = atom_getfloat(argv);
    *b = atom_getfloat(argv + 1);
    return ZOV_ERR_NONE;
}

// The counterpart of getTwo: both values go out in one call, so the attribute's setter sees them
// as a pair. They are narrowed to float on the way, so 0.1 arrives as about 0.100000001, while
// whole numbers up to 16777216 stay exact.
t_zov_err setTwo(t_object *o, t_symbol *attr, double a, double b)
{
    if (!o || !attr)
        return ZOV_ERR_GENERIC;
    t_atom v[2];
    atom_setfloat(v, static_cast<float>(a));
    atom_setfloat(v + 1, static_cast<float>(b));
    return object_attr_setvalueof(o, attr, 2, v);
}

// Guards the functions that reach into the box's fields through asBox, which need a real box and
// not just an object. The message list is tested before the class is asked for, and null or an
// object of a class without a user interface gives false.
bool isBoxObject(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c);
}

/* A copy of the text in the box's field, the old text freed. */
void storeText(char **field, const char *text)
{
    // From here the field is null until a copy is complete, so null text or a failed allocation
    // leaves it null, which the getters report as an empty string.
    sysmem_freeptr(*field);
    *field = nullptr;
    if (!text)
        return;
    // The count includes the terminator: "abc" takes 4 bytes.
    const size_t n = std::strlen(text) + 1;
    if (auto *copy = static_cast<char *>(sysmem_newptr(static_cast<long>(n)))) {
        std::memcpy(copy, text, n);
        *field = copy;
    }
}

// Picks the rectangle attribute that a view works with: presentation_rect when the view's
// "presentation" is non-zero, otherwise patching_rect. A null view counts as a patching view.
t_symbol *viewRect(t_object *view)
{
    return view && object_attr_getchar(view, sym("presentation")) ? names().presentation_rect : names().patching_rect;
}

} // namespace

extern "C" {

// The null test must come before the members' addresses are taken: y lies behind x, so its address
// from a null point would not be null and getTwo could not catch it.
t_zov_err object_attr_getpt(t_object *o, t_symbol *attr, t_pt *pt)
{
    return pt ? getTwo(o, attr, &pt->x, &pt->y) : t_zov_err(ZOV_ERR_GENERIC);
}

// The point is read here, before setTwo makes its own checks, so null has to be stopped first.
t_zov_err object_attr_setpt(t_object *o, t_symbol *attr, t_pt *pt)
{
    return pt ? setTwo(o, attr, pt->x, pt->y) : t_zov_err(ZOV_ERR_GENERIC);
}

// The first value of the attribute is the width and the second the height, the same order that
// object_attr_setsize writes.
t_zov_err object_attr_getsize(t_object *o, t_symbol *attr, t_size *size)
{
    return size ? getTwo(o, attr, &size->width, &size->height) : t_zov_err(ZOV_ERR_GENERIC);
}

t_zov_err object_attr_setsize(t_object *o, t_symbol *attr, t_size *size)
{
    return size ? setTwo(o, attr, size->width, size->height) : t_zov_err(ZOV_ERR_GENERIC);
}

// Gathers the four numbers into a rectangle on the stack, which needs to live only for the call.
t_zov_err object_attr_set_xywh(t_object *o, t_symbol *attr, double x, double y, double w, double h)
{
    t_rect r{x, y, w, h};
    return object_attr_set_rect(o, attr, &r);
}

// Chooses the attribute through viewRect, as the setter below does, so that reading and writing
// with the same view reach the same rectangle as long as its mode does not change between them.
t_zov_err jbox_get_rect_for_view(t_object *box, t_object *view, t_rect *rect)
{
    return object_attr_get_rect(box, viewRect(view), rect);
}

t_zov_err jbox_set_rect_for_view(t_object *box, t_object *view, t_rect *rect)
{
    return object_attr_set_rect(box, viewRect(view), rect);
}

// The symbol is used directly as the attribute's name, with no check here that it is one of the
// two box rectangles.
t_zov_err jbox_get_rect_for_sym(t_object *box, t_symbol *which, t_rect *rect) { return object_attr_get_rect(box, which, rect); }
t_zov_err jbox_set_rect_for_sym(t_object *box, t_symbol *which, t_rect *rect) { return object_attr_set_rect(box, which, rect); }

// Gives both rectangles the same value, presentation first. If that fails, the patching rectangle
// is not touched; if the second step fails, the presentation rectangle keeps its new value and the
// error is returned.
t_zov_err jbox_set_rect(t_object *box, t_rect *rect)
{
    if (t_zov_err e = object_attr_set_rect(box, names().presentation_rect, rect))
        return e;
    return object_attr_set_rect(box, names().patching_rect, rect);
}

t_zov_err jbox_get_patching_rect(t_object *box, t_rect *rect) { return object_attr_get_rect(box, names().patching_rect, rect); }
t_zov_err jbox_set_patching_rect(t_object *box, t_rect *rect) { return object_attr_set_rect(box, names().patching_rect, rect); }
t_zov_err jbox_get_presentation_rect(t_object *box, t_rect *rect)
{
    return object_attr_get_rect(box, names().presentation_rect, rect);
}
t_zov_err jbox_set_presentation_rect(t_object *box, t_rect *rect)
{
    return object_attr_set_rect(box, names().presentation_rect, rect);
}

// Sets the position in both modes, in the same order and with the same early return as
// jbox_set_rect. It goes through the position attributes, so the caller needs to know nothing of
// the size.
t_zov_err jbox_set_position(t_object *box, t_pt *pos)
{
    if (t_zov_err e = object_attr_setpt(box, sym("presentation_position"), pos))
        return e;
    return object_attr_setpt(box, sym("patching_position"), pos);
}

t_zov_err jbox_get_patching_position(t_object *box, t_pt *pos) { return object_attr_getpt(box, sym("patching_position"), pos); }
t_zov_err jbox_set_patching_position(t_object *box, t_pt *pos) { return object_attr_setpt(box, sym("patching_position"), pos); }
t_zov_err jbox_get_presentation_position(t_object *box, t_pt *pos)
{
    return object_attr_getpt(box, sym("presentation_position"), pos);
}
t_zov_err jbox_set_presentation_position(t_object *box, t_pt *pos)
{
    return object_attr_setpt(box, sym("presentation_position"), pos);
}

// Works as jbox_set_position does, with the size attributes: an error from the presentation size
// returns before the patching size is tried.
t_zov_err jbox_set_size(t_object *box, t_size *size)
{
    if (t_zov_err e = object_attr_setsize(box, sym("presentation_size"), size))
        return e;
    return object_attr_setsize(box, sym("patching_size"), size);
}

t_zov_err jbox_get_patching_size(t_object *box, t_size *size) { return object_attr_getsize(box, sym("patching_size"), size); }
t_zov_err jbox_set_patching_size(t_object *box, t_size *size) { return object_attr_setsize(box, sym("patching_size"), size); }
t_zov_err jbox_get_presentation_size(t_object *box, t_size *size)
{
    return object_attr_getsize(box, sym("presentation_size"), size);
}
t_zov_err jbox_set_presentation_size(t_object *box, t_size *size)
{
    return object_attr_setsize(box, sym("presentation_size"), size);
}

// From here on, most accessors are a single typed call on the attribute named in the function.
// None of them tests the object, so the answer for a null box or a missing attribute is the one
// the attribute call gives. Some attributes, such as zovclass and id, have only a getter here.
t_symbol *jbox_get_zovclass(t_object *box) { return object_attr_getsym(box, sym("zovclass")); }
char jbox_get_hidden(t_object *box) { return object_attr_getchar(box, sym("hidden")); }
t_zov_err jbox_set_hidden(t_object *box, char c) { return object_attr_setchar(box, sym("hidden"), c); }
t_symbol *jbox_get_fontname(t_object *box) { return object_attr_getsym(box, sym("fontname")); }
t_zov_err jbox_set_fontname(t_object *box, t_symbol *name) { return object_attr_setsym(box, sym("fontname"), name); }
double jbox_get_fontsize(t_object *box) { return object_attr_getfloat(box, sym("fontsize")); }
t_zov_err jbox_set_fontsize(t_object *box, double size) { return object_attr_setfloat(box, sym("fontsize"), size); }
t_zov_err jbox_get_color(t_object *box, t_jrgba *color) { return object_attr_getcolor(box, sym("color"), color); }
t_zov_err jbox_set_color(t_object *box, t_jrgba *color) { return object_attr_setcolor(box, sym("color"), color); }

const char *jbox_get_hintstring(t_object *box)
{
    // A null object, one that is not a box and a box without a hint all end as the empty string,
    // so callers need no null test. Otherwise the pointer is the box's own storage and is valid
    // only until the next jbox_set_hintstring, which frees it.
    const char *text = isBoxObject(box) ? asBox(box)->b_hint : nullptr;
    return text ? text : "";
}

void jbox_set_hintstring(t_object *box, const char *text)
{
    // An object that is not a box is ignored without an error. Null text removes the hint.
    if (isBoxObject(box))
        storeText(&asBox(box)->b_hint, text);
}

char jbox_get_hinttrack(t_object *box) { return object_attr_getchar(box, sym("hinttrack")); }
t_zov_err jbox_set_hinttrack(t_object *box, char c) { return object_attr_setchar(box, sym("hinttrack"), c); }

const char *jbox_get_annotation(t_object *box)
{
    // Follows the same rules as the hint: never null, and the box's own text lasts only until the
    // annotation is set again.
    const char *text = isBoxObject(box) ? asBox(box)->b_annotation : nullptr;
    return text ? text : "";
}

// Copies the text, so the caller keeps its own buffer; null removes the annotation.
void jbox_set_annotation(t_object *box, const char *text)
{
    if (isBoxObject(box))
        storeText(&asBox(box)->b_annotation, text);
}

t_object *jbox_get_nextobject(t_object *box) { return object_attr_getobj(box, sym("nextobject")); }
t_object *jbox_get_prevobject(t_object *box) { return object_attr_getobj(box, sym("prevobject")); }
t_symbol *jbox_get_varname(t_object *box) { return object_attr_getsym(box, sym("varname")); }
t_zov_err jbox_set_varname(t_object *box, t_symbol *name) { return object_attr_setsym(box, sym("varname"), name); }
t_symbol *jbox_get_id(t_object *box) { return object_attr_getsym(box, sym("id")); }
char jbox_get_canhilite(t_object *box) { return object_attr_getchar(box, sym("canhilite")); }
char jbox_get_background(t_object *box) { return object_attr_getchar(box, sym("background")); }
t_zov_err jbox_set_background(t_object *box, char c) { return object_attr_setchar(box, sym("background"), c); }
char jbox_get_ignoreclick(t_object *box) { return object_attr_getchar(box, sym("ignoreclick")); }
t_zov_err jbox_set_ignoreclick(t_object *box, char c) { return object_attr_setchar(box, sym("ignoreclick"), c); }
char jbox_get_drawfirstin(t_object *box) { return object_attr_getchar(box, sym("drawfirstin")); }
char jbox_get_outline(t_object *box) { return object_attr_getchar(box, sym("outline")); }
t_zov_err jbox_set_outline(t_object *box, char c) { return object_attr_setchar(box, sym("outline"), c); }
char jbox_get_growy(t_object *box) { return object_attr_getchar(box, sym("growy")); }
char jbox_get_growboth(t_object *box) { return object_attr_getchar(box, sym("growboth")); }
char jbox_get_nogrow(t_object *box) { return object_attr_getchar(box, sym("nogrow")); }
char jbox_get_drawinlast(t_object *box) { return object_attr_getchar(box, sym("drawinlast")); }
char jbox_get_mousedragdelta(t_object *box) { return object_attr_getchar(box, sym("mousedragdelta")); }
t_zov_err jbox_set_mousedragdelta(t_object *box, char c) { return object_attr_setchar(box, sym("mousedragdelta"), c); }
t_object *jbox_get_textfield(t_object *box) { return object_attr_getobj(box, sym("textfield")); }
char jbox_get_presentation(t_object *box) { return object_attr_getchar(box, sym("presentation")); }

// Asks the box itself, by sending "understands" with the message's symbol as the one argument. The
// answer is reduced to 0 or 1, so a reply of 5 is returned as 1.
long jbox_get_understanding(t_object *box, t_symbol *msg)
{
    if (!box || !msg)
        return 0;
    t_atom arg = zov::symbolAtom(msg);
    t_atom result{};
    // Preset to zero, so that a box which leaves the result alone counts as not understanding the
    // message.
    atom_setlong(&result, 0);
    object_method_typed(box, sym("understands"), 1, &arg, &result);
    return atom_getlong(&result) ? 1 : 0;
}

t_object *jbox_get_autocompletion(t_object *box)
{
    if (!g_zov_autocompletion || !box)
        return nullptr;
    // Looked up first because a box need not have this method; without it there is nothing to
    // complete with and the answer is null.
    method m = zgetfn(box, sym("autocompletion"));
    if (!m)
        return nullptr;
    // The method hands back its object through this pointer and its return value is not used. One
    // that writes nothing leaves null.
    t_object *result = nullptr;
    m(box, &result);
    return result;
}

// Stores the symbol pointer itself, unlike the hint and annotation, whose text is copied; null is
// stored as given. Objects that are not boxes are ignored.
void jbox_set_prototypename(t_object *box, t_symbol *name)
{
    if (isBoxObject(box))
        asBox(box)->b_prototypename = name;
}

// Reads the same attribute by which viewRect chooses a rectangle, but without its test for a null
// view.
char patcherview_get_presentation(t_object *view) { return object_attr_getchar(view, sym("presentation")); }

// Both end points come through getTwo, so x and y are either both written or, on an error, both
// left alone. Passing null for one of them is an error too, not a way to skip it.
t_zov_err jpatchline_get_startpoint(t_object *line, double *x, double *y) { return getTwo(line, sym("startpoint"), x, y); }
t_zov_err jpatchline_get_endpoint(t_object *line, double *x, double *y) { return getTwo(line, sym("endpoint"), x, y); }
// The cast brings the attribute's integer to the long of this interface, as it does for the outlet
// and inlet numbers below.
long jpatchline_get_nummidpoints(t_object *line) { return static_cast<long>(object_attr_getlong(line, sym("nummidpoints"))); }
char jpatchline_get_pending(t_object *line) { return object_attr_getchar(line, sym("pending")); }
char jpatchline_get_hidden(t_object *line) { return object_attr_getchar(line, sym("hidden")); }
t_zov_err jpatchline_set_hidden(t_object *line, char c) { return object_attr_setchar(line, sym("hidden"), c); }
t_zov_err jpatchline_get_color(t_object *line, t_jrgba *color)
{
    return object_attr_getcolor(line, sym("patchlinecolor"), color);
}
t_zov_err jpatchline_set_color(t_object *line, t_jrgba *color)
{
    return object_attr_setcolor(line, sym("patchlinecolor"), color);
}
// The first box goes with outletnum and the second with inletnum, so a cord is described from an
// outlet of box1 to an inlet of box2.
t_object *jpatchline_get_box1(t_object *line) { return object_attr_getobj(line, sym("box1")); }
long jpatchline_get_outletnum(t_object *line) { return static_cast<long>(object_attr_getlong(line, sym("outletnum"))); }
t_object *jpatchline_get_box2(t_object *line) { return object_attr_getobj(line, sym("box2")); }
long jpatchline_get_inletnum(t_object *line) { return static_cast<long>(object_attr_getlong(line, sym("inletnum"))); }
double jpatchline_get_straightthresh(t_object *line) { return object_attr_getfloat(line, sym("straightthresh")); }
// The threshold is passed on as given; a limit on its range could only come from the attribute.
t_zov_err jpatchline_set_straightthresh(t_object *line, double value)
{
    return object_attr_setfloat(line, sym("straightthresh"), value);
}
char jpatchline_get_straightstart(t_object *line) { return object_attr_getchar(line, sym("straightstart")); }
// The char goes on unchanged and is not reduced to 0 or 1 here.
t_zov_err jpatchline_set_straightstart(t_object *line, char c) { return object_attr_setchar(line, sym("straightstart"), c); }
char jpatchline_get_straightend(t_object *line) { return object_attr_getchar(line, sym("straightend")); }
t_zov_err jpatchline_set_straightend(t_object *line, char c) { return object_attr_setchar(line, sym("straightend"), c); }
t_object *jpatchline_get_nextline(t_object *line) { return object_attr_getobj(line, sym("nextline")); }
t_object *jpatchline_get_wiretap(t_object *line) { return object_attr_getobj(line, sym("wiretap")); }

} // extern "C"
