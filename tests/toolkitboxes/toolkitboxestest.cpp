/*
 * Carries out what the toolkit box suites share: recording a box's notifications, building and
 * sending atoms, and calling mouse handlers without a view. The recorder is a small registered
 * object attached to the box, whose "notify" method appends each message name to a vector that the
 * C++ wrapper reads and frees. The box must outlive its recorder, because the destructor detaches
 * from it. The suite setup adds the toolkit's classes on top of the view layer.
 */
#include "toolkitboxestest.h"

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/boxes/toolkitboxes.h"

namespace zovtest {

namespace {

struct Recorder {
    t_object ob;
    // A pointer, because object_alloc() runs no C++ constructor that could set up a vector here.
    std::vector<std::string> *names;
};

t_zov_err recorderNotify(Recorder *r, t_symbol *, t_symbol *msg, void *, void *)
{
    r->names->push_back(msg->s_name);
    return ZOV_ERR_NONE;
}

t_class *recorderClass()
{
    static t_class *c = [] {
        t_class *k = class_new("toolkitboxestestrecorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
        class_addmethod(k, zov::asMethod(&recorderNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

NotificationRecorder::NotificationRecorder(t_object *box)
    : box(box), client(static_cast<t_object *>(object_alloc(recorderClass())))
{
    // The vector is in place before attaching, since recorderNotify() writes through the pointer
    // unchecked.
    reinterpret_cast<Recorder *>(client)->names = new std::vector<std::string>();
    object_attach_byptr_register(client, box, gensym("box"));
}

NotificationRecorder::~NotificationRecorder()
{
    // Detaching comes first, so no notification can arrive once the vector is deleted.
    object_detach_byptr(client, box);
    delete reinterpret_cast<Recorder *>(client)->names;
    object_free(client);
}

std::vector<std::string> NotificationRecorder::heard(const std::string &prefix) const
{
    std::vector<std::string> chosen;
    for (const std::string &n : *reinterpret_cast<Recorder *>(client)->names)
        if (n.rfind(prefix, 0) == 0)
            chosen.push_back(n);
    return chosen;
}

void NotificationRecorder::clear() { reinterpret_cast<Recorder *>(client)->names->clear(); }

t_atom longAtom(t_atom_long v)
{
    t_atom a{};
    atom_setlong(&a, v);
    return a;
}

t_atom floatAtom(double v)
{
    t_atom a{};
    atom_setfloat(&a, v);
    return a;
}

t_atom symbolAtom(const char *s)
{
    t_atom a{};
    atom_setsym(&a, gensym(s));
    return a;
}

void sendFloat(void *x, const char *message, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    object_method_typed(x, gensym(message), 1, &a, nullptr);
}

void ToolkitBoxTest::SetUpTestSuite()
{
    ViewTest::SetUpTestSuite();
    static bool installed = false;
    // GoogleTest runs this for each suite, but the classes are registered only once per process.
    if (!installed)
        zov::toolkitboxes::install();
    installed = true;
}

t_object *ToolkitBoxTest::makeBox(const char *cls)
{
    t_jbox *b = make(std::string(R"({"zovclass": ")") + cls + R"("})");
    return b ? &b->b_ob : nullptr;
}

void ToolkitBoxTest::mouse(t_object *box, const char *which, double x, double y)
{
    using Mouse = void (*)(t_object *, t_object *, t_pt, long);
    // The handler is looked up by name and called directly; a box lacking it fails the test here
    // instead of calling null.
    auto handler = reinterpret_cast<Mouse>(reinterpret_cast<void (*)()>(zgetfn(box, gensym(which))));
    ASSERT_NE(handler, nullptr) << which;
    handler(box, nullptr, t_pt{x, y}, 0);
}

} // namespace zovtest
