/*
 * Builds two small classes whose message handlers mostly print what reached them, so that the
 * typed dispatch can be followed on the console. obex_tester_init makes the tester class with its
 * methods and attributes, then derives the subclass from it; the two class pointers it keeps are
 * what the constructors allocate from, so it has to run before either constructor. The subclass
 * constructor goes through the tester's, and its "int" handler calls both the inherited handler
 * and a method of its own.
 */
#include "object/obextester.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstddef>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/subclassing.h"

using zov::asMethod;

namespace {

enum { TASK_ITERATIONS = 100000000 };

t_class *g_tester = nullptr;
t_class *g_subclass = nullptr;

/* Each message is told on the console and, ended by a newline, on the debug output. */
__attribute__((format(printf, 1, 2))) void tell(const char *fmt, ...)
{
    // Longer messages are cut at 2,047 characters.
    char line[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // The finished line is passed as an argument and not as the format, so a percent sign in a
    // symbol's text is printed as it stands.
    post("%s", line);
    cpost("%s\n", line);
}

void testerCant(t_obex_tester *) { tell("obex tester CANT"); }

void testerGimme(t_obex_tester *, t_symbol *, long argc, t_atom *) { tell("obex tester gimme: ac %d", static_cast<int>(argc)); }

t_zov_err testerGimmeback(t_obex_tester *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    // Answers the square of the first argument through rv: 5 gives 25. Without arguments the
    // posted value is 0 and the answer is -1, which no square of a real number can be.
    const t_atom_long first = argc > 0 && argv ? atom_getlong(argv) : 0;
    tell("obex tester gimmeback av = %d", static_cast<int>(first));
    atom_setlong(rv, argc > 0 && argv ? first * first : -1);
    return ZOV_ERR_NONE;
}

void testerBang(t_obex_tester *) { tell("obex tester bang"); }

void testerInt(t_obex_tester *, t_atom_long n) { tell("obex tester int %lld", static_cast<long long>(n)); }

void testerFloat(t_obex_tester *, double f) { tell("obex tester float %f", f); }

void testerSymbol(t_obex_tester *, t_symbol *s) { tell("obex tester symbol %s", s ? s->s_name : ""); }

void testerAnything(t_obex_tester *, t_symbol *s, long, t_atom *) { tell("obex tester anything: %s", s ? s->s_name : ""); }

void testerTask(t_obex_tester *, t_symbol *, long, t_atom *)
{
    tell("obex tester starting backgroundtask");
    const auto start = std::chrono::steady_clock::now();
    double x = 0.74;
    // Each turn feeds on the result of the one before. As the squares of sine and cosine add up to
    // 1, x is about 1 after the first turn and stays there, so the post shows result=1.000000 and
    // only the time varies. The loop runs on the calling thread and holds it until the end.
    for (long i = 0; i < TASK_ITERATIONS; ++i)
        x = std::sqrt(std::sin(x) * std::sin(x) + std::cos(x) * std::cos(x));
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    tell("obex tester finished backgroundtask result=%f time=%f", x, elapsed.count());
}

void testerComplete(t_obex_tester *x, t_symbol *, long, t_atom *)
{
    tell("obex tester backgroundtask COMPLETE");
    // Frees the receiver itself, so whoever sends "complete" must not use the object afterwards.
    object_free(x);
}

void testerNotify(t_obex_tester *, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // The sender must be an object with a class name, since the name is read without a check. Only
    // the low 32 bits of data are shown, while obj is printed as a full pointer.
    tell("obex tester NOTIFY: sender=%s, msg=%s, class=%s, obj=%p, data=%x", s ? s->s_name : "",
         msg ? msg->s_name : "", object_classname(sender)->s_name, sender,
         static_cast<unsigned>(reinterpret_cast<t_ptr_uint>(data)));
}

t_zov_err attrcharGet(t_obex_tester *x, void *, long *ac, t_atom **av)
{
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    // A caller that passes room for at least one atom has it filled in place; a count of 0 or a
    // null array makes the getter allocate the atom, which then belongs to the caller. If that
    // fails, the count is set to 0 so that nobody reads the null array.
    if (*ac < 1 || !*av) {
        *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!*av) {
            *ac = 0;
            return ZOV_ERR_OUT_OF_MEM;
        }
    }
    *ac = 1;
    // Read as unsigned, so a stored 200 comes back as 200 even where char is signed and holds it
    // as -56.
    atom_setlong(*av, static_cast<unsigned char>(x->attrchar));
    return ZOV_ERR_NONE;
}

t_zov_err attrcharSet(t_obex_tester *x, void *, long ac, t_atom *av)
{
    // An empty argument list leaves the value alone and still counts as success. Larger numbers
    // keep their low eight bits: 300 is stored as 44.
    if (ac > 0 && av)
        x->attrchar = static_cast<char>(atom_getlong(av));
    return ZOV_ERR_NONE;
}

void markMethod(t_class *c, const char *name, const char *mark)
{
    t_atom one{};
    atom_setlong(&one, 1);
    // The mark is an attribute on the method's own object, not on the class. Where the class has
    // no such method object, nothing is marked.
    if (t_object *mo = class_getmethod_object(c, gensym(name)))
        object_addattr(mo, attribute_new_atoms(mark, gensym("long"), 0, 1, &one));
}

void stick(t_class *c, const char *key, const char *value)
{
    class_sticky(c, gensym("sticky_attr"), gensym(key), attribute_new_parse(key, gensym("symbol"), 0, value));
}

void addOffsetAttribute(t_class *c, const char *name, const char *type, long offset)
{
    // With null accessors the value is reached through its offset, so the type name has to agree
    // with the C field: "float32" for a float, "long" for a t_atom_long, "symbol" for a symbol
    // pointer.
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

void addTesterAttributes(t_class *c)
{
    // Sticky entries are meant for the attributes added until the next clear: attrchar falls under
    // "group1", the next three under "group2", and the two arrays, added after the second clear,
    // under neither.
    stick(c, "category", "group1");
    stick(c, "anotherthing", "so damn sticky");
    class_addattr(c, attr_offset_new("attrchar", gensym("char"), 0, asMethod(&attrcharGet), asMethod(&attrcharSet),
                                     offsetof(t_obex_tester, attrchar)));
    class_attr_addattr_parse(c, "attrchar", "default", gensym("char"), 0, "0");
    class_attr_addattr_parse(c, "attrchar", "save", gensym("long"), 0, "1");
    class_sticky_clear(c, gensym("sticky_attr"), nullptr);

    stick(c, "category", "group2");
    addOffsetAttribute(c, "attrint", "long", offsetof(t_obex_tester, attrint));
    class_attr_addattr_parse(c, "attrint", "save", gensym("long"), 0, "1");
    addOffsetAttribute(c, "attrfloat", "float32", offsetof(t_obex_tester, attrfloat));
    class_attr_addattr_parse(c, "attrfloat", "default", gensym("float32"), 0, "0.");
    addOffsetAttribute(c, "attrsym", "symbol", offsetof(t_obex_tester, attrsym));
    class_sticky_clear(c, gensym("sticky_attr"), nullptr);

    // An array attribute needs two offsets, one for the count in use and one for the storage;
    // OBEX_TESTER_ARRAY_SIZE is the size of the field itself.
    class_addattr(c, attr_offset_array_new("attrintarray", gensym("long"), OBEX_TESTER_ARRAY_SIZE, 0, nullptr, nullptr,
                                           offsetof(t_obex_tester, attrintarraycount),
                                           offsetof(t_obex_tester, attrintarray)));
    class_addattr(c, attr_offset_array_new("attratomarray", gensym("atom"), OBEX_TESTER_ARRAY_SIZE, 0, nullptr,
                                           nullptr, offsetof(t_obex_tester, attratomarraycount),
                                           offsetof(t_obex_tester, attratomarray)));
    // The text holds four atoms, exactly as many as attratomarray has room for.
    class_attr_addattr_parse(c, "attratomarray", "default", gensym("atom"), 0, "wacky 2 39. stuff");
    double values[] = {1., 2., 3., 4.};
    // The format letters use up the arguments in order: c takes 0, D takes the count 4 with the
    // values array, s takes the symbol and p takes the text to be parsed.
    class_attr_addattr_format(c, "attratomarray", "squigglestuff", gensym("atom"), 0, "cDsp", 0, 4, values,
                              gensym("five"), "6 seven 8.");
}

t_class *makeTesterClass()
{
    t_class *c = class_new("obex_tester", asMethod(&obex_tester_new), nullptr, sizeof(t_obex_tester), nullptr,
                           ATOM_VARLIST, 0);
    if (!c)
        return nullptr;
    class_obexoffset_set(c, offsetof(t_obex_tester, obex));
    c->c_flags |= 0x2 | CLASS_FLAG_NEWDICTIONARY;
    // The type codes must fit each handler's C signature: ATOM_VARLIST_RESULT goes with the extra
    // rv parameter of testerGimmeback, and the notify handler, which takes raw pointers, is
    // ATOM_NOTCALLABLE.
    class_addmethod(c, asMethod(&testerCant), "cant", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&testerGimme), "gimme", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&testerGimmeback), "gimmeback", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&testerBang), "bang", 0);
    class_addmethod(c, asMethod(&testerInt), "int", ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&testerFloat), "float", ATOM_FLOAT_OPT, 0);
    class_addmethod(c, asMethod(&testerSymbol), "symbol", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&testerAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&testerAnything), "myhiddenmess", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&testerTask), "task", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&testerComplete), "complete", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&testerNotify), "notify", ATOM_NOTCALLABLE, 0);
    addTesterAttributes(c);
    class_register(gensym("nobox"), c);
    markMethod(c, "cant", "documentable");
    markMethod(c, "myhiddenmess", "undocumented");
    markMethod(c, "myhiddenmess", "obsolete");
    return c;
}

void subclassInt(t_obex_tester_subclass *x, t_atom_long n)
{
    tell("SUBCLASS int %lld", static_cast<long long>(n));
    post("SUBCLASS calling super int");
    // The number travels as a pointer-sized value, because the call takes its arguments untyped.
    object_super_method(&x->base.ob, gensym("int"), reinterpret_cast<void *>(static_cast<t_ptr_int>(n)));
    post("SUBCLASS calling fakebang");
    object_this_method(&x->base.ob, gensym("fakebang"));
}

t_class *makeSubclass(t_class *tester)
{
    t_class *c = class_new("obex_tester_subclass", asMethod(&obex_tester_subclass_new), nullptr,
                           sizeof(t_obex_tester_subclass), nullptr, ATOM_VARLIST, 0);
    if (!c || class_subclass(tester, c) != ZOV_ERR_NONE)
        return nullptr;
    // testerBang can serve here although it expects a t_obex_tester, because base is the first
    // member of the subclass struct.
    class_addmethod(c, asMethod(&testerBang), "fakebang", 0);
    class_addmethod(c, asMethod(&subclassInt), "int", ATOM_LONG_OPT, 0);
    addOffsetAttribute(c, "anotherattrint", "long", offsetof(t_obex_tester_subclass, anotherattrint));
    class_register(gensym("nobox"), c);
    return c;
}

bool holdsDictionary(long argc, t_atom *argv)
{
    // The type is tested before the object pointer is read, as any other atom keeps something else
    // in that union.
    return argc > 0 && argv && argv[0].a_type == ATOM_OBJECT &&
           object_classname_compare(argv[0].a_w.w_obj, gensym("dictionary"));
}

} // namespace

extern "C" {

void obex_tester_init(void)
{
    // Repeated calls do nothing once the tester class exists; if making it failed, a later call
    // tries again.
    if (g_tester)
        return;
    g_tester = makeTesterClass();
    if (g_tester)
        g_subclass = makeSubclass(g_tester);
}

void *obex_tester_new(t_symbol *, long argc, t_atom *argv)
{
    if (!holdsDictionary(argc, argv))
        return nullptr;
    auto *x = static_cast<t_obex_tester *>(object_alloc(g_tester));
    if (x)
        zov::objectSeams().applyDictionaryAttributes(&x->ob, reinterpret_cast<dictionary *>(argv[0].a_w.w_obj));
    return x;
}

void *obex_tester_subclass_new(t_symbol *s, long argc, t_atom *argv)
{
    auto *x = static_cast<t_obex_tester_subclass *>(
        class_super_construct(g_subclass, s, reinterpret_cast<void *>(static_cast<t_ptr_int>(argc)), argv));
    // The tester's constructor refuses arguments without a dictionary, so null is an ordinary
    // outcome here.
    if (x)
        x->own = 93;
    return x;
}

} // extern "C"
