/* Placeholder boxes: "jbogus", the plain object an object box holds when its text cannot be
   made, and "juibogus", the box that stands for a user-interface class that cannot be made.
   Both accept every message, do nothing with it, and grow inlets and outlets on demand so that
   saved cords can still attach. "juibogus" keeps its whole box dictionary as attributes, so
   it is saved back unchanged. Also the stand-in for the script painter ("jspainter"), which
   keeps its file name so that a box painted by a script saves it back.

   jbogus_makeinlet and jbogus_makeoutlet refuse an index below 0 or of 4,096 or more (null). A
   placeholder also keeps an entry that names a write-only box attribute ("size", "rect",
   "position"): the box only took the value in, and the class it stands for may mean its own. A
   placeholder writes the entries it kept in the order its dictionary held them (their "bogus"
   mark is their place there). */
#include <cstring>
#include <string>
#include <vector>

#include "box/boxinternal.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

using namespace zov::box;
using zov::asMethod;

namespace {

struct t_jbogus {
    t_object ob;
};

struct t_juibogus {
    t_jbox box;
    t_symbol *realclass;
};

struct t_jspainter {
    t_object ob;
    t_object *obex;
    t_symbol *filename;
};

t_class *g_jbogus = nullptr;
/* The place of the next entry a placeholder keeps, counted through one dictionary walk. */
thread_local long t_keptPlace = 0;
t_class *g_juibogus = nullptr;
t_class *g_jspainter = nullptr;

void *doNothing(void *) { return nullptr; }

/* Whether the object has an attribute that gives the entry's value back. A write-only one
   ("size", "rect", "position" of every box) only took the value in: the class the entry was
   saved for may mean something of its own by it, so the entry is kept as well. */
bool answersFor(t_object *o, t_symbol *key)
{
    auto *attr = reinterpret_cast<t_attr *>(object_attr_get(o, key));
    return attr && attr_canget(attr);
}

/* Every message is accepted and does nothing. */
void acceptEverything(t_class *c)
{
    class_addmethod(c, asMethod(&doNothing), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&doNothing), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&doNothing), "bang", 0);
    class_addmethod(c, asMethod(&doNothing), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&doNothing), "anything", ATOM_VARLIST, 0);
}

void helpName(const char *name, char *out)
{
    std::strncpy(out, name, 255);
    out[255] = '\0';
}

void jbogusHelpname(t_jbogus *x, char *out)
{
    if (!out)
        return;
    t_object *box = nullptr;
    t_object *field = nullptr;
    if (object_obex_lookup(x, names().poundB, &box) == ZOV_ERR_NONE && box)
        field = object_attr_getobj(box, names().textfield);
    const std::string text = fieldText(field);
    const size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) {
        helpName("jbogus", out);
        return;
    }
    const size_t end = text.find_first_of(" \t\n;,", start);
    helpName(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str(), out);
}

void juibogusPostname(t_juibogus *x, t_symbol **name)
{
    if (name)
        *name = x->realclass ? x->realclass : names().empty;
}

void juibogusHelpname(t_juibogus *x, char *out)
{
    if (out)
        helpName(x->realclass && x->realclass != names().empty ? x->realclass->s_name : "juibogus", out);
}

void *jspainterNew(t_jbox *box, t_symbol *file)
{
    auto *x = static_cast<t_jspainter *>(object_alloc(g_jspainter));
    if (!x)
        return nullptr;
    x->filename = file ? file : names().empty;
    if (box)
        object_obex_store(box, names().jspainter, &x->ob);
    return x;
}

void jspainterResetbox(t_jspainter *) {}

void registerPainterStandIn()
{
    g_jspainter = class_new("jspainter", asMethod(&jspainterNew), nullptr, sizeof(t_jspainter), nullptr, ATOM_OBJECT,
                            ATOM_SYMBOL, 0);
    class_obexoffset_set(g_jspainter, static_cast<long>(offsetof(t_jspainter, obex)));
    class_addattr(g_jspainter, attr_offset_new("filename", gensym("symbol"), 0, nullptr, nullptr,
                                               static_cast<long>(offsetof(t_jspainter, filename))));
    class_addmethod(g_jspainter, asMethod(&jspainterResetbox), "resetbox", ATOM_NOTCALLABLE, 0);
    class_register(names().nobox, g_jspainter);
}

} // namespace

namespace zov::box {

void registerPlaceholders()
{
    g_jbogus = class_new("jbogus", asMethod(&jbogus_new), nullptr, sizeof(t_jbogus), nullptr, 0);
    g_jbogus->c_noinlet = 1;
    acceptEverything(g_jbogus);
    class_addmethod(g_jbogus, asMethod(&jbogusHelpname), "helpname", ATOM_NOTCALLABLE, 0);
    class_register(names().box, g_jbogus);

    g_juibogus = class_new("juibogus", asMethod(&juibogus_new), asMethod(&juibogus_free), sizeof(t_juibogus),
                           nullptr, ATOM_VARLIST, 0);
    g_juibogus->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    g_juibogus->c_noinlet = 1;
    jbox_initclass(g_juibogus, 0);
    acceptEverything(g_juibogus);
    for (const char *m : {"mousedown", "paint"})
        class_addmethod(g_juibogus, asMethod(&doNothing), m, ATOM_NOTCALLABLE, 0);
    class_addmethod(g_juibogus, asMethod(&juibogusPostname), "postname", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_juibogus, asMethod(&juibogusHelpname), "helpname", ATOM_NOTCALLABLE, 0);
    class_addattr(g_juibogus, attr_offset_new("realclass", gensym("symbol"), 0, nullptr, nullptr,
                                              static_cast<long>(offsetof(t_juibogus, realclass))));
    class_register(names().box, g_juibogus);
    registerPainterStandIn();
}

} // namespace zov::box

extern "C" {

void *jbogus_new(void) { return g_jbogus ? object_alloc(g_jbogus) : nullptr; }

void *jbogus_makeinlet(t_object *box, long n)
{
    t_jbox *b = asBox(box);
    t_object *o = b ? jbox_getobject(b) : nullptr;
    if (!o || n < 0 || n >= JBOGUS_MAX_IO)
        return nullptr;
    for (long missing = n + 1 - jbox_numinlets(b); missing > 0; --missing)
        if (!inlet_append(o, o, nullptr, nullptr))
            break;
    jbox_io(b);
    return jbox_getinlet(b, n);
}

void *jbogus_makeoutlet(t_object *box, long n)
{
    t_jbox *b = asBox(box);
    t_object *o = b ? jbox_getobject(b) : nullptr;
    if (!o || n < 0 || n >= JBOGUS_MAX_IO)
        return nullptr;
    for (long missing = n + 1 - outlet_count(o); missing > 0; --missing)
        if (!outlet_append(o, nullptr, nullptr))
            break;
    jbox_io(b);
    return outlet_nth(o, n);
}

void *juibogus_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT && atom_getobj(argv) &&
        object_classname(atom_getobj(argv)) == gensym("dictionary"))
        d = static_cast<t_dictionary *>(atom_getobj(argv));
    if (!d || !g_juibogus)
        return nullptr;
    auto *x = static_cast<t_juibogus *>(object_alloc(g_juibogus));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, 0x4B, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->realclass = names().empty;
    dictionary_getsym(d, names().realclass, &x->realclass);
    void *pair[2] = {d, x};
    t_keptPlace = 0;
    dictionary_funall(d, asMethod(&object_addattrs_fromdictionary_cb), pair);
    jbox_ready(&x->box);
    return x;
}

void juibogus_free(t_jbox *b) { jbox_free(b); }

long object_addattrs_fromdictionary_cb(t_dictionary_entry *entry, void *pair)
{
    auto **p = static_cast<void **>(pair);
    auto *o = static_cast<t_object *>(p[1]);
    t_symbol *key = dictionary_entry_getkey(entry);
    if (!key || key == names().arguments || key == names().empty || key == names().poundP ||
        key == names().replaced_args || answersFor(o, key))
        return 0;
    t_object *attr = attribute_new(key->s_name, gensym("atom"), 0, nullptr, nullptr);
    if (!attr || object_addattr(o, attr) != ZOV_ERR_NONE)
        return 0;
    long argc = 0;
    t_atom *argv = nullptr;
    dictionary_entry_getvalues_ext(entry, 1, &argc, &argv);
    setAttributeOwningCopies(o, key, argc, argv);
    markAttribute(o, key, "save", 1);
    markAttribute(o, key, "bogus", 1);
    /* The entry's place in the dictionary, so that the entries are written back in order. */
    markAttribute(o, key, "bogusplace", ++t_keptPlace);
    return 0;
}

} // extern "C"
