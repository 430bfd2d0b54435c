/* The registration of the classic classes, in their fixed order, and this layer's start-up.
   A class not built in this layer keeps its place as an empty step that its own layer fills
   with setInitStep.

   There is one step per class, in the fixed order; a class built elsewhere keeps its place as
   an empty step that its layer fills before registration runs. */
#include <cstring>
#include <mutex>

#include "files/patcherload.h"
#include "kernel/classicseams.h"
#include "messaging/hubs.h"
#include "object/obexinit.h"
#include "objects/classicobjects.h"
#include "objects/dictobj.h"
#include "objects/errorlisteners.h"
#include "objects/exprlang.h"
#include "objects/numbers.h"
#include "objects/patcherobjects.h"
#include "objects/preset.h"
#include "objects/print.h"
#include "objects/xmltree.h"
#include "patcher/patchernames.h"
#include "objects/tables.h"

namespace {

// Runs the class registrations in one fixed sequence, once per process. The table pairs a class
// name with its init function, and setInitStep lets another layer replace an entry until
// internals_initclass has started. The two share a lock and a flag, which closes the table once
// registration begins. startup first installs the constructor and listener hooks, then hands over
// three registration functions, internals_initclass among them.
struct Step {
    const char *name;
    zov::objects::InitStep init;
};

/* Guarded by g_stepsLock until internals_initclass has run; read-only afterwards. */
Step g_steps[] = {
    {"menubar", nullptr},   {"loadbang", &loadbang_initclass},   {"send", &send_initclass},
    {"receive", &receive_initclass}, {"value", &value_initclass}, {"print", &print_initclass},
    {"through", &through_initclass}, {"abs", &absval_initclass}, {"accum", &accum_initclass},
    {"active", &active_initclass},    {"bag", &bag_initclass},        {"bangbang", &bangbang_initclass},
    {"change", &change_initclass},    {"closebang", &closebang_initclass},  {"error", &error_initclass},
    {"expr", &expr_initclass},   {"follow", nullptr},     {"freebang", &freebang_initclass},
    {"gate", &gate_initclass}, {"grab", &grab_initclass}, {"if", &ifthen_initclass},
    {"int", &integer_initclass}, {"key", &key_initclass},   {"keyup", &keyup_initclass},
    {"bendin", nullptr},    {"bendout", nullptr},    {"ctlin", nullptr},
    {"ctlout", nullptr},    {"midiformat", &midiformat_initclass}, {"midiin", nullptr},
    {"notein", nullptr},    {"noteout", nullptr},    {"midiparse", &midiparse_initclass},
    {"midiout", nullptr},   {"pgmin", nullptr},      {"pgmout", nullptr},
    {"polyin", nullptr},    {"polyout", nullptr},    {"rtin", nullptr},
    {"sysexin", nullptr},   {"touchin", nullptr},    {"touchout", nullptr},
    {"pack", &pack_initclass}, {"pcontrol", &pcontrol_initclass}, {"pvar", &pvar_initclass},
    {"unpack", &unpack_initclass}, {"trigger", &trigger_initclass}, {"thispatcher", &thispatcher_initclass},
    {"toolfile", nullptr},  {"route", &route_initclass}, {"switch", &switch_initclass},
    {"stripnote", &stripnote_initclass}, {"random", &random_initclass},
};

// Taken from the table itself, so a new entry also enlarges the name list in registrationOrder.
constexpr long STEP_COUNT = sizeof g_steps / sizeof g_steps[0];

std::mutex g_stepsLock;
bool g_registered = false;

} // namespace

extern "C" void internals_initclass(void)
{
    // Held while the steps run. The mutex is not recursive, so an init function must not call
    // setInitStep or internals_initclass itself.
    std::lock_guard<std::mutex> guard(g_stepsLock);
    if (g_registered)
        return;
    g_registered = true;
    for (const Step &step : g_steps) {
        if (step.init)
            step.init();
    }
}

namespace zov::objects {

// Replaces the init function of a named entry and reports whether it did. A null or unknown name
// gives false, as does a call after registration. A null step empties the entry, which the
// registration loop then skips.
bool setInitStep(const char *className, InitStep step)
{
    std::lock_guard<std::mutex> guard(g_stepsLock);
    if (g_registered || !className)
        return false;
    for (Step &s : g_steps) {
        if (std::strcmp(s.name, className) == 0) {
            s.init = step;
            return true;
        }
    }
    return false;
}

// Gives the table's names in order, empty entries included. The array is static, so the caller
// must not free it; count may be null.
const char *const *registrationOrder(long *count)
{
    static const char *names[STEP_COUNT];
    static std::once_flag once;
    // Filled once even when several threads ask together. The table lock is not needed, because
    // setInitStep changes init and leaves name alone.
    std::call_once(once, [] {
        for (long i = 0; i < STEP_COUNT; ++i)
            names[i] = g_steps[i].name;
    });
    if (count)
        *count = STEP_COUNT;
    return names;
}

void installPatcherObjects()
{
    zov::patcher::NameListenerSeams names;
    // The cast holds only if the listener really is a t_pvar.
    names.connect = [](t_object *listener, t_symbol *name) { pvar_connectsym(reinterpret_cast<t_pvar *>(listener), name); };
    names.disconnect = [](t_object *listener, t_symbol *name) {
        pvar_disconnectsym(reinterpret_cast<t_pvar *>(listener), name);
    };
    zov::patcher::setNameListenerSeams(names);
    // The current set is read, changed and written back, so the other loader hooks keep their
    // values.
    zov::files::LoaderSeams loader = zov::files::loaderSeams();
    loader.openedLoad = &opened_load;
    zov::files::setLoaderSeams(loader);
}

void fillMakerSeams()
{
    // Starting from an empty set instead would drop the makers that are not assigned below.
    ClassicSeams seams = classicSeams();
    seams.unpackNew = &unpack_new;
    seams.selectNew = &select_new;
    seams.realNew = &real_new;
    seams.swapNew = &swap_new;
    seams.fswapNew = &fswap_new;
    seams.stripnoteNew = &stripnote_new;
    seams.qpictureNew = &qpicture_new;
    seams.openedNew = &opened_new;
    seams.setclockNew = &setclock_new;
    setClassicSeams(seams);
    installPatcherObjects();
    installPreset();
}

void startup()
{
    fillMakerSeams();
    obex_add_registration_step(ObexStep::XmlTrees, &xmltree_init);
    obex_add_registration_step(ObexStep::DictionaryObjects, &dictobj_initclass);
    // internals_initclass is handed over here, not called; a layer's setInitStep calls must come
    // before it runs.
    obex_add_registration_step(ObexStep::Projects, &internals_initclass);
}

} // namespace zov::objects
