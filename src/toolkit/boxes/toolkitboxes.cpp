/*
 * Hands the patcher the set-up function of each toolkit box class, so that the patcher learns of
 * these classes without including their headers itself. install() passes addresses and keeps no
 * state of its own; the one other call in it installs the data view's cells. A new box class needs
 * both its header included here and its own addBoxClassSetup line in install(), since nothing is
 * collected automatically.
 */
#include "toolkit/boxes/toolkitboxes.h"

#include "patcher/patcherseams.h"
#include "toolkit/boxes/calendargrid.h"
#include "toolkit/boxes/calendarstream.h"
#include "toolkit/boxes/clickscreen.h"
#include "toolkit/boxes/closebutton.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkit/boxes/datatest.h"
#include "toolkit/boxes/datatree.h"
#include "toolkit/boxes/dictview.h"
#include "toolkit/boxes/filldemo.h"
#include "toolkit/boxes/glbox.h"
#include "toolkit/boxes/playcircle.h"
#include "toolkit/boxes/results.h"
#include "toolkit/dataviewcells/cells.h"
#include "toolkit/boxes/playlist.h"
#include "toolkit/boxes/rectbar.h"
#include "toolkit/boxes/svgcolor.h"

namespace zov::toolkitboxes {

void install()
{
    zov::patcher::addBoxClassSetup(&playcircle_initclass);
    zov::patcher::addBoxClassSetup(&closebutton_initclass);
    zov::patcher::addBoxClassSetup(&calendargrid_initclass);
    zov::patcher::addBoxClassSetup(&filldemo_initclass);
    zov::patcher::addBoxClassSetup(&clickscreen_initclass);
    zov::patcher::addBoxClassSetup(&colorpalette_initclass);
    zov::patcher::addBoxClassSetup(&jdatatest_initclass);
    zov::patcher::addBoxClassSetup(&results_initclass);
    // The one entry that is a direct call and not an address handed over: its work starts here,
    // after the eight set-ups above have been added and before the nine below.
    zov::toolkit::installDataViewCells();
    zov::patcher::addBoxClassSetup(&rectbar_initclass);
    zov::patcher::addBoxClassSetup(&svgcolor_initclass);
    zov::patcher::addBoxClassSetup(&draglist_initclass);
    zov::patcher::addBoxClassSetup(&calendarstream_initclass);
    zov::patcher::addBoxClassSetup(&dictview_initclass);
    zov::patcher::addBoxClassSetup(&dvwindow_initclass);
    zov::patcher::addBoxClassSetup(&jdatatree_initclass);
    zov::patcher::addBoxClassSetup(&jdatatreetest_initclass);
    zov::patcher::addBoxClassSetup(&jglbox_initclass);
}

} // namespace zov::toolkitboxes
