/*
 * Finds a view of an object's patcher, opening one when allowed, and has that view highlight or
 * inspect objects. object_show and object_show_ifvisible share one path and differ in the open
 * flag; object_inspect takes the same first step through object_reveal. That kernel call reaches
 * the walk here once installObjectReveal has run. The first object of a list alone decides which
 * view is used, and the others are handed to that view. No state is kept between calls.
 */
#include "app/consoleshow.h"

#include <algorithm>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectseams.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"

namespace {

// The most objects one highlight message carries: of 300 passed in, the first 256 are sent.
constexpr t_atom_long tingeLimit = 256;

t_object *storeEntry(t_object *x, const char *key)
{
    // A failed lookup answers null whatever it may have left in value.
    t_object *value = nullptr;
    if (object_obex_lookup(x, gensym(key), &value) != ZOV_ERR_NONE)
        return nullptr;
    return value;
}

/* The object's patcher, or that of the object inside it when it is a box. */
t_object *patcherOf(t_object *x)
{
    if (t_object *patcher = storeEntry(x, "#P"))
        return patcher;
    t_class *c = object_class(x);
    // A box is either a plain object box or one of a user interface class; other objects have no
    // inner object to try.
    const bool box = c && (c->c_sym == gensym("newobj") || class_is_ui(c));
    t_object *inner = box ? zov::objectSeams().objectInBox(x) : nullptr;
    return inner ? storeEntry(inner, "#P") : nullptr;
}

// Accepts null, so callers can pass on a lookup's result unchecked.
bool answers(t_object *x, const char *message)
{
    return x && object_getmethod(x, gensym(message)) != nullptr;
}

/* Sends a message without arguments to an object that has a method for it. */
void *sendIfAnswered(t_object *x, const char *message)
{
    return answers(x, message) ? object_method(x, gensym(message)) : nullptr;
}

/* A patcher whose associated object opens it gets the view that object makes. */
t_object *openedByAssociate(t_object *patcher, bool *asked)
{
    // The associate is looked up among the live objects before it is asked anything. asked
    // separates "nobody to ask" from "asked, but gave no view", which reveal treats differently.
    auto *assoc = static_cast<t_object *>(sendIfAnswered(patcher, "getassoc"));
    *asked = assoc && zov::live_object_contains(assoc) && answers(assoc, "openassoc");
    return *asked ? static_cast<t_object *>(object_method(assoc, gensym("openassoc"), patcher)) : nullptr;
}

t_object *reveal(t_object *x, long open)
{
    // The registry comes before the magic number: reading a field of a freed object would already
    // be an error.
    if (!x || !zov::live_object_contains(x) || x->o_magic != OBJECT_VALIDITY)
        return nullptr;
    t_object *patcher = patcherOf(x);
    if (!patcher)
        return nullptr;
    // Answers a view that exists, or null, and sends no message that could open or raise one.
    if (open == 0)
        return jpatcher_get_firstview(patcher);
    bool asked = false;
    if (t_object *view = openedByAssociate(patcher, &asked))
        return view;
    // The associate took the request without giving a view, so the patcher itself is made visible
    // and its first view looked up afterwards.
    if (asked) {
        sendIfAnswered(patcher, "vis");
        return jpatcher_get_firstview(patcher);
    }
    t_object *view = jpatcher_get_firstview(patcher);
    if (!view) {
        sendIfAnswered(patcher, "vis");
        return jpatcher_get_firstview(patcher);
    }
    // A view already exists, so it is told to come forward and no second one is made.
    sendIfAnswered(view, "vis");
    return view;
}

void show(t_atom_long count, t_object **objects, t_atom *message, long open)
{
    if (!objects || count <= 0)
        return;
    if (t_object *view = object_reveal(objects[0], open))
        object_tinge(view, count, objects, message);
}

} // namespace

extern "C" {

void object_show(t_atom_long count, t_object **objects, t_atom *message) { show(count, objects, message, 1); }

void object_show_ifvisible(t_atom_long count, t_object **objects, t_atom *message)
{
    show(count, objects, message, 0);
}

void object_tinge(t_object *view, t_atom_long count, t_object **objects, t_atom *message)
{
    if (!view || !objects || count <= 0)
        return;
    const long n = static_cast<long>(std::min(count, tingeLimit));
    std::vector<t_atom> atoms(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        atom_setobj(&atoms[static_cast<std::size_t>(i)], objects[i]);
    object_method(view, gensym("tinge"), reinterpret_cast<void *>(static_cast<t_ptr_int>(n)), atoms.data(), message,
                  reinterpret_cast<void *>(1), reinterpret_cast<void *>(1), nullptr);
}

void object_inspect(t_atom_long count, t_object **objects)
{
    if (!objects || count <= 0)
        return;
    t_object *view = object_reveal(objects[0], 1);
    if (!view)
        return;
    // Null entries and objects without a box are left out, so the list may be shorter than count.
    // The inspector is opened even if it ends up empty.
    std::vector<t_atom> boxes;
    for (t_atom_long i = 0; i < count; ++i) {
        if (t_object *box = objects[i] ? storeEntry(objects[i], "#B") : nullptr) {
            boxes.emplace_back();
            atom_setobj(&boxes.back(), box);
        }
    }
    object_method_typed(view, gensym("inspector"), static_cast<long>(boxes.size()), boxes.data(), nullptr);
}

} // extern "C"

namespace zov::app {

void installObjectReveal() { setObjectRevealer(&reveal); }

} // namespace zov::app
