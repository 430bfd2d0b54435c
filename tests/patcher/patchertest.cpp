/*
 * Starts the layers below the patcher model and turns patchers into text or dictionaries and back
 * for the suites. JSON text is parsed to an outer dictionary, whose inner one is handed to the
 * patcher's constructor as an atom. Start-up happens once per process, so suites share the
 * registered classes and symbols, and it must precede the making of any patcher.
 */
#include "patchertest.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "data/datastartup.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/timestartup.h"
#include "fixturefiles.h"

namespace zovtest {

void PatcherTest::SetUpTestSuite() { startPatcherLayers(); }

void startPatcherLayers()
{
    // Each suite calls this from its set-up, and the flag turns later calls into no-ops.
    static bool started = false;
    if (started)
        return;
    started = true;
    zov::messaging::startup();
    zov::data::addDataStartup();
    zov::time::startScheduling();
    zov::start_files();
    jpatcher_api_init();
}

t_jpatcher *newPatcher()
{
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

t_jpatcher *newPatcherFrom(t_dictionary *inner)
{
    t_atom a = zov::objectAtom(inner);
    return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
}

t_dictionary *innerOf(t_dictionary *outer)
{
    t_object *inner = nullptr;
    if (!outer || dictionary_getdictionary(outer, gensym("patcher"), &inner) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(inner);
}

t_jpatcher *patcherFromJson(const std::string &json)
{
    t_dictionary *outer = dictionary_fromjson(json.c_str());
    t_dictionary *inner = innerOf(outer);
    t_jpatcher *p = inner ? newPatcherFrom(inner) : nullptr;
    // Freed only after the patcher is built, because inner belongs to outer.
    if (outer)
        object_free(outer);
    return p;
}

std::string savedText(t_jpatcher *p)
{
    t_handle h = sysmem_newhandle(0);
    std::string text;
    // The handle may still hold a null pointer, which must not be assigned to a string.
    if (jpatcher_savetohandle(p, h) == ZOV_ERR_NONE && *h)
        text = *h;
    sysmem_freehandle(h);
    return text;
}

t_dictionary *writtenDictionary(t_jpatcher *p)
{
    t_dictionary *outer = dictionary_new();
    jpatcher_appendtodictionary(p, outer);
    return outer;
}

void runQueues()
{
    // Work run from one queue may add to the other, so one pass is not enough. The fixed number of
    // rounds also ends when work keeps rescheduling itself.
    for (int i = 0; i < 4; ++i) {
        sched_dequeue();
        sysqelem_dequeue();
    }
}

std::string fixturePath(const std::string &name)
{
    return fixtureFile(name);
}

std::string fixtureText(const std::string &name)
{
    std::ifstream in(fixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace zovtest
