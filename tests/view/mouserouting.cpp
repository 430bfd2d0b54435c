/*
 * Box classes that act as probes: nearly each message handler funnels into hear(), which appends
 * one entry to the global g_rec, while a few handlers only answer a query. A test sets the answers
 * and the free triggers in g_rec, sends events and then reads g_rec.heard.
 * registerMouseRecorders() has to run before a recording box is made, since recNew looks its class
 * up by name.
 */
#include "mouserouting.h"

#include "box/boxaccessors.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/registration.h"

namespace zovtest {

// MouseRouting::SetUp replaces this with a fresh Recorder, so no answer, trigger or heard message
// carries over into the next test.
Recorder g_rec;

namespace {

// The t_jbox stays the first member, so that a RecBox pointer is also a valid pointer to the box
// and its object header.
struct RecBox {
    t_jbox box;
};

// Logs first and frees after, so the message that triggers a free is still recorded. When hear()
// returns, x may already be gone: callers may read g_rec but not x.
void hear(RecBox *x, const char *what, t_pt pt = {}, long mods = 0)
{
    // The variant stays -1 when the message arrives outside an event context. The box pointer is
    // for comparing only, as the box may be freed later.
    Heard h{what, pt.x, pt.y, mods, usergesture_isopen(1) != 0, -1, &x->box.b_ob};
    if (t_eventcontext *ec = eventcontext_get())
        h.variant = ec->ec_variant;
    g_rec.heard.push_back(h);
    if (g_rec.freeBoxOn == what) {
        // Cleared before the free, so a message the box hears while it is being destroyed can't
        // free it a second time.
        g_rec.freeBoxOn.clear();
        object_free(x);
    } else if (g_rec.freeViewOn == what && g_rec.view) {
        g_rec.freeViewOn.clear();
        t_object *v = g_rec.view;
        // Forgotten before the free: event() then returns early, so the rest of a click sends
        // nothing, and TearDown doesn't free the view again.
        g_rec.view = nullptr;
        object_free(v);
    }
}

#define MOUSE_MESSAGE(name)                                                                            \
    long rec_##name(RecBox *x, t_object *, t_pt pt, long mods)                                         \
    {                                                                                                  \
        hear(x, #name, pt, mods);                                                                      \
        return 0;                                                                                      \
    }
MOUSE_MESSAGE(mousedown)
MOUSE_MESSAGE(mousedrag)
MOUSE_MESSAGE(mouseup)
MOUSE_MESSAGE(mousemove)
MOUSE_MESSAGE(mouseenter)
MOUSE_MESSAGE(mouseleave)
MOUSE_MESSAGE(mousedoubleclick)
MOUSE_MESSAGE(mousedragdelta)
#undef MOUSE_MESSAGE

long recContextMenu(RecBox *x, t_object *, t_pt pt, long mods)
{
    hear(x, "boxcontextmenu", pt, mods);
    return g_rec.contextMenuAnswer;
}

// This query and the hit test leave no entry in the log, so they don't disturb a test's expected
// message list.
long recWantsUnlocked(RecBox *, t_object *, t_pt, long) { return g_rec.wantsUnlocked; }

long recHitTest(RecBox *, t_object *, double, double) { return g_rec.hitAnswer; }

long recWheel(RecBox *x, t_object *, t_pt pt, long mods, double, double)
{
    hear(x, "mousewheel", pt, mods);
    return 0;
}

long recKey(RecBox *x, t_object *, long key, long, long)
{
    // The key code travels in the x of the point: key 97 is heard as x = 97, y = 0. The modifiers
    // are not recorded and stay 0.
    hear(x, "key", {static_cast<double>(key), 0});
    return g_rec.keyAnswer;
}

long recKeyUp(RecBox *x, t_object *, long key, long, long)
{
    hear(x, "keyup", {static_cast<double>(key), 0});
    return 0;
}

long recFocusGained(RecBox *x, t_object *) { return hear(x, "focusgained"), 0; }
long recFocusLost(RecBox *x, t_object *) { return hear(x, "focuslost"), 0; }

void recPaint(RecBox *, t_object *view)
{
    if (t_jgraphics *g = patcherview_get_jgraphics(view)) {
        jgraphics_set_source_rgba(g, 0.5, 0.2, 0.2, 1);
        jgraphics_rectangle(g, 0, 0, 40, 20);
        jgraphics_fill(g);
    }
}

// Constructor of both classes; s is the name being created and decides the class and the drag
// flag.
void *recNew(t_symbol *s, long argc, t_atom *argv)
{
    t_class *c = class_findbyname(gensym("box"), s);
    auto *x = static_cast<RecBox *>(object_alloc(c));
    if (!x)
        return nullptr;
    const long flags = JBOX_DRAWFIRSTIN | (s == gensym(kDeltaBox) ? JBOX_MOUSEDRAGDELTA : 0);
    if (jbox_new(&x->box, flags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    outlet_append(&x->box.b_ob, nullptr, nullptr);
    jbox_ready(&x->box);
    return x;
}

void recFree(RecBox *x) { jbox_free(&x->box); }

/* A locked view hands "copy" to the focused box. */
long recCopy(RecBox *x, t_object *) { hear(x, "bcopy"); return 0; }

void registerRecorder(const char *name, bool delta)
{
    t_class *c = class_new(name, zov::asMethod(&recNew), zov::asMethod(&recFree), sizeof(RecBox), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN | (delta ? JBOX_MOUSEDRAGDELTA : 0));
    // The cast erases the function's type, so the compiler can't check that a handler's parameters
    // fit what is sent for that message.
    auto add = [&](auto fn, const char *msg) { class_addmethod(c, zov::asMethod(fn), msg, ATOM_NOTCALLABLE, 0); };
    add(&rec_mousedown, "mousedown");
    add(&rec_mouseup, "mouseup");
    add(&rec_mousemove, "mousemove");
    add(&rec_mouseenter, "mouseenter");
    add(&rec_mouseleave, "mouseleave");
    add(&rec_mousedoubleclick, "mousedoubleclick");
    if (delta)
        add(&rec_mousedragdelta, "mousedragdelta");
    else
        add(&rec_mousedrag, "mousedrag");
    add(&recContextMenu, "boxcontextmenu");
    add(&recWantsUnlocked, "wantsunlockedinteraction");
    add(&recHitTest, "hittest");
    add(&recWheel, "mousewheel");
    add(&recKey, "key");
    add(&recKeyUp, "keyup");
    add(&recFocusGained, "focusgained");
    add(&recFocusLost, "focuslost");
    add(&recPaint, "paint");
    add(&recCopy, "bcopy");
    class_register(gensym("box"), c);
}

// Symbols are unique per name, so comparing pointers is enough. Other notifications are ignored.
t_zov_err dragNotify(DragWatcher *x, t_symbol *, t_symbol *msg, void *, void *)
{
    if (msg == gensym("startdrag"))
        ++x->starts;
    else if (msg == gensym("enddrag"))
        ++x->ends;
    return ZOV_ERR_NONE;
}

} // namespace

void registerMouseRecorders()
{
    // The static's initialiser runs once per process, however many suites call this from their
    // set-up.
    static bool once = [] {
        registerRecorder(kRecBox, false);
        registerRecorder(kDeltaBox, true);
        // No constructor is given: setUpView allocates the watcher directly and zeroes its
        // counters itself.
        t_class *w = class_new("mousedragwatcher", nullptr, nullptr, sizeof(DragWatcher), nullptr, 0);
        class_addmethod(w, zov::asMethod(&dragNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), w);
        return true;
    }();
    (void)once;
}

} // namespace zovtest
