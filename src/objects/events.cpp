/* key and keyup: key presses and releases as four integers, rightmost first. The objects have
   no inlet; what they send comes through the hub outlets of their kind (events.h). */
#include "objects/events.h"

#include "kernel/symbols.h"
#include "kernel/classicclass.h"
#include "messaging/classicports.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace zov::objects {

// Builds the two keyboard box classes from one struct and one set of functions, told apart by a
// flag. Creating an object fills the four hubs of its kind if they are still null, then connects
// its own outlets to them index by index; freeing it takes the same four connections away. Nothing
// here sends a key: whoever does so gets the hubs from this function, which returns a reference to
// the same static array on each call, so hubs stored by the first object are seen by later
// callers.
KeyHubs &keyHubs(bool keyUp)
{
    static KeyHubs down{};
    static KeyHubs up{};
    return keyUp ? up : down;
}

} // namespace zov::objects

namespace {

using namespace zov::objects;

struct t_key {
    t_object ob;
    t_outlet *out[4]; // character, platform code, modifiers, portable code
    bool up;
};

t_class *g_key = nullptr;
t_class *g_keyup = nullptr;

void *newKey(t_class *c, bool up)
{
    if (!c)
        return nullptr;
    KeyHubs &hubs = keyHubs(up);
    // Hubs are made before the object, so if the allocation below fails they stay and the next
    // object of the kind uses them.
    for (void *&hub : hubs) {
        if (!hub)
            hub = c_outlet_new(nullptr, nullptr);
    }
    auto *x = static_cast<t_key *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->up = up;
    // Outlets are added right to left: index 3 is made first and ends up rightmost, index 0
    // leftmost.
    for (int i = 3; i >= 0; --i)
        x->out[i] = outlet_new(x, "int");
    for (int i = 0; i < 4; ++i)
        outlet_add(static_cast<t_outlet *>(hubs[static_cast<size_t>(i)]), reinterpret_cast<t_object *>(x->out[i]));
    return x;
}

void freeKey(t_key *x)
{
    // The hubs outlive the object, so a connection left in place would lead to an outlet that is
    // gone. The flag set at creation picks the same hubs again.
    KeyHubs &hubs = keyHubs(x->up);
    for (int i = 0; i < 4; ++i)
        outlet_rm(static_cast<t_outlet *>(hubs[static_cast<size_t>(i)]), reinterpret_cast<t_object *>(x->out[i]));
}

void keyAssist(t_key *x, void *, long m, long a, char *s)
{
    static const char *const what[] = {"ASCII Code", "Platform-Specific Keyboard Code", "Modifier Keys",
                                       "Platform-Independent Keyboard Code"};
    // The range test guards the index into the four texts; for an inlet or another index the
    // buffer is left as it was.
    if (m == ASSIST_OUTLET && a >= 0 && a < 4)
        assistText(s, "%s of Key %s", what[a], x->up ? "Released" : "Pressed");
}

t_class *newKeyClass(const char *name, method creator)
{
    using zov::asMethod;
    t_class *c = class_new(name, creator, asMethod(&freeKey), sizeof(t_key), nullptr, 0);
    class_setnoinlet(c);
    class_addmethod(c, asMethod(&keyAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&method_true), "(keyboard)", ATOM_NOTCALLABLE, 0);
    registerBoxClass(c);
    markMethod(c, "(keyboard)", "documentable", gensym("long"), zov::longAtom(1));
    return c;
}

} // namespace

extern "C" {

void *key_new(void) { return newKey(g_key, false); }
void *keyup_new(void) { return newKey(g_keyup, true); }

/* Start-up calls these early and internals_initclass again: the class is made once. */
void key_initclass(void)
{
    if (!g_key)
        g_key = newKeyClass("key", zov::asMethod(&key_new));
}

void keyup_initclass(void)
{
    if (!g_keyup)
        g_keyup = newKeyClass("keyup", zov::asMethod(&keyup_new));
}

} // extern "C"
