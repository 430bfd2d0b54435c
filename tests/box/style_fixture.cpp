/*
 * Supplies the objects and conversions that the style tests work with. The suite setup registers
 * two small classes, then newPatcher and newThing create instances and record them in made_, which
 * TearDown frees in reverse. The remaining functions turn dictionaries, boxes and attribute values
 * into strings and numbers that a test can compare directly, or set attributes the way any client
 * would.
 */
#include "style_fixture.h"

#include <cstddef>

#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/filesstartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"

using zov::asMethod;

namespace zovtest {

namespace {

// Both class pointers are filled in by the suite setup and used by the constructors below, so
// things can be made only after it has run.
t_class *g_thing = nullptr;
t_class *g_plain = nullptr;

void *thingNew(t_symbol *, long, t_atom *) { return object_alloc(g_thing); }
void *plainNew(t_symbol *, long, t_atom *) { return object_alloc(g_plain); }

/* A class without fills whose `bgcolor` reads the style key `bgfillcolor`. */
void makePlainClass()
{
    g_plain = class_new("styletest_plain", asMethod(&plainNew), nullptr, sizeof(StyledThing), nullptr, ATOM_VARLIST, 0);
    // The attribute is called bgcolor but is stored in the struct's color field; the plain class
    // shares StyledThing and leaves its other fields without attributes.
    class_addattr(g_plain, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                 offsetof(StyledThing, color)));
    class_attr_setstyle(g_plain, "bgcolor");
    class_attr_stylemap(g_plain, "bgcolor", "bgfillcolor");
    class_register(gensym("nobox"), g_plain);
}

void makeThingClass()
{
    g_thing = class_new("styletest_thing", asMethod(&thingNew), nullptr, sizeof(StyledThing), nullptr, ATOM_VARLIST, 0);
    class_addattr(g_thing, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                 offsetof(StyledThing, color)));
    class_addattr(g_thing, attr_offset_array_new("bgfillcolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                 offsetof(StyledThing, bgfillcolor)));
    class_addattr(g_thing, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr,
                                           offsetof(StyledThing, fontsize)));
    // The style and fill marks refer to attributes by name, so they come after the attributes have
    // been added. Of the three, only bgfillcolor is also a fill.
    class_attr_setstyle(g_thing, "color");
    class_attr_setstyle(g_thing, "bgfillcolor");
    class_attr_setstyle(g_thing, "fontsize");
    class_attr_setfill(g_thing, "bgfillcolor", 1);
    class_register(gensym("nobox"), g_thing);
}

} // namespace

// Googletest calls this once for each suite derived from the fixture, all in one process, so the
// static flag keeps the classes from being registered again by the second suite.
void StyleTest::SetUpTestSuite()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    PatcherTest::SetUpTestSuite();
    makeThingClass();
    makePlainClass();
}

void StyleTest::SetUp()
{
    PatcherTest::SetUp();
}

// A patcher must exist before newThing can be given it, so it always stands earlier in made_;
// walking backwards therefore frees each thing while its patcher is still alive.
void StyleTest::TearDown()
{
    /* Things before their patchers. */
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        object_free(*it);
}

t_object *StyleTest::newPatcher()
{
    auto *p = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    made_.push_back(p);
    return p;
}

// The patcher goes into the "#P" entry before object_style_init, so that it is already in place
// when the thing's styles are set up. The class name must be one registered in the "nobox"
// namespace.
t_object *StyleTest::newThing(t_object *p, const char *classname)
{
    auto *thing = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym(classname), 0, nullptr));
    if (p)
        object_obex_storeflags(thing, gensym("#P"), p, 1);
    object_style_init(thing);
    made_.push_back(thing);
    return thing;
}

// The caller owns the dictionary and has to free it.
t_dictionary *fromJson(const std::string &json) { return dictionary_fromjson(json.c_str()); }

// Gives an empty string when the writer produces no output. The text is copied into the string
// before the writer is freed, and d stays with the caller.
std::string toJson(t_dictionary *d)
{
    t_jsonwriter *writer = jsonwriter_new();
    jsonwriter_writedictionary(writer, d);
    t_handle out = nullptr;
    std::string text;
    if (jsonwriter_getoutput(writer, &out) == ZOV_ERR_NONE && out && *out)
        text = *out;
    object_free(writer);
    return text;
}

// Each call starts from an empty dictionary, so two results from the same box can be compared
// without entries of the first leaking into the second.
std::string boxJson(t_object *box)
{
    t_dictionary *d = dictionary_new();
    object_method(box, gensym("appendtodictionary"), d);
    std::string json = toJson(d);
    object_free(d);
    return json;
}

std::string rewrittenJson(const std::string &json)
{
    t_dictionary *d = fromJson(json);
    std::string text = toJson(d);
    object_free(d);
    return text;
}

// A failed read gives an empty vector, so a test sees a wrong size and not made-up numbers.
std::vector<double> numbers(t_object *o, const char *attr)
{
    zov::OwnedAtoms values;
    std::vector<double> out;
    if (object_attr_getvalueof(o, gensym(attr), &values.count, &values.atoms) == ZOV_ERR_NONE)
        for (long i = 0; i < values.count; ++i)
            out.push_back(atom_getfloat(values.atoms + i));
    return out;
}

// The text "(none)" marks an attribute that can't be read or has no values, keeping that apart
// from one that holds the empty symbol.
std::string symbolOf(t_object *o, const char *attr)
{
    zov::OwnedAtoms values;
    if (object_attr_getvalueof(o, gensym(attr), &values.count, &values.atoms) != ZOV_ERR_NONE || values.count < 1)
        return "(none)";
    return atom_getsym(values.atoms)->s_name;
}

// Goes through the attribute and not the struct field, so whatever the attribute system does on a
// set happens here too.
void setColor(t_object *o, const char *attr, double r, double g, double b, double a)
{
    t_atom atoms[4];
    atom_setfloat(atoms, r);
    atom_setfloat(atoms + 1, g);
    atom_setfloat(atoms + 2, b);
    atom_setfloat(atoms + 3, a);
    object_attr_setvalueof(o, gensym(attr), 4, atoms);
}

// The null patcher selects the library table. The style is stored under its own name, which must
// therefore be set before this call.
void addLibraryStyle(t_style *s) { hashtab_store(style_gethashtab(nullptr, 0), s->name, &s->ob); }

} // namespace zovtest
