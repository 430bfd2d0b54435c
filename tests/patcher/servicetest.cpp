/*
 * Builds the objects, views and JSON texts that the patcher-service tests work with. Four box
 * classes share one constructor and one record and differ only in the messages they answer, so a
 * test picks a behaviour by class name. The classes must be registered before a patcher that uses
 * them is loaded. Views register their class on first use, are linked to a patcher when made and
 * must be unlinked before they are freed. The JSON helpers nest: box texts go into a patcher text,
 * and the loaded objects are then found by box id.
 */
#include "servicetest.h"

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"

namespace zovtest {

namespace {

// Serves all four classes, finding the right one by the name it was called with. The text "bprobe
// a 1" gives label a and state 1. Without a leading symbol the label is the class name, and the
// state is read from the second argument only.
void *probeNew(t_symbol *cls, long argc, t_atom *argv)
{
    auto *x = static_cast<ServiceProbe *>(object_alloc(class_findbyname(gensym("box"), cls)));
    if (!x)
        return nullptr;
    x->label = argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : cls;
    x->state = argc > 1 ? atom_getlong(argv + 1) : 0;
    x->dismissed = -1;
    return x;
}

void probeInt(ServiceProbe *x, t_atom_long n) { x->state = n; }

t_dictionary *probeGetSnapshot(ServiceProbe *x)
{
    t_dictionary *d = dictionary_new();
    // The dictionary is new for each call and passes to the caller.
    dictionary_appendlong(d, gensym("state"), x->state);
    return d;
}

void probeApplySnapshot(ServiceProbe *x, t_dictionary *d)
{
    t_atom_long v = 0;
    // A dictionary without "state" leaves the current value as it is.
    if (dictionary_getlong(d, gensym("state"), &v) == ZOV_ERR_NONE)
        x->state = v;
}

void probeDismissed(ServiceProbe *x, t_atom_long param) { x->dismissed = param; }

void viewVis(ServiceView *v) { ++v->visCount; }
void viewSelect(ServiceView *v) { ++v->selectCount; }
// The view returns itself as its frame component, or null when the test gave it no frame.
void *viewFrame(ServiceView *v) { return v->frame ? v : nullptr; }
void viewNotify(ServiceView *v, t_symbol *s, long argc, t_atom *argv)
{
    // Records the message and its first symbol as one string, separated by a space. Nothing is
    // recorded while heard is null or when the first argument is not a symbol.
    if (v->heard && argc > 0 && atom_gettype(argv) == ATOM_SYMBOL)
        v->heard->push_back(std::string(s->s_name) + " " + atom_getsym(argv)->s_name);
}

t_class *viewClass()
{
    static t_class *c = [] {
        t_class *k = class_new("bview", nullptr, nullptr, sizeof(ServiceView), nullptr, 0);
        class_addmethod(k, zov::asMethod(&viewVis), "vis", 0);
        class_addmethod(k, zov::asMethod(&viewSelect), "select", 0);
        class_addmethod(k, zov::asMethod(&viewFrame), "getframecomponent", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&viewNotify), "patchernotify", ATOM_VARLIST, 0);
        class_addattr(k, attr_offset_new("visible", gensym("char"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(ServiceView, visible))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

/* "notifypreview": keeps its argument as the state. */
void probePreview(ServiceProbe *x, void *arg) { x->state = reinterpret_cast<t_atom_long>(arg); }

// Later calls return at once, so each suite may call this without registering a class twice.
void registerServiceProbes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *name : {"bprobe", "bquiet", "bext1", "bext2"}) {
        const std::string n = name;
        t_class *c = class_new(name, zov::asMethod(&probeNew), nullptr, sizeof(ServiceProbe), nullptr, ATOM_VARLIST, 0);
        // Tells the class where the record keeps its obex pointer.
        class_obexoffset_set(c, offsetof(ServiceProbe, obex));
        class_addmethod(c, zov::asMethod(&probeInt), "int", ATOM_LONG, 0);
        class_addmethod(c, zov::asMethod(&probeDismissed), "errordismissed", ATOM_NOTCALLABLE, 0);
        if (n == "bprobe") {
            class_addmethod(c, zov::asMethod(&probeGetSnapshot), "getsnapshot", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&probeApplySnapshot), "applysnapshot", ATOM_NOTCALLABLE, 0);
        }
        if (n == "bquiet")
            class_addmethod(c, zov::asMethod(&probePreview), "notifypreview", ATOM_NOTCALLABLE, 0);
        // A path other than 0 is what makes "bext1" and "bext2" read as classes loaded from a
        // file.
        if (n.rfind("bext", 0) == 0)
            class_setpath(c, 1);
        class_register(gensym("box"), c);
    }
}

ServiceView *newServiceView(t_jpatcher *p, bool visible, bool frame)
{
    auto *v = static_cast<ServiceView *>(object_alloc(viewClass()));
    // Both flags are set before linking, so the patcher never sees a half-prepared view.
    v->visible = visible;
    v->frame = frame;
    jpatcher_linkview(p, &v->ob);
    return v;
}

void freeServiceView(t_jpatcher *p, ServiceView *v)
{
    // Unlinking comes first; otherwise the patcher's view list would keep a pointer to freed
    // memory.
    jpatcher_unlinkview(p, &v->ob);
    object_free(v);
}

std::string objectBox(const std::string &id, const std::string &text)
{
    // The id and text are inserted without escaping, so they must not contain quotes or
    // backslashes.
    return R"({"box": {"zovclass": "newobj", "id": ")" + id + R"(", "patching_rect": [0, 0, 60, 22], "text": ")" + text +
           "\"}}";
}

std::string subpatcherBox(const std::string &id, const std::string &title, const std::string &boxes)
{
    return R"({"box": {"zovclass": "newobj", "id": ")" + id + R"(", "patching_rect": [0, 0, 60, 22], "text": "p )" +
           title + R"(", "patcher": {"title": ")" + title + R"(", "boxes": [)" + boxes + "]}}}";
}

std::string patcherJson(const std::string &boxes, const std::string &extra)
{
    // The comma is added only when extra has content, since a leading comma would be invalid JSON.
    // boxes may be empty or a list separated by commas.
    return R"({"patcher": {)" + extra + (extra.empty() ? "" : ", ") + R"("boxes": [)" + boxes + "]}}";
}

t_object *objectWithId(t_jpatcher *p, const char *id)
{
    t_object *box = jpatcher_getboxfromid(p, gensym(id));
    return box ? jbox_get_object(box) : nullptr;
}

// The cast is unchecked, so the id must belong to a box holding one of the probe classes.
ServiceProbe *probeWithId(t_jpatcher *p, const char *id) { return reinterpret_cast<ServiceProbe *>(objectWithId(p, id)); }

} // namespace zovtest
