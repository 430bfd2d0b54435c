/*
 * Registers small box classes and a simple view class with the object system, and builds the
 * patchers, boxes and views that the box tests work on. Registration stores each box class's flags
 * in a list, and the constructor looks them up there when a box is made from its dictionary. A box
 * that receives an integer appends its id to one shared list, which the fixture empties before
 * each test, so a test can read the order of delivery. The fixture makes a patcher for each test
 * and frees it afterwards. A separate scratch folder class swaps the default folder for a
 * temporary one and puts the old one back when destroyed.
 */
#include "boxtest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "data/jsonreader.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zovtest {

const char *const kPlainBox = "testbox";
const char *const kFontBox = "testfontbox";
const char *const kTextBox = "testtextbox";
const char *const kBareBox = "testbarebox";

namespace {

struct TestBox {
    t_jbox box;
};

struct TestView {
    t_object ob;
    t_atom_long locked;
    t_atom_long presentation;
};

std::vector<std::string> g_heard;

struct ClassFlags {
    t_class *c;
    long flags;
};
// Filled by registerBox and read by testBoxNew, which gets only the class name and must hand
// jbox_new the same flags the class was initialised with.
std::vector<ClassFlags> g_classes;

long flagsOf(t_class *c)
{
    for (const ClassFlags &cf : g_classes)
        if (cf.c == c)
            return cf.flags;
    return 0;
}

/* A count the dictionary asks for, kept to what a test needs (fuzzed dictionaries ask for
   anything). */
t_atom_long entryOr(t_dictionary *d, const char *key, t_atom_long def)
{
    t_atom_long v = def;
    if (d)
        dictionary_getlong(d, gensym(key), &v);
    // A request of 1000 gives 64 and one of -3 gives 0; without a dictionary the default passes
    // through.
    return std::clamp<t_atom_long>(v, 0, 64);
}

void *testBoxNew(t_symbol *s, long argc, t_atom *argv)
{
    t_class *c = class_findbyname(gensym("box"), s);
    auto *x = static_cast<TestBox *>(object_alloc(c));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, flagsOf(c), argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    // Starts at 1 because the box's own inlet already counts: a "test_inlets" of 3 appends two,
    // while 0 and 1 both append none. The outlets below are counted from 0.
    for (t_atom_long i = 1; i < entryOr(d, "test_inlets", 1); ++i)
        inlet_append(&x->box.b_ob, &x->box.b_ob, nullptr, nullptr);
    for (t_atom_long i = 0; i < entryOr(d, "test_outlets", 1); ++i)
        outlet_append(&x->box.b_ob, nullptr, nullptr);
    jbox_ready(&x->box);
    return x;
}

void testBoxFree(TestBox *x) { jbox_free(&x->box); }

void testBoxInt(TestBox *x, t_atom_long) { g_heard.push_back(x->box.b_id->s_name); }

void registerBox(const char *name, long flags)
{
    t_class *c = class_new(name, zov::asMethod(&testBoxNew), zov::asMethod(&testBoxFree), sizeof(TestBox), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    g_classes.push_back({c, flags});
    jbox_initclass(c, flags);
    class_addmethod(c, zov::asMethod(&testBoxInt), "int", ATOM_LONG, 0);
    class_register(gensym("box"), c);
}

void *testViewNew(t_symbol *, long, t_atom *) { return object_alloc(class_findbyname(gensym("nobox"), gensym("testview"))); }

void registerView()
{
    t_class *c = class_new("testview", zov::asMethod(&testViewNew), nullptr, sizeof(TestView), nullptr, ATOM_VARLIST, 0);
    class_addattr(c, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(TestView, locked)));
    class_addattr(c, attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(TestView, presentation)));
    class_register(gensym("nobox"), c);
}

} // namespace

std::vector<std::string> &heard() { return g_heard; }

void BoxTest::SetUpTestSuite()
{
    PatcherTest::SetUpTestSuite();
    // Each suite built on this fixture runs this set-up in the same process, so the guard keeps
    // the classes from being registered again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerBox(kPlainBox, JBOX_DRAWFIRSTIN | JBOX_COLOR | JBOX_LEGACYCOLOR | JBOX_FIXWIDTH);
    registerBox(kFontBox, JBOX_DRAWFIRSTIN | JBOX_FONTATTR | JBOX_BINBUF | JBOX_TEXTJUSTIFICATIONATTR);
    registerBox(kTextBox, JBOX_DRAWFIRSTIN | JBOX_TEXTFIELD | JBOX_BINBUF | JBOX_TEXTJUSTIFICATIONATTR | JBOX_FIXWIDTH);
    registerBox(kBareBox, JBOX_DRAWFIRSTIN);
    registerView();
}

void BoxTest::SetUp()
{
    PatcherTest::SetUp();
    g_heard.clear();
    patcher = newPatcher();
}

void BoxTest::TearDown()
{
    object_free(patcher);
    runQueues();
}

t_jbox *BoxTest::make(const std::string &json) { return make(json, patcher); }

t_jbox *BoxTest::make(const std::string &json, t_jpatcher *in)
{
    t_dictionary *d = dictionary_fromjson(json.c_str());
    if (!d)
        return nullptr;
    t_atom a = zov::objectAtom(d), result{};
    // Preset to a null object, so that a call which leaves the result untouched makes this return
    // null.
    atom_setobj(&result, nullptr);
    jpatcher_newobject(in, gensym("newobject"), 1, &a, &result);
    object_free(d);
    return static_cast<t_jbox *>(atom_getobj(&result));
}

t_jbox *BoxTest::makeAt(const char *cls, double x, double y, double w, double h, int inlets, int outlets)
{
    char json[512];
    // Seventeen significant digits carry a double through text and back without changing it.
    std::snprintf(json, sizeof json,
                  R"({"zovclass": "%s", "patching_rect": [%.17g, %.17g, %.17g, %.17g], "test_inlets": %d,
                      "test_outlets": %d})",
                  cls, x, y, w, h, inlets, outlets);
    return make(json);
}

t_object *BoxTest::view(long locked, long presentation)
{
    auto *v = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("testview"), 0, nullptr));
    object_attr_setlong(v, gensym("locked"), locked);
    object_attr_setlong(v, gensym("presentation"), presentation);
    return v;
}

ScratchDefaultFolder::ScratchDefaultFolder()
{
    char pattern[] = "/tmp/zov-boxtest-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    path = pattern;
    t_fsref ref{};
    if (!zov::files::fsrefFromRealPath(path, true, &ref))
        return;
    id = path_fromfsref(&ref);
    // Read before the default is replaced. The destructor puts it back only when id is nonzero,
    // and does so before it deletes the folder.
    previous_ = path_getdefault();
    if (id)
        path_setdefault(id, 0);
}

ScratchDefaultFolder::~ScratchDefaultFolder()
{
    if (id)
        path_setdefault(previous_, 0);
    if (!path.empty())
        std::filesystem::remove_all(path);
}

void ScratchDefaultFolder::write(const std::string &name, const std::string &text) const
{
    std::ofstream(path + "/" + name) << text;
}

} // namespace zovtest
