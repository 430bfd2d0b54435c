/* Start-up (zov::start_files) installs this layer's PathSeams (the support folder and its 19
   package content folders, the application folder, path_build for the default list, the
   "__locatefile_extended_flags__" and "__path_getsearchpath_forcontext__" bindings) before
   path_init, then calls path_buildcache. */

#include "files/filesstartup.h"

#include "files/charset.h"
#include "files/classload.h"
#include "files/externals.h"
#include "files/fileformats.h"
#include "files/filewatcher.h"
#include "files/nametable.h"
#include "files/obfile.h"
#include "files/pathcache.h"
#include "files/pathinternal.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "files/startupfolders.h"
#include "object/obexinit.h"
#include "object/objectseams.h"

namespace zov {

void install_file_seams()
{
    files::PathSeams seams = files::pathSeams();
    files::fillSearchPathSeams(seams);
    files::setPathSeams(seams);
    files::installStartupSeams(); // single-document mode and the version, read by path_init
    // Classes not yet registered load from externals on the search path; the file watcher's
    // events bundle loads like any other bundle.
    ObjectSeams objectSeams = zov::objectSeams();
    objectSeams.loadClass = &files::loadClassFromSearchPath;
    setObjectSeams(objectSeams);
    files::setEventsBundleLoader(&files::bundleFunctionAt);
    // Names that are no class load as externals or abstractions from the search path.
    files::installLoaderAsNewload();
    // A classic external's class takes the further names the object-name table gives its file.
    files::installNameTable();
}

void start_files()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    obex_add_registration_step(ObexStep::FileObjects, &obfile_init);
    start_object_system();
    charset_init();
    fileformat_init(); // the formats and the file kinds before paths are used
    install_file_seams();
    path_getappfileref();
    path_init();
    path_buildcache();
}

} // namespace zov
