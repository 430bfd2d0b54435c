/*
 * Registers two box classes, backed by one struct and one constructor, whose attributes differ
 * just enough to exercise the inspector's filters, and provides the fixture built on them.
 * Registration happens once per process in the suite setup, after the base suite's setup has run.
 * Around each test the fixture clears the recent attributes, which are global, and frees the
 * object lists that the test asked for. The remaining helpers turn symbol arrays into strings that
 * a test can compare.
 */
#include "inspectortest.h"

#include <cstddef>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/dictionaryattributes.h"
#include "panels/inspector/inspectorstartup.h"
#include "panels/inspector/recentattributes.h"

namespace zovtest {

const char *const kDial = "inspectdial";
const char *const kSlider = "inspectslider";

namespace {

// The storage behind both classes. The box must stay the first member, since the same pointer is
// used as a box and as an object; the attributes reach the other fields by offset.
struct InspectBox {
    t_jbox box;
    t_atom_long size;
    double level;
    t_symbol *mode;
    t_atom_long uniq;
    t_atom_long secret;
    long paircount;
    double pair[2];
    t_atom_long parameter_enable;
    t_atom_long param_range;
};

// Serves both classes: the symbol is the name the box was created under, and looking it up finds
// the class to allocate.
void *inspectBoxNew(t_symbol *s, long argc, t_atom *argv)
{
    t_class *c = class_findbyname(gensym("box"), s);
    auto *x = static_cast<InspectBox *>(object_alloc(c));
    if (!x)
        return nullptr;
    // A box that failed to initialise is released here and null is returned, so the caller never
    // sees a half-built one.
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN | JBOX_COLOR, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Defaults go in before the dictionary is processed; set afterwards, they would overwrite a
    // saved "mode".
    x->mode = gensym("low");
    x->paircount = 2;
    outlet_append(&x->box.b_ob, nullptr, nullptr);
    // The first argument atom carries the box's dictionary, which matches the dictionary flag set
    // on the class.
    attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv)));
    // Comes last, once the fields, the outlet and the saved attributes are in place.
    jbox_ready(&x->box);
    return x;
}

void inspectBoxFree(InspectBox *x) { jbox_free(&x->box); }

void addLong(t_class *c, const char *name, size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, static_cast<long>(offset)));
}

// Attaches a single value; attribute-attributes holding several values, such as the enum items,
// are added directly instead.
void addAttrAttr(t_class *c, const char *name, const char *which, t_symbol *type, t_atom value)
{
    class_attr_addattr_atoms(c, name, which, type, 0, 1, &value);
}

// Makes the class without registering it, so that the callers can add their attributes first and
// register at the end.
t_class *newInspectClass(const char *name)
{
    t_class *c = class_new(name, zov::asMethod(&inspectBoxNew), zov::asMethod(&inspectBoxFree), sizeof(InspectBox),
                           nullptr, ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    return c;
}

void registerDial()
{
    t_class *c = newInspectClass(kDial);
    addLong(c, "size", offsetof(InspectBox, size));
    addAttrAttr(c, "size", "label", gensym("symbol"), zov::symbolAtom(gensym("Dial Size")));
    addAttrAttr(c, "size", "basic", gensym("long"), zov::longAtom(1));
    class_addattr(c, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(InspectBox, level)));
    class_addattr(c, attr_offset_new("mode", gensym("symbol"), 0, nullptr, nullptr, offsetof(InspectBox, mode)));
    addAttrAttr(c, "mode", "style", gensym("symbol"), zov::symbolAtom(gensym("enum")));
    t_atom items[3] = {zov::symbolAtom(gensym("low")), zov::symbolAtom(gensym("mid")), zov::symbolAtom(gensym("high"))};
    class_attr_addattr_atoms(c, "mode", "enumvals", gensym("atom"), 0, 3, items);
    // Two flags for three items: a query that answers 2 must have read this array and not counted
    // the items.
    t_atom enabled[2] = {zov::longAtom(1), zov::longAtom(0)};
    class_attr_addattr_atoms(c, "mode", "enumenabled", gensym("atom"), 0, 2, enabled);
    addLong(c, "uniq", offsetof(InspectBox, uniq));
    addAttrAttr(c, "uniq", "unique", gensym("long"), zov::longAtom(1));
    addLong(c, "secret", offsetof(InspectBox, secret));
    addAttrAttr(c, "secret", "invisible", gensym("long"), zov::longAtom(1));
    // The array attribute takes its current length from paircount, which the constructor sets to
    // 2, the full size of pair.
    class_addattr(c, attr_offset_array_new("pair", gensym("float64"), 2, 0, nullptr, nullptr,
                                           offsetof(InspectBox, paircount), offsetof(InspectBox, pair)));
    addLong(c, "parameter_enable", offsetof(InspectBox, parameter_enable));
    addLong(c, "param_range", offsetof(InspectBox, param_range));
    addAttrAttr(c, "param_range", "category", gensym("symbol"), zov::symbolAtom(gensym("Parameter")));
    class_register(gensym("box"), c);
}

// Overlaps with the dial on purpose: "level" is plain in both, "uniq" is unique in both, and
// "size" is visible there but invisible here, so the order of a mixed list shows in the result.
void registerSlider()
{
    t_class *c = newInspectClass(kSlider);
    class_addattr(c, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(InspectBox, level)));
    addLong(c, "uniq", offsetof(InspectBox, uniq));
    addAttrAttr(c, "uniq", "unique", gensym("long"), zov::longAtom(1));
    addLong(c, "size", offsetof(InspectBox, size));
    addAttrAttr(c, "size", "invisible", gensym("long"), zov::longAtom(1));
    class_register(gensym("box"), c);
}

} // namespace

std::vector<std::string> itemsOf(t_fifo *f)
{
    long count = 0;
    t_symbol **items = nullptr;
    fifo_getall_newestfirst(f, &count, &items);
    return namesOf(count, items);
}

std::vector<std::string> namesOf(long count, t_symbol **names)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; i++)
        out.push_back(names[i]->s_name);
    // Takes over the array but not the symbols in it, so a caller must not touch the array
    // afterwards.
    sysmem_freeptr(names);
    return out;
}

void InspectorTest::SetUpTestSuite()
{
    EditingTest::SetUpTestSuite();
    // Every suite derived from the fixture runs this function, but the classes last for the whole
    // process, so a second registration is skipped.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    jinspector_initclass();
    registerDial();
    registerSlider();
}

void InspectorTest::SetUp()
{
    EditingTest::SetUp();
    // The recent lists are global and would otherwise carry names over from the previous test.
    zov::inspector::clearRecentAttributes();
}

t_objectlist *InspectorTest::listOf(std::vector<t_object *> objects)
{
    t_objectlist *list = objectlist_new(static_cast<t_atom_long>(objects.size()), objects.data());
    lists_.push_back(list);
    return list;
}

void InspectorTest::TearDown()
{
    // The lists go before the base teardown, so none of them outlives the world its objects belong
    // to.
    for (t_objectlist *list : lists_)
        objectlist_free(list);
    lists_.clear();
    EditingTest::TearDown();
}

} // namespace zovtest
