/* Start-up of the collectives layer: its state, the sniffer and the seams of the file layer. */

#include "collectives/collectivesstartup.h"

#include "collectives/bundleproperties.h"
#include "collectives/collectiveinternal.h"
#include "collectives/packages.h"
#include "files/fileformats.h"
#include "kernel/appservices.h"

namespace zov::collectives {

void installSeams()
{
    files::CollectiveSeams seams{};
    seams.ofVolume = &ofVolume;
    seams.tempFolder = &instanceTempFolder;
    seams.fileSearch = &fileSearch;
    seams.getType = &getType;
    seams.openFile = &openFile;
    seams.open = &openCollective;
    seams.openSysfile = &openSysfile;
    seams.load = &load;
    seams.reference = &reference;
    seams.dereference = &dereference;
    seams.volumeOf = &volumeOf;
    seams.sourceType = &sourceType;
    seams.collectiveLoadLocate = &collectiveLoadLocate;
    seams.verifyVersion = &verifyVersion;
    seams.extLoad = &extLoad;
    seams.unfreezeDevice = &unfreezeDevice;
    seams.fileOfVolume = &fileOfVolume;
    seams.openFirstEntry = &openFirstEntry;
    files::setCollectiveSeams(seams);
}

void start()
{
    State &s = state();
    s.volumeCounter = kFirstVolume;
    if (!s.open) {
        s.open = linklist_new();
        linklist_flags(s.open, OBJ_FLAG_REF);
    }
    collectiveClass();
    entryClass();
    registerArchiveClass();
    // The registry keeps the first sniffer given for a type, so a second start adds nothing.
    static const unsigned short magic[] = {'z', 'v', '@', 'c'};
    fileformat_installsniffer(fourcc("zv@c"), nullptr, 4, magic);
    if (!s.tempFolder)
        createTempFolder();
    installSeams();
    // The search path's start-up step asked for the packages before this layer was there.
    startPackages();
}

} // namespace zov::collectives

extern "C" void xpcoll_init(void)
{
    zov::collectives::start();
    zov::app::installQuitTask(reinterpret_cast<method>(+[] { zov::collectives::removeTempFolder(); }), nullptr);
}
