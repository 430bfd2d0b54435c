/*
 * Registers two box classes on top of the box suites' fixture and gives tests short ways to place
 * boxes, make cords and see who hears an integer. A send first clears the list behind heard(),
 * then fires the outlet and returns a copy, so the result holds the receivers of that send alone,
 * in the order they were reached. Both classes have to be registered by SetUpTestSuite before a
 * box of either can be made. The self-removing class reports through one shared log, which nothing
 * here sets back to false.
 */
#include "cordtest.h"

#include "cordpatchers.h"

#include <cstdio>

#include "data/jsonreader.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"

namespace zovtest {

const char *const kCordBox = "cordtestbox";
const char *const kSelfRemover = "selfremover";

namespace {

// The box must stay the first member, because the record is handled through both t_jbox and
// CordBox pointers. The field after it gives the self-removing box something of its own to write.
struct CordBox {
    t_jbox box;
    long heardAfter;
};

SelfRemoverLog g_log;

t_jbox *newBox(const char *cls, long argc, t_atom *argv)
{
    return newBoxHead(class_findbyname(gensym("box"), gensym(cls)), argc, argv);
}

void *cordBoxNew(t_symbol *, long argc, t_atom *argv)
{
    t_jbox *b = newBox(kCordBox, argc, argv);
    if (!b)
        return nullptr;
    // Two appended inlets and the one the box has by itself make three.
    for (int i = 0; i < 2; ++i)
        inlet_append(&b->b_ob, &b->b_ob, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        outlet_append(&b->b_ob, nullptr, nullptr);
    jbox_ready(b);
    return b;
}

void cordBoxFree(CordBox *x) { jbox_free(&x->box); }
void cordBoxInt(CordBox *x, t_atom_long) { heard().push_back(x->box.b_id->s_name); }

void *selfRemoverNew(t_symbol *, long argc, t_atom *argv)
{
    t_jbox *b = newBox(kSelfRemover, argc, argv);
    if (b)
        jbox_ready(b);
    return b;
}

void selfRemoverFree(CordBox *x)
{
    g_log.freed = true;
    jbox_free(&x->box);
}

void selfRemoverInt(CordBox *x, t_atom_long)
{
    t_atom me = zov::objectAtom(x);
    jpatcher_remove(reinterpret_cast<t_jpatcher *>(x->box.b_patcher), gensym("remove"), 1, &me);
    // Copied as soon as the removal returns: true means the free method ran while the integer was
    // still being delivered. A free that comes later sets only the other flag. The write that
    // follows needs the record's memory to outlast the removal.
    g_log.freedDuringSend = g_log.freed;
    x->heardAfter = 1;
}

void registerClass(const char *name, method mnew, method mfree, method mint)
{
    t_class *c = class_new(name, mnew, mfree, sizeof(CordBox), nullptr, ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_addmethod(c, mint, "int", ATOM_LONG, 0);
    class_register(gensym("box"), c);
}

} // namespace

SelfRemoverLog &selfRemoverLog() { return g_log; }

void CordTest::SetUpTestSuite()
{
    BoxTest::SetUpTestSuite();
    // Each suite built on this fixture runs the set-up again in the same process, so the flag
    // keeps the classes from being registered twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerClass(kCordBox, zov::asMethod(&cordBoxNew), zov::asMethod(&cordBoxFree), zov::asMethod(&cordBoxInt));
    registerClass(kSelfRemover, zov::asMethod(&selfRemoverNew), zov::asMethod(&selfRemoverFree),
                  zov::asMethod(&selfRemoverInt));
}

t_jbox *CordTest::boxAt(const char *id, double x, double y, int inlets, int outlets)
{
    char json[512];
    // The id goes in unescaped and must fit the buffer with the rest. Seventeen digits bring a
    // double back from text unchanged.
    std::snprintf(json, sizeof json,
                  R"({"zovclass": "testbox", "id": "%s", "patching_rect": [%.17g, %.17g, 40, 20],
                      "test_inlets": %d, "test_outlets": %d})",
                  id, x, y, inlets, outlets);
    return make(json);
}

t_jpatchline *CordTest::cordFrom(const std::string &innerJson)
{
    t_dictionary *d = dictionary_fromjson(("{\"patchline\": " + innerJson + "}").c_str());
    if (!d)
        return nullptr;
    t_atom a = zov::objectAtom(d), result{};
    jpatcher_newpatchline(patcher, gensym("newpatchline"), 1, &a, &result);
    object_free(d);
    return static_cast<t_jpatchline *>(atom_getobj(&result));
}

t_jpatchline *CordTest::cordOf(std::vector<t_atom> atoms)
{
    return static_cast<t_jpatchline *>(
        object_new_typed(gensym("nobox"), gensym("jpatchline"), static_cast<long>(atoms.size()), atoms.data()));
}

std::vector<std::string> CordTest::fire(t_jbox *source, long outlet)
{
    heard().clear();
    outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, outlet)), 1);
    return heard();
}

std::vector<std::string> CordTest::keysOf(t_jpatchline *line)
{
    t_dictionary *d = dictionary_new();
    jpatchline_appendtodictionary(line, d);
    long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.push_back(keys[i]->s_name);
    dictionary_freekeys(d, count, keys);
    object_free(d);
    return names;
}

long CordTest::cordCount() const { return static_cast<long>(linklist_getsize(patcher->lines)); }

std::vector<std::string> fireFrom(t_jpatcher *p, const char *id, long outlet)
{
    heard().clear();
    // An unknown id gives an empty list, just like an outlet without receivers.
    auto *box = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(p, gensym(id)));
    if (box)
        outlet_int(static_cast<t_outlet *>(jbox_getoutlet(box, outlet)), 1);
    return heard();
}

} // namespace zovtest
