/* eventreporter: answers every message with "event" and six atoms describing the calling
   thread's event context: its class, its variant, its third value, the class of its object,
   the file of that object's top patcher and the name of that patcher's project.

   The context's object is only a pointer remembered by whoever began the context; it is read
   only after the registry of live objects says it is one. */
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/patcherobjects.h"

namespace {

using zov::objects::liveObject;

struct t_eventreporter {
    t_object ob;
    t_outlet *out;
};

t_class *g_eventreporterClass = nullptr;

struct Row {
    t_atom_long value;
    const char *name;
};

constexpr Row kClasses[] = {
    {0, "class_unknown"}, {1, "class_startup"}, {2, "class_ui"},    {3, "class_queue"},   {4, "class_scheduler"},
    {5, "class_sysqueue"}, {6, "class_audio"},  {7, "class_midi"},  {8, "class_loading"},
};

constexpr Row kVariants[] = {
    {0, "variant_none"},          {256, "variant_command"},       {512, "variant_mouse"},
    {768, "variant_keyboard"},    {769, "variant_entertext"},     {770, "variant_paint"},
    {771, "variant_window"},      {1024, "variant_construction"}, {1025, "variant_loadbang"},
    {1026, "variant_zovtilde"},   {1027, "variant_azvd"},
};

template <size_t N>
t_symbol *lookup(const Row (&rows)[N], t_atom_long value, const char *other)
{
    for (const Row &r : rows)
        if (r.value == value)
            return gensym(r.name);
    return gensym(other);
}

/* A name attribute, or the stand-in when it is the empty symbol. */
t_symbol *nameOr(t_object *o, const char *attribute, const char *untitled)
{
    t_symbol *s = object_attr_getsym(o, gensym(attribute));
    if (!s)
        return nullptr;
    return s == gensym("") ? gensym(untitled) : s;
}

void *eventreporter_new(t_symbol *, long, t_atom *)
{
    auto *x = g_eventreporterClass ? static_cast<t_eventreporter *>(object_alloc(g_eventreporterClass)) : nullptr;
    if (x)
        x->out = outlet_new(x, nullptr);
    return x;
}

/* Bangs and numbers out of an outlet reach only a method of their own name, so these hand
   them to the one answer every message gets. */
void eventreporterBang(t_object *x) { eventreporter_anything(x, gensym("bang"), 0, nullptr); }
void eventreporterInt(t_object *x, t_atom_long n)
{
    t_atom a = zov::longAtom(n);
    eventreporter_anything(x, gensym("int"), 1, &a);
}
void eventreporterFloat(t_object *x, double f)
{
    t_atom a = zov::floatAtom(f);
    eventreporter_anything(x, gensym("float"), 1, &a);
}

} // namespace

extern "C" {

void eventreporter_anything(t_object *ob, t_symbol *, long, t_atom *)
{
    auto *x = reinterpret_cast<t_eventreporter *>(ob);
    t_symbol *none = gensym("<none>");
    t_symbol *cls = none, *variant = none, *objectClass = none, *file = none, *project = none;
    t_atom_long detail = 0;
    t_eventcontext *ec = eventcontext_get();
    if (!ec) {
        object_post(ob, "no event context");
    } else {
        cls = lookup(kClasses, ec->ec_class, "class_other");
        variant = lookup(kVariants, ec->ec_variant, "variant_other");
        detail = ec->ec_detail;
        if (t_object *o = ec->ec_object; liveObject(o)) {
            objectClass = object_classname(o) ? object_classname(o) : none;
            if (t_object *top = object_top_patcher(o)) {
                if (t_symbol *f = nameOr(top, "filename", "patcher_untitled"))
                    file = f;
                if (t_object *p = object_attr_getobj(top, gensym("project")); liveObject(p))
                    if (t_symbol *n = nameOr(p, "name", "project_untitled"))
                        project = n;
            } else if (object_classname(o) == gensym("project")) {
                if (t_symbol *n = nameOr(o, "name", "project_untitled"))
                    project = n;
            }
        }
    }
    t_atom out[6] = {zov::symbolAtom(cls),         zov::symbolAtom(variant), zov::longAtom(detail),
                     zov::symbolAtom(objectClass), zov::symbolAtom(file),    zov::symbolAtom(project)};
    outlet_anything(x->out, gensym("event"), 6, out);
}

void eventreporter_init(void)
{
    if (g_eventreporterClass)
        return;
    using zov::asMethod;
    t_class *c = class_new("eventreporter", asMethod(&eventreporter_new), nullptr, sizeof(t_eventreporter), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&eventreporter_anything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&eventreporter_anything), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&eventreporterBang), "bang", 0);
    class_addmethod(c, asMethod(&eventreporterInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&eventreporterFloat), "float", ATOM_FLOAT, 0);
    g_eventreporterClass = zov::objects::registerBoxClass(c);
}

} // extern "C"
