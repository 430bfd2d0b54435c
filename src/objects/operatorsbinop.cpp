/* The machinery every operator class shares: making and registering a class of either kind,
   the creation that picks the kind from the first argument, and the operator's own text for
   its descriptions.

   binop_opname reads the box text from the box record (t_jbox::b_binbuf, the field external
   code reads) of the object's "#B" entry, only when "#B" holds an object of a box class, and
   copies at most ASSIST_STRING_MAX bytes with the NUL. */
#include "objects/operatorsbinop.h"

#include <cstring>

#include "box/jbox.h"
#include "kernel/atombuf.h"
#include "kernel/classicseams.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/objectkit.h"
#include "objects/operators.h"

namespace {

using namespace zov::objects;
using namespace zov::objects::operators;
using zov::asMethod;

t_class *newOperatorClass(const char *name, method newfn, long size, const Handlers &h)
{
    t_class *c = class_new(name, newfn, nullptr, size, nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, h.intfn, "int", ATOM_LONG, 0);
    class_addmethod(c, h.floatfn, "float", ATOM_FLOAT, 0);
    class_addmethod(c, h.bangfn, "bang", 0);
    class_addmethod(c, asMethod(&binop_assist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&binop_opname), "opname", ATOM_NOTCALLABLE, 0);
    return c;
}

/* The long name is the class's file name, under which the object-name table knows it. A float
   twin finds its name taken by the integer class and stays out of "box" without a word. */
void registerOperatorClass(t_class *c, const char *longname)
{
    c->c_filename = gensym(longname);
    class_register(gensym("box"), c);
    zov::classicSeams().makeAliases(c);
}

/* The box record the object was made in, when it has one: "#B" may hold anything, and only
   a box class's object begins with the box record. */
t_jbox *boxOf(t_object *x)
{
    t_object *box = nullptr;
    if (!x || object_obex_lookup(x, gensym("#B"), &box) != ZOV_ERR_NONE || !box)
        return nullptr;
    t_class *c = object_class(box);
    return c && class_is_ui(c) ? reinterpret_cast<t_jbox *>(box) : nullptr;
}

} // namespace

extern "C" {

void mkfix(t_class **c, const char *name, const char *longname, method newfn, method intfn, method bangfn,
           method floatfn)
{
    t_class *k = newOperatorClass(name, newfn, sizeof(IntBinop), {intfn, bangfn, floatfn});
    class_addmethod(k, asMethod(&integerSet), "set", ATOM_LONG, 0);
    class_addmethod(k, asMethod(&integerRight), "in1", ATOM_LONG, 0);
    registerOperatorClass(k, longname);
    *c = k;
}

void mkflt(t_class **c, const char *name, const char *longname, method newfn, method intfn, method bangfn,
           method floatfn, method rightfn)
{
    t_class *k = newOperatorClass(name, newfn, sizeof(FloatBinop), {intfn, bangfn, floatfn});
    class_addmethod(k, asMethod(&floatSet), "set", ATOM_FLOAT, 0);
    class_addmethod(k, rightfn ? rightfn : asMethod(&floatRight), "ft1", ATOM_FLOAT, 0);
    registerOperatorClass(k, longname);
    *c = k;
}

void *binop_new(t_symbol *, long argc, t_atom *argv, t_class *intclass, t_class *floatclass, long floatoutlet)
{
    const bool floatFirst = argc > 0 && argv && argv[0].a_type == ATOM_FLOAT;
    if (floatFirst) {
        if (!floatclass) {
            object_error(zov::symbol_bound_object(gensym("#B")), "int only");
            return nullptr;
        }
        auto *x = static_cast<FloatBinop *>(object_alloc(floatclass));
        if (!x)
            return nullptr;
        x->left = 0.0;
        x->right = argv[0].a_w.w_float;
        floatin(x, 1);
        outlet_new(x, floatoutlet ? "float" : "int");
        return x;
    }
    if (!intclass)
        return nullptr;
    auto *x = static_cast<IntBinop *>(object_alloc(intclass));
    if (!x)
        return nullptr;
    x->left = 0;
    x->right = argc > 0 && argv && argv[0].a_type == ATOM_LONG ? argv[0].a_w.w_long : 0;
    intin(x, 1);
    outlet_new(x, "int");
    return x;
}

long binop_opname(t_object *x, char *text)
{
    t_jbox *box = boxOf(x);
    if (!text || !box || !box->b_binbuf || box->b_binbuf->a_argc < 1)
        return -1;
    char **chars = sysmem_newhandle(0);
    long size = 0;
    if (!chars)
        return -1;
    long result = -1;
    if (atombuf_totext(box->b_binbuf, chars, &size) == 0 && size > 0) {
        const char *begin = *chars;
        const void *space = std::memchr(begin, ' ', static_cast<size_t>(size));
        long word = space ? static_cast<const char *>(space) - begin : size;
        if (word > ASSIST_STRING_MAX - 1)
            word = ASSIST_STRING_MAX - 1;
        std::memcpy(text, begin, static_cast<size_t>(word));
        text[word] = '\0';
        result = 0;
    }
    sysmem_freehandle(chars);
    return result;
}

void binop_assist(t_object *x, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET) {
        assistText(s, a == 0 ? "Set Left Operand, Trigger the Calculation" : "Set Right Operand");
        return;
    }
    char name[ASSIST_STRING_MAX];
    if (binop_opname(x, name) == 0)
        assistText(s, "Result = Left %s Right", name);
    else
        assistText(s, "Result");
}

} // extern "C"
