#include "objects/exprtest.h"

#include <cstdio>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zovtest {

namespace {

/* The layout the table suite's stand-in uses too, so either may register "tabledata". */
struct t_fakeTable {
    // Must stay first: the same address is used as a t_object when bound and as a t_fakeTable in
    // the methods.
    t_object ob;
    // Borrowed from a vector in storage_, never freed through the object.
    t_atom_long *data;
    long size;
};

// Hands out the address of the field, not the data, so a caller dereferences twice to reach an
// element.
void tableHandle(t_fakeTable *x, t_atom_long ***handle) { *handle = &x->data; }
void tableSize(t_fakeTable *x, long *size) { *size = x->size; }

t_class *tableClass()
{
    static t_class *const c = [] {
        if (t_class *found = class_findbyname(gensym("nobox"), gensym("tabledata")))
            return found;
        t_class *k = class_new("tabledata", nullptr, nullptr, sizeof(t_fakeTable), nullptr, 0);
        class_addmethod(k, zov::asMethod(&tableHandle), "gettabhandle", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&tableSize), "getsize", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void formatterChecksum(t_object *, t_atom_long a, t_atom_long b, t_atom_long c, unsigned char *out)
{
    *out = static_cast<unsigned char>(a + b + c);
}

t_class *formatterClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("exprtest_formatter", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, zov::asMethod(&formatterChecksum), "checksum", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

void ExprTest::TearDown()
{
    // Symbols outlive the test, so they are cleared before the objects go; otherwise a name would
    // point at freed memory.
    for (t_symbol *s : bound_)
        s->s_thing = nullptr;
    for (t_object *x : objects_)
        freeobject(x);
    ObjectsTest::TearDown();
}

t_expr *ExprTest::blank()
{
    auto *x = static_cast<t_expr *>(object_alloc(expr_getclass()));
    // The fields are filled by hand because the object is only allocated here, without a text to
    // compile.
    x->exp_outlet = nullptr;
    x->exp_stack = nullptr;
    for (exnode &slot : x->exp_var)
        slot = exnode{};
    x->exp_res = exnode{};
    objects_.push_back(&x->exp_ob);
    return x;
}

exnode ExprTest::eval(const char *text)
{
    t_expr *x = blank();
    exnode r{};
    // A failure gives kind 0, which valueText prints as "kind0", so it cannot match an expected
    // value.
    if (ex_new(x, text) != 0 || !ex_eval(x, x->exp_stack, &r))
        return exnode{};
    return r;
}

std::string ExprTest::valueText(const exnode &v)
{
    char text[64];
    switch (v.ex_type) {
    case ET_INT: return "i" + std::to_string(v.ex_cont.v_int);
    case ET_FLT: std::snprintf(text, sizeof text, "f%g", v.ex_cont.v_flt); return text;
    case ET_SYM: return std::string("s") + (v.ex_cont.v_sym ? v.ex_cont.v_sym->s_name : "(null)");
    default: return "kind" + std::to_string(v.ex_type);
    }
}

std::vector<t_atom_long> &ExprTest::table(const char *name, std::vector<t_atom_long> values)
{
    // A list keeps its elements in place as it grows, so earlier references stay good. Resizing
    // the returned vector would leave data and size stale.
    std::vector<t_atom_long> &data = storage_.emplace_back(std::move(values));
    auto *t = static_cast<t_fakeTable *>(object_alloc(tableClass()));
    t->data = data.data();
    t->size = static_cast<long>(data.size());
    objects_.push_back(&t->ob);
    gensym(name)->s_thing = &t->ob;
    bound_.push_back(gensym(name));
    return data;
}

void ExprTest::bindFormatter()
{
    auto *f = static_cast<t_object *>(object_alloc(formatterClass()));
    objects_.push_back(f);
    gensym("__sxformat__")->s_thing = f;
    bound_.push_back(gensym("__sxformat__"));
}

} // namespace zovtest
