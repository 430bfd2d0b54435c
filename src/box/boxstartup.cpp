/* The box layer joins the patcher model: its classes, and the seams the patcher and the
   kernel left for it. */
#include <mutex>

#include "box/boxassist.h"
#include "box/boxinternal.h"
#include "box/bpatcher.h"
#include "box/inoutlet.h"
#include "box/objectbox.h"
#include "kernel/appservices.h"
#include "kernel/classicseams.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchermoveboxes.h"
#include "patcher/patchernotify.h"
#include "toolkit/textfield.h"

using namespace zov::box;

namespace {

// The seams below receive plain objects, so this test guards their casts to t_jbox. The o_messlist
// check comes first because object_class is asked only about an object that has a class pointer.
bool isBox(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c);
}

void fillPatcherSeams()
{
    // A freed box leaves the id and name tables in jbox_free, not on its "free" notification:
    // that one also arrives inside the global region, which must not take the tables' locks.
    zov::patcher::BoxSeams seams;
    seams.offsetObject = [](t_jpatcher *p, t_object *box) {
        if (isBox(box))
            jpatcher_offsetobject(p, box);
    };
    seams.markPlaceholder = [](t_object *box) {
        if (isBox(box))
            asBox(box)->b_bogus = 1;
    };
    seams.setHidden = [](t_object *box, long hidden) {
        if (isBox(box))
            asBox(box)->b_hidden = hidden ? 1 : 0;
    };
    // A patcher whose markbit is 0 has no mark in use, so no box counts as marked. Otherwise the
    // bit is tested within b_temp: markbit 4 with b_temp 6 gives true, with b_temp 3 false.
    seams.isMarked = [](t_jpatcher *p, t_object *box) {
        return isBox(box) && p->markbit && (asBox(box)->b_temp & p->markbit) != 0;
    };
    seams.quickControl = [](t_object *box, t_object *view, long inlet, t_symbol *name) {
        if (isBox(box))
            jbox_quickref_makeobject(asBox(box), view, inlet, name);
    };
    zov::patcher::setBoxSeams(seams);

    // Starts from the services already installed and changes two members, so those set by other
    // layers survive. Building a fresh structure here would drop them.
    zov::app::PatcherServices services = zov::app::patcherServices();
    services.patcherOfBox = [](t_object *box) { return isBox(box) ? asBox(box)->b_patcher : nullptr; };
    // No patcher is passed because this service is given only the object.
    services.storedBox = [](t_object *o) { return jpatcher_getjboxfromobj(nullptr, o); };
    zov::app::setPatcherServices(services);
}

void fillTextFieldSeams()
{
    zov::toolkit::TextFieldSeams seams = zov::toolkit::textFieldSeams();
    // An owner that is not a box has no patcher to report, and the text field gets null.
    seams.ownerPatcher = [](t_object *owner) { return isBox(owner) ? asBox(owner)->b_patcher : nullptr; };
    seams.validateRects = [](t_object *owner) {
        if (isBox(owner))
            jbox_validaterects(asBox(owner));
    };
    seams.boxNotify = [](t_object *patcher, t_object *owner, t_symbol *what) {
        jpatcher_boxnotify(reinterpret_cast<t_jpatcher *>(patcher), owner, what);
    };
    zov::toolkit::setTextFieldSeams(seams);
}

} // namespace

// May be called repeatedly and from several threads: the first call does the work, and a
// concurrent caller waits in call_once until it is finished. The classes are registered before the
// patcher and text field seams are filled, so those seams are not installed ahead of the box
// classes they serve.
extern "C" void jbox_api_init(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        textfield_initclass();
        registerPlaceholders();
        jinlet_initclass();
        joutlet_initclass();
        jbpatcher_initclass();
        zov::ClassicSeams classic = zov::classicSeams();
        // Set before jnewobj_initclass runs; the other classic seams are copied back unchanged.
        classic.comletNew = &comlet_new;
        zov::setClassicSeams(classic);
        jnewobj_initclass();
        fillPatcherSeams();
        fillTextFieldSeams();
    });
}
