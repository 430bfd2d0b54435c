/* The patcher class's seams to the layers above it, with what it answers without them. */
#include "patcher/patcherseams.h"

#include <mutex>
#include <vector>

#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "patcher/standins.h"

namespace zov::patcher {

namespace {

// Builds a full set in which no member is null, so code calling through the seams needs no null
// test. The lambdas capture nothing, which is what lets them convert to plain function pointers.
PatcherSeams defaults()
{
    PatcherSeams s;
    s.toolbarFlags = [](t_symbol *) -> long { return -1; };
    // Both outputs are written even though there are no names, so the caller never reads an unset
    // count or frees a stray pointer.
    s.templateNames = [](long *ac, t_atom **av) -> t_zov_err {
        *ac = 0;
        *av = nullptr;
        return ZOV_ERR_NONE;
    };
    s.systemFontName = [] { return gensym("Lato Regular"); };
    s.inHostSequencer = [](t_object *) -> long { return 0; };
    s.windowsShow = [] { return false; };
    s.hint = [](t_symbol *, t_symbol *) -> t_symbol * { return nullptr; };
    s.topWindow = []() -> t_object * { return nullptr; };
    s.viewPatcher = [](t_object *) -> t_object * { return nullptr; };
    s.parameterHub = &standInParameterHub;
    s.audioHostClasses = [] {};
    s.projectFromDictionary = [](t_object *, t_dictionary *) -> t_object * { return nullptr; };
    s.projectFromDevice = [](t_symbol *, t_object *) -> t_object * { return nullptr; };
    s.renewSnippetInfo = [](t_object *, t_dictionary *) {};
    s.snippetWritten = [](t_dictionary *, const char *, short) {};
    return s;
}

PatcherSeams g_seams = defaults();

std::mutex g_setupLock;
std::vector<void (*)()> g_setups; /* guarded by g_setupLock */
bool g_setupsRan = false;         /* guarded by g_setupLock */

} // namespace

// Null members fall back to the defaults, not to what was installed before. Setting a fresh struct
// with one member filled therefore resets all the others.
void setPatcherSeams(const PatcherSeams &seams)
{
    PatcherSeams d = defaults();
    PatcherSeams s = seams;
    zov::keepDefaultWhenNull(s.toolbarFlags, d.toolbarFlags);
    zov::keepDefaultWhenNull(s.templateNames, d.templateNames);
    zov::keepDefaultWhenNull(s.systemFontName, d.systemFontName);
    zov::keepDefaultWhenNull(s.inHostSequencer, d.inHostSequencer);
    zov::keepDefaultWhenNull(s.windowsShow, d.windowsShow);
    zov::keepDefaultWhenNull(s.hint, d.hint);
    zov::keepDefaultWhenNull(s.topWindow, d.topWindow);
    zov::keepDefaultWhenNull(s.viewPatcher, d.viewPatcher);
    zov::keepDefaultWhenNull(s.parameterHub, d.parameterHub);
    zov::keepDefaultWhenNull(s.audioHostClasses, d.audioHostClasses);
    zov::keepDefaultWhenNull(s.projectFromDictionary, d.projectFromDictionary);
    zov::keepDefaultWhenNull(s.projectFromDevice, d.projectFromDevice);
    zov::keepDefaultWhenNull(s.renewSnippetInfo, d.renewSnippetInfo);
    zov::keepDefaultWhenNull(s.snippetWritten, d.snippetWritten);
    g_seams = s;
}

// The reference is to the live set, so a later setPatcherSeams shows through it; copy it before
// changing a member.
const PatcherSeams &patcherSeams() { return g_seams; }

void addBoxClassSetup(void (*setup)())
{
    if (!setup)
        return;
    {
        std::lock_guard<std::mutex> hold(g_setupLock);
        if (!g_setupsRan) {
            g_setups.push_back(setup);
            return;
        }
    }
    // Runs after the lock is released, because std::mutex is not recursive and a set-up may itself
    // add another.
    setup();
}

void runBoxClassSetups()
{
    std::vector<void (*)()> setups;
    {
        // Setting the flag and taking the list under one lock means a set-up is either in this
        // batch or run by addBoxClassSetup, never both or neither. The swap leaves the shared list
        // empty, so a second call runs nothing again.
        std::lock_guard<std::mutex> hold(g_setupLock);
        g_setupsRan = true;
        setups.swap(g_setups);
    }
    for (auto setup : setups)
        setup();
}

} // namespace zov::patcher

// Looks the hub function up at each call, so a layer installed later takes effect at once.
t_object *parameter_get_hub_for_patcher(t_object *patcher, long create)
{
    return zov::patcher::patcherSeams().parameterHub(patcher, create);
}
