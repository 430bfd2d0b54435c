/* What the box and object-box benchmarks start before they make anything: every layer a
   patcher stands on, and the patcher classes. */
#ifndef ZOV_BENCH_PATCHERLAYERS_H
#define ZOV_BENCH_PATCHERLAYERS_H

#include <string>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/filesstartup.h"
#include "kernel/symbols.h"
#include "messaging/messagingstartup.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace zovbench {

/* Once per process; answers true the first time, so the caller registers its classes once. */
inline bool startPatcherLayers()
{
    static bool started = false;
    if (started)
        return false;
    started = true;
    zov::messaging::startup();
    zov::data::addDataStartup();
    zov::time::startScheduling();
    zov::start_files();
    jpatcher_api_init();
    return true;
}

/* A patcher of these box dictionaries (JSON objects, comma-separated), as a file makes it. */
inline t_jpatcher *patcherOfBoxes(const std::string &boxes)
{
    t_dictionary *d = dictionary_fromjson((R"({"boxes": [)" + boxes + "]}").c_str());
    t_atom a = zov::objectAtom(d);
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    object_free(d);
    return p;
}

} // namespace zovbench

#endif
