/* Parameter-capable classes: the attribute that switches parameter mode, and the value
   messages a class registers through class_parameter_addmethod. Such a message is answered by
   a replacement method that runs the class's own ("real") method between an optional pre- and
   post-method, the two only while parameter mode is on, so that a value arriving at the owner
   also reaches its parameter. */
#include <cstdarg>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/methodobject.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "parameters/objectparameter.h"
#include "parameters/paraminternal.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

// The handlers compare message symbols by pointer, so these names have to come from gensym.
// mnames() fills the members by position, so a new member needs its initialiser at the same place
// in that list.
struct MethodNames {
    t_symbol *methods, *real, *pre, *post, *bang, *int_, *float_, *list, *anything, *valueof, *enable;
};

const MethodNames &mnames()
{
    static const MethodNames n{gensym("methods"), gensym("real_method"), gensym("pre_method"), gensym("post_method"),
                               gensym("bang"),    gensym("int"),         gensym("float"),      gensym("list"),
                               gensym("anything"), gensym("valueof"),    gensym("parameter_enable")};
    return n;
}

// Asks the attribute instead of a parameter object, so an owner that has no parameter object yet
// simply reads as 0 through object_parameter_enable_get.
char enabledOf(t_object *x)
{
    return static_cast<char>(object_attr_getchar(x, mnames().enable));
}

/* The real, pre- and post-method of each class's registered value messages. Registration runs
   while classes are defined; dispatch reads it from any thread. */
struct Functions {
    // A message registered with PARAM_METHOD_PLAIN has an entry whose three members are null,
    // because its own method already sits in the class's method table.
    method real = nullptr, pre = nullptr, post = nullptr;
};
std::mutex g_lock;
std::map<std::pair<t_class *, t_symbol *>, Functions> g_functions;

// Looks for the exact message first, then for the class's "anything" entry: with "int" and
// "anything" registered, a message "foo" gets the methods of "anything". The entry is copied out
// while the lock is held, so callers run the methods after it is released.
bool functionsOf(t_class *c, t_symbol *message, Functions *out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_functions.find({c, message});
    if (it == g_functions.end())
        it = g_functions.find({c, mnames().anything});
    if (it == g_functions.end())
        return false;
    *out = it->second;
    return true;
}

} // namespace

namespace zov::parameters {

/* The class attribute that switches parameter mode; its category reaches it alone. */
void classParameterInit(t_class *c)
{
    if (!c)
        return;
    t_symbol *stickyAttr = gensym("sticky_attr");
    t_symbol *category = gensym("category");
    t_atom cat;
    atom_setsym(&cat, gensym_tr("Parameter"));
    t_object *catAttr = attribute_new_atoms("category", gensym("symbol"), 0, 1, &cat);
    const bool sticky = catAttr && class_sticky(c, stickyAttr, category, catAttr) == ZOV_ERR_NONE;
    // The category attribute is freed here just when class_sticky did not accept it; after a
    // success it must be left alone.
    if (catAttr && !sticky)
        object_free(catAttr);
    class_addattr(c, attribute_new("parameter_enable", gensym("char"), 0, asMethod(&object_parameter_enable_get),
                                   asMethod(&object_parameter_enable_set)));
    // Clearing comes after class_addattr, as the category has to be in force at the moment the
    // attribute is added. Attributes the class adds later stay outside it.
    if (sticky)
        class_sticky_clear(c, stickyAttr, category);
    t_atom a;
    atom_setsym(&a, gensym("onoff"));
    class_attr_addattr_atoms(c, "parameter_enable", "style", gensym("symbol"), 0, 1, &a);
    atom_setsym(&a, gensym_tr("Parameter Mode Enable"));
    class_attr_addattr_atoms(c, "parameter_enable", "label", gensym("symbol"), 0, 1, &a);
    atom_setsym(&a, gensym("1"));
    class_attr_addattr_atoms(c, "parameter_enable", "order", gensym("symbol"), 0, 1, &a);
    atom_setlong(&a, 1);
    class_attr_addattr_atoms(c, "parameter_enable", "save", gensym("long"), 0, 1, &a);
}

} // namespace zov::parameters

extern "C" {

// Picks by argument shape: bang, int and float have handlers with typed arguments, while "list"
// and other names share the one that takes a symbol and atoms.
method class_parameter_get_override_method_for_name(t_symbol *name)
{
    const MethodNames &n = mnames();
    if (name == n.bang)
        return asMethod(&parameter_default_bang);
    if (name == n.int_)
        return asMethod(&parameter_default_int);
    if (name == n.float_)
        return asMethod(&parameter_default_float);
    return asMethod(&parameter_default_anything);
}

// The variable arguments depend on the flags. PLAIN takes none before the type codes; REPLACEMENT
// takes the method to install; otherwise a pre-method and then a post-method follow, each present
// only if its flag is set. PLAIN wins over REPLACEMENT, and both ignore the PRE and POST flags. A
// null class gives -2, success 0.
long class_parameter_addmethod(t_class *c, method m, const char *name, long flags, ...)
{
    if (!c)
        return -2;
    t_symbol *s = gensym(name ? name : "");
    va_list args;
    va_start(args, flags);
    method table = m;
    method real = nullptr, pre = nullptr, post = nullptr;
    if (flags & PARAM_METHOD_PLAIN) {
        table = m;
    } else if (flags & PARAM_METHOD_REPLACEMENT) {
        table = va_arg(args, method);
        real = m;
    } else {
        real = m;
        table = class_parameter_get_override_method_for_name(s);
        if (flags & PARAM_METHOD_PRE)
            pre = va_arg(args, method);
        if (flags & PARAM_METHOD_POST)
            post = va_arg(args, method);
    }
    int types[7] = {0, 0, 0, 0, 0, 0, 0};
    // Type codes end at the first zero or after seven. Unused places stay 0, so class_addmethod
    // receives a terminated list whatever the count.
    for (int i = 0; i < 7; ++i) {
        const int code = va_arg(args, int);
        if (!code)
            break;
        types[i] = code;
    }
    va_end(args);
    class_addmethod(c, table, s->s_name, types[0], types[1], types[2], types[3], types[4], types[5], types[6], 0);
    std::lock_guard<std::mutex> hold(g_lock);
    // A second registration of the same name for the same class replaces the whole triple, so an
    // earlier pre- or post-method does not survive it.
    g_functions[{c, s}] = Functions{real, pre, post};
    return 0;
}

// The out pointers are optional and are cleared before the lookup, so a null object or an
// unregistered message leaves nulls, not stale methods.
void parameter_get_methods(t_object *x, t_symbol *message, char enabled, method *real, method *pre, method *post)
{
    if (real)
        *real = nullptr;
    if (pre)
        *pre = nullptr;
    if (post)
        *post = nullptr;
    t_class *c = x ? object_class(x) : nullptr;
    Functions f;
    if (!c || !functionsOf(c, message, &f))
        return;
    if (real)
        *real = f.real;
    if (enabled) {
        if (pre)
            *pre = f.pre;
        if (post)
            *post = f.post;
    }
}

// A bang carries no value, so mode 0 is passed, pre and post are not requested, and `valueof` is
// not written.
void parameter_default_bang(t_object *x)
{
    method real = nullptr;
    parameter_get_methods(x, mnames().bang, 0, &real, nullptr, nullptr);
    if (real)
        asFunction<void (*)(t_object *)>(real)(x);
}

void parameter_default_int(t_object *x, t_atom_long n)
{
    // The mode is read once, so pre- and post-steps agree even if the real method switches
    // parameter mode during the call.
    const char enabled = enabledOf(x);
    method real = nullptr, pre = nullptr, post = nullptr;
    parameter_get_methods(x, mnames().int_, enabled, &real, &pre, &post);
    // The value returned here replaces the incoming one for the real method, the post-method and
    // `valueof` alike. If it turns 130 into 127, all three see 127.
    if (enabled && pre)
        n = asFunction<t_atom_long (*)(t_object *, t_atom_long)>(pre)(x, n);
    if (real)
        asFunction<void (*)(t_object *, t_atom_long)>(real)(x, n);
    if (!enabled)
        return;
    // A registered post-method takes the place of the default write to `valueof`; this function
    // then does not write it.
    if (post)
        asFunction<void (*)(t_object *, t_atom_long)>(post)(x, n);
    else
        object_attr_setlong(x, mnames().valueof, n);
}

void parameter_default_float(t_object *x, double f)
{
    const char enabled = enabledOf(x);
    method real = nullptr, pre = nullptr, post = nullptr;
    parameter_get_methods(x, mnames().float_, enabled, &real, &pre, &post);
    if (enabled && pre)
        f = asFunction<double (*)(t_object *, double)>(pre)(x, f);
    if (real)
        asFunction<void (*)(t_object *, double)>(real)(x, f);
    if (!enabled)
        return;
    if (post)
        asFunction<void (*)(t_object *, double)>(post)(x, f);
    else
        object_attr_setfloat(x, mnames().valueof, f);
}

void parameter_default_anything(t_object *x, t_symbol *message, long count, t_atom *atoms)
{
    using Anything = void (*)(t_object *, t_symbol *, long, t_atom *);
    const char enabled = enabledOf(x);
    method real = nullptr, pre = nullptr, post = nullptr;
    parameter_get_methods(x, message, enabled, &real, &pre, &post);
    // Unlike the int and float handlers, the result is not a return value. The pre-method can
    // change atoms in place, but the count stays as received.
    if (enabled && pre)
        asFunction<Anything>(pre)(x, message, count, atoms);
    if (real)
        asFunction<Anything>(real)(x, message, count, atoms);
    if (!enabled)
        return;
    if (post)
        asFunction<Anything>(post)(x, message, count, atoms);
    else
        parameter_default_anything_post(x, message, count, atoms);
}

// Stores a message as the value: "list 1 2" becomes the atoms 1 2, while "foo 1 2" becomes foo 1
// 2, with the selector kept as the first atom.
long parameter_default_anything_post(t_object *x, t_symbol *message, long count, t_atom *atoms)
{
    if (!x)
        return 0;
    // A negative count, or a count without atoms, is treated as no arguments, so the copy below
    // cannot read through a null pointer.
    if (count < 0 || (count > 0 && !atoms))
        count = 0;
    if (message == mnames().list) {
        object_attr_setvalueof(x, mnames().valueof, count, atoms);
        return 0;
    }
    std::vector<t_atom> all(static_cast<size_t>(count) + 1);
    atom_setsym(&all[0], message ? message : gensym(""));
    for (long i = 0; i < count; ++i)
        all[static_cast<size_t>(i) + 1] = atoms[i];
    object_attr_setvalueof(x, mnames().valueof, count + 1, all.data());
    return 0;
}

} // extern "C"
