/* Each message stores one value or hands it to the layer that keeps it. Values that cannot be
   meant are ignored without a post: a refresh rate or width ratio that is not finite and
   positive, box colour indexes outside the table. Colour components are clamped to 0-255
   before they are shifted into the table's 16 bits. */

#include "app/zovsettingmessages.h"
#include "app/zovoptions.h"
#include "app/appswitches.h"
#include "app/cocoautils.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "box/boxcolors.h"
#include "box/jbox.h"
#include "files/externals.h"
#include "graphics/jgraphics.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "time/inputstate.h"
#include "time/lowqueue.h"
#include "toolkit/desktop.h"
#include "toolkit/fonttables.h"

namespace zov::app {

namespace {

// Carries out the application object's setting messages, which settingRows maps to handlers and
// zovSettingRows hands out. A value ends up in g_settings, in a global shared with other layers,
// or in a direct call to the toolkit, colour and font code. The getters reply to the receiver
// named in their argument. Actions that belong to the platform go through a replaceable table of
// services, which is copied under g_servicesLock and called once the lock is free; a handler whose
// service is empty does nothing.
ZovSettings g_settings;

/* The platform glue's, until a caller installs others. */
SettingServices glueServices()
{
    // Just the menu bar, cursor and edit menu entries are filled in here; the others keep the
    // defaults of SettingServices, which is why each handler tests its entry before calling it.
    SettingServices s;
    s.showMenuBar = [](bool show) { cocoa_utils_showmenubar(show ? 1 : 0); };
    s.showCursor = [](bool show) { show ? cocoa_utils_showcursor() : cocoa_utils_hidecursor(); };
    s.editMenuStatus = [] { cocoa_utils_editmenustatus(); };
    return s;
}

std::mutex g_servicesLock;
SettingServices g_services = glueServices(); /* guarded by g_servicesLock */

// Returns a copy, so the lock is released before any service is called. A service may then call
// setSettingServices without locking itself out, and a replacement made meanwhile does not disturb
// the call in progress.
SettingServices services()
{
    std::lock_guard<std::mutex> guard(g_servicesLock);
    return g_services;
}

// The global holds a period in milliseconds, not a rate. It is a plain double, so the builtin is
// what keeps another thread from reading a half-written value.
void storeFlushRate(double period) { __atomic_store(&g_zov_flushrate, &period, __ATOMIC_RELAXED); }

double loadFlushRate()
{
    double period = 0;
    __atomic_load(&g_zov_flushrate, &period, __ATOMIC_RELAXED);
    return period;
}

// Turns a rate per second into a period in milliseconds, keeps it and gives it to the desktop: 50
// becomes 20 ms. A rate of 0 stores nothing and applies the period already kept once more.
void zov_refreshrate(t_object *, double rate)
{
    if (rate == 0) {
        zov::toolkit::Desktop::setWindowRefreshPeriod(loadFlushRate());
        return;
    }
    // A NaN does not equal 0, so it passes the branch above and is stopped here.
    if (!std::isfinite(rate) || rate < 0)
        return;
    const double period = 1000.0 / rate;
    // A finite rate can still be too small: 1000 / 1e-310 overflows to infinity.
    if (!std::isfinite(period))
        return;
    storeFlushRate(period);
    zov::toolkit::Desktop::setWindowRefreshPeriod(period);
}

// Turns the period back into a rate, 20 ms giving 50. A stored period of 0 answers 0, where the
// division would give infinity.
void zov_getrefreshrate(t_object *, t_symbol *receiver)
{
    const double period = loadFlushRate();
    replyFloat(receiver, period == 0 ? 0.0 : 1000.0 / period);
}

void zov_enablerefresh(t_object *, t_atom_long on) { g_settings.flush.store(on != 0); }
void zov_getenablerefresh(t_object *, t_symbol *receiver) { replyInt(receiver, g_settings.flush.load() ? 1 : 0); }
void zov_debugrepaints(t_object *, t_atom_long on) { zov::toolkit::Desktop::setDebugRepaints(on != 0); }
void zov_coalescerepaintrectangles(t_object *, t_atom_long on)
{
    zov::toolkit::Desktop::setCoalesceRepaintRectangles(on != 0);
}
void zov_triggerrepaintsfrommainthread(t_object *, t_atom_long on)
{
    zov::toolkit::Desktop::setTriggerRepaintsFromMainThread(on != 0);
}
void zov_setscrollmultiplier(t_object *, double m) { zov::toolkit::Desktop::setScrollMultiplier(static_cast<float>(m)); }
void zov_setdefaultscrollbarwidth(t_object *, t_atom_long w) { g_settings.scrollbarWidth.store(static_cast<long>(w)); }

// The value is cut to 16 bits before the test, so the test sees what would be stored: 40000
// becomes -25536 and is ignored. 101 is the smallest width accepted, and a rejected one leaves the
// earlier width in place.
void zov_setdefaultpatcherwidth(t_object *, t_atom_long w)
{
    const auto width = static_cast<short>(w);
    if (width >= 101)
        g_settings.patcherWidth.store(width);
}

void zov_getdefaultpatcherwidth(t_object *, t_symbol *receiver) { replyInt(receiver, g_settings.patcherWidth.load()); }

// Follows the same rule as the width: cut to 16 bits first, then kept only from 101 upwards.
void zov_setdefaultpatcherheight(t_object *, t_atom_long h)
{
    const auto height = static_cast<short>(h);
    if (height >= 101)
        g_settings.patcherHeight.store(height);
}

void zov_getdefaultpatcherheight(t_object *, t_symbol *receiver) { replyInt(receiver, g_settings.patcherHeight.load()); }

// The comparison alone would let positive infinity through, hence the isfinite test. A rejected
// ratio leaves the earlier one in force.
void zov_fixwidthratio(t_object *, double ratio)
{
    if (std::isfinite(ratio) && ratio > 0)
        __atomic_store(&g_zov_fixwidthratio, &ratio, __ATOMIC_RELAXED);
}

// Reads with the builtin that matches the store in zov_fixwidthratio, since the global is a plain
// double that another thread may be writing.
void zov_getfixwidthratio(t_object *, t_symbol *receiver)
{
    double ratio = 0;
    __atomic_load(&g_zov_fixwidthratio, &ratio, __ATOMIC_RELAXED);
    replyFloat(receiver, ratio);
}

void zov_importfontscale(t_object *, double) {}
void zov_getimportfontscale(t_object *, t_symbol *receiver) { replyFloat(receiver, g_settings.importFontScale.load()); }
// Serves both "autoboxedit" and "autoboxedit_patching", so the two names set one and the same
// flag; their getters share a handler as well.
void zov_autoboxedit(t_object *, t_atom_long on) { g_settings.autoBoxEditPatching.store(on != 0); }
void zov_getautoboxedit(t_object *, t_symbol *receiver) { replyInt(receiver, g_settings.autoBoxEditPatching.load()); }
void zov_selecttextonclick(t_object *, t_atom_long on) { g_settings.selectTextOnClickPatching.store(on != 0); }
void zov_getselecttextonclick(t_object *, t_symbol *receiver)
{
    replyInt(receiver, g_settings.selectTextOnClickPatching.load());
}
void zov_setmirrortoconsole(t_object *, t_atom_long on) { setMirrorToConsole(on != 0); }
void zov_getmirrortoconsole(t_object *, t_symbol *receiver) { replyInt(receiver, mirrorToConsole() ? 1 : 0); }
// The setting is kept the other way round: 1 stores false in noStatusItem, and 0 stores true.
void zov_zovinwmenu(t_object *, t_atom_long on) { g_settings.noStatusItem.store(on == 0); }

void zov_hidemenubar(t_object *)
{
    // The entry is copied out of the temporary that services() returns, so it remains usable after
    // the temporary is gone.
    if (auto show = services().showMenuBar)
        show(false);
}

void zov_showmenubar(t_object *)
{
    if (auto show = services().showMenuBar)
        show(true);
}

/* The flag balances hiding and showing: the platform cursor counts, so two hides would need
   two shows. */
void zov_hidecursor(t_object *)
{
    // exchange sets the flag and returns its old value in one step, so of two threads hiding at
    // once only one reaches the service.
    if (g_settings.cursorHidden.exchange(true))
        return;
    if (auto show = services().showCursor)
        show(false);
}

void zov_showcursor(t_object *)
{
    // Stops when the flag is already clear, so a show is passed on once for each hide, however
    // often the message comes.
    if (!g_settings.cursorHidden.exchange(false))
        return;
    if (auto show = services().showCursor)
        show(true);
}

// Packs the two coordinates into one 32-bit number, a in the upper half and b in the lower: 10 and
// 20 give 10 * 65536 + 20 = 655380. Masking to 16 bits keeps a negative b from spilling into a's
// half.
void zov_movecursor(t_object *, t_atom_long a, t_atom_long b)
{
    const auto packed = static_cast<uint32_t>((static_cast<uint32_t>(a) & 0xffffu) << 16 | (static_cast<uint32_t>(b) & 0xffffu));
    // Going through int32_t keeps the sign when long is wider: a = -1 with b = 0 gives -65536 and
    // not a large positive number.
    movecursor(static_cast<long>(static_cast<int32_t>(packed)));
}

// Hands the coordinates over as two separate numbers, unlike zov_movecursor, which packs them.
void zov_pupdate(t_object *, t_atom_long x, t_atom_long y)
{
    if (auto set = services().setMousePosition)
        set(static_cast<long>(x), static_cast<long>(y));
}

// Lets a message with one integer argument be accepted without changing anything; the other
// handlers with "nothing" in their names do the same for other argument lists.
void zov_nothing_long(t_object *, t_atom_long) {}
void zov_nothing_4(t_object *, t_atom_long, t_atom_long, t_atom_long, t_atom_long) {}

// Moves an 8-bit component into the upper byte of 16 bits: 200 becomes 51200, 300 is held at 255
// and becomes 65280, and -5 becomes 0. The clamp has to come before the shift, or bits above the
// eighth would be lost and give an unrelated colour.
unsigned short component(t_atom_long v) { return static_cast<unsigned short>(std::clamp<t_atom_long>(v, 0, 255) << 8); }

// Indexes 1 to 15 can be set. Index 0 can be read with zov_getboxcolor but not changed here.
void zov_boxcolor(t_object *, t_atom_long index, t_atom_long r, t_atom_long g, t_atom_long b, t_atom_long save)
{
    if (index < 1 || index > 15)
        return;
    t_rgb16 c{component(r), component(g), component(b)};
    boxcolor_setcolor(static_cast<long>(index), &c, save ? 1 : 0);
}

void zov_getboxcolor(t_object *, t_atom_long index, t_symbol *receiver)
{
    if (index < 0 || index > 15)
        return;
    // Starts as zero, so the reply is well defined even if the lookup leaves the colour untouched.
    t_rgb16 c{};
    box_getcolor(nullptr, static_cast<long>(index), &c);
    t_atom list[3];
    // Shifting down by 8 undoes component(): 51200 goes out as 200 again, so a colour that was
    // read can be sent back unchanged.
    atom_setlong(list, c.red >> 8);
    atom_setlong(list + 1, c.green >> 8);
    atom_setlong(list + 2, c.blue >> 8);
    replyMessage(receiver, gensym("list"), 3, list);
}

// Needs exactly five atoms: the colour's name and the four components that atoms_to_jrgba reads
// from argv + 1. Nothing is defined if their conversion fails.
void zov_setcolor(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc != 5 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym)
        return;
    t_jrgba on{};
    if (atoms_to_jrgba(4, argv + 1, &on) != ZOV_ERR_NONE)
        return;
    t_jrgba oldOn{}, off{};
    // The message carries only the "on" colour. A name that is already defined keeps its "off"
    // colour, and a new one uses the same colour for both; oldOn is fetched just because the call
    // returns the pair.
    if (jcolor_getcolor(argv[0].a_w.w_sym, &oldOn, &off) != 0)
        off = on;
    zov::graphics::jcolor_define(argv[0].a_w.w_sym, on, off, 0);
}

void zov_favoritefont(t_object *, t_symbol *font)
{
    if (auto add = services().favoriteFont)
        add(font);
}

void zov_fontinfo(t_object *, t_atom_long number, t_symbol *font) { fontinfo_add(nullptr, static_cast<long>(number), font); }

void zov_nothing_sym(t_object *, t_symbol *) {}
void zov_showstylemap(t_object *, t_atom_long v) { g_settings.showStyleMap.store(static_cast<char>(v)); }

void zov_editmenustatus(t_object *)
{
    if (auto status = services().editMenuStatus)
        status();
}

// The first atom is passed by itself and the rest as a counted list: three atoms give argv and the
// two that follow. A first atom with nothing after it is ignored.
void zov_shortcut(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv)
        return;
    shortcut_addentry(argv, argc - 1, argv + 1);
}

void zov_lowprioritycollectives(t_object *, t_atom_long on) { g_settings.lowPriorityCollectives.store(on != 0); }
void zov_useslowbutcompletesearching(t_object *, t_atom_long on) { g_settings.slowButCompleteSearching.store(on != 0); }
void zov_sortpatcherdictonsave(t_object *, t_atom_long on) { g_settings.sortPatcherDictOnSave.store(on != 0); }
void zov_getenablepathcache(t_object *, t_symbol *receiver) { replyInt(receiver, g_settings.enablePathCache.load()); }
void zov_dbenable(t_object *, t_atom_long on) { g_settings.databaseEnabled.store(on != 0); }
void zov_userprefcfminstall(t_object *, t_atom_long v) { g_settings.cfmInstallQuestion.store(static_cast<char>(v)); }
void zov_disablecfmobjects(t_object *, t_atom_long v)
{
    // The value is cut to a char before it is widened to the global's short, so only its low 8
    // bits count: 1 stays 1 and 256 becomes 0.
    __atomic_store_n(&g_zov_nocfmload, static_cast<short>(static_cast<char>(v)), __ATOMIC_RELAXED);
}
void zov_nothing_atoms(t_object *, t_symbol *, long, t_atom *) {}

// Passes the number itself and not an on/off flag, so the service can tell values other than 0 and
// 1 apart.
void dumpCollectiveDirectories(t_object *, t_atom_long on)
{
    if (auto debug = services().collectiveDebug)
        debug(static_cast<long>(on));
}

// The table marks the argument as optional and the name is not tested here, so an installed
// service must cope with a message sent without one.
void zov_settranslation(t_object *, t_symbol *name)
{
    if (auto set = services().setTranslation)
        set(name);
}

// Some rows point straight at functions of other layers, such as menu_setoption and
// fontinfo_makefile; changing their parameters means changing the type list here too. Several
// names may share one handler.
const ZovMessage settingRows[] = {
    {"refreshrate", asMethod(&zov_refreshrate), {ATOM_FLOAT}},
    {"getrefreshrate", asMethod(&zov_getrefreshrate), {ATOM_SYMBOL}},
    {"enablerefresh", asMethod(&zov_enablerefresh), {ATOM_LONG}},
    {"getenablerefresh", asMethod(&zov_getenablerefresh), {ATOM_SYMBOL}},
    {"debugrepaints", asMethod(&zov_debugrepaints), {ATOM_LONG}},
    {"coalescerepaintrectangles", asMethod(&zov_coalescerepaintrectangles), {ATOM_LONG}},
    {"triggerrepaintsfrommainthread", asMethod(&zov_triggerrepaintsfrommainthread), {ATOM_LONG}},
    {"setscrollmultiplier", asMethod(&zov_setscrollmultiplier), {ATOM_FLOAT}},
    {"setdefaultscrollbarwidth", asMethod(&zov_setdefaultscrollbarwidth), {ATOM_LONG}},
    {"setdefaultpatcherwidth", asMethod(&zov_setdefaultpatcherwidth), {ATOM_LONG}},
    {"getdefaultpatcherwidth", asMethod(&zov_getdefaultpatcherwidth), {ATOM_SYMBOL}},
    {"setdefaultpatcherheight", asMethod(&zov_setdefaultpatcherheight), {ATOM_LONG}},
    {"getdefaultpatcherheight", asMethod(&zov_getdefaultpatcherheight), {ATOM_SYMBOL}},
    {"fixwidthratio", asMethod(&zov_fixwidthratio), {ATOM_FLOAT}},
    {"getfixwidthratio", asMethod(&zov_getfixwidthratio), {ATOM_SYMBOL}},
    {"importfontscale", asMethod(&zov_importfontscale), {ATOM_FLOAT}},
    {"getimportfontscale", asMethod(&zov_getimportfontscale), {ATOM_SYMBOL}},
    {"autoboxedit", asMethod(&zov_autoboxedit), {ATOM_LONG}},
    {"autoboxedit_patching", asMethod(&zov_autoboxedit), {ATOM_LONG}},
    {"getautoboxedit", asMethod(&zov_getautoboxedit), {ATOM_SYMBOL}},
    {"getautoboxedit_patching", asMethod(&zov_getautoboxedit), {ATOM_SYMBOL}},
    {"selecttextonclick_patching", asMethod(&zov_selecttextonclick), {ATOM_LONG}},
    {"getselecttextonclick_patching", asMethod(&zov_getselecttextonclick), {ATOM_SYMBOL}},
    {"setmirrortoconsole", asMethod(&zov_setmirrortoconsole), {ATOM_LONG}},
    {"getmirrortoconsole", asMethod(&zov_getmirrortoconsole), {ATOM_SYMBOL}},
    {"setfloatzovwindow", asMethod(&zov_nothing_long), {ATOM_LONG}},
    {"getfloatzovwindow", asMethod(&zov_nothing_sym), {ATOM_SYMBOL}},
    {"setzovwindowsize", asMethod(&zov_nothing_4), {ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG}},
    {"setfinderwindowsize", asMethod(&zov_nothing_4), {ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG}},
    {"setcollwindowsize", asMethod(&zov_nothing_4), {ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG}},
    {"zovinwmenu", asMethod(&zov_zovinwmenu), {ATOM_LONG}},
    {"hidemenubar", asMethod(&zov_hidemenubar), {}},
    {"showmenubar", asMethod(&zov_showmenubar), {}},
    {"hidecursor", asMethod(&zov_hidecursor), {}},
    {"showcursor", asMethod(&zov_showcursor), {}},
    {"movecursor", asMethod(&zov_movecursor), {ATOM_LONG_OPT, ATOM_LONG_OPT}},
    {"pupdate", asMethod(&zov_pupdate), {ATOM_LONG, ATOM_LONG}},
    {"modifiers", asMethod(&zov_nothing_long), {ATOM_LONG}},
    {"boxcolor", asMethod(&zov_boxcolor), {ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG}},
    {"getboxcolor", asMethod(&zov_getboxcolor), {ATOM_LONG, ATOM_SYMBOL}},
    {"setcolor", asMethod(&zov_setcolor), {ATOM_VARLIST}},
    {"favoritefont", asMethod(&zov_favoritefont), {ATOM_SYMBOL}},
    {"fontinfo", asMethod(&zov_fontinfo), {ATOM_LONG, ATOM_SYMBOL}},
    {"fontinfomake", asMethod(&fontinfo_makefile), {ATOM_SYMBOL}},
    {"fontinfomakecode", asMethod(&fontinfo_makecode), {ATOM_SYMBOL}},
    {"showstylemap", asMethod(&zov_showstylemap), {ATOM_LONG}},
    {"editmenustatus", asMethod(&zov_editmenustatus), {}},
    {"setoption", asMethod(&menu_setoption), {ATOM_VARLIST}},
    {"shortcut", asMethod(&zov_shortcut), {ATOM_VARLIST}},
    {"lowprioritycollectives", asMethod(&zov_lowprioritycollectives), {ATOM_LONG}},
    {"useslowbutcompletesearching", asMethod(&zov_useslowbutcompletesearching), {ATOM_LONG}},
    {"sortpatcherdictonsave", asMethod(&zov_sortpatcherdictonsave), {ATOM_LONG}},
    {"enablepathcache", asMethod(&zov_nothing_long), {ATOM_LONG}},
    {"getenablepathcache", asMethod(&zov_getenablepathcache), {ATOM_SYMBOL}},
    {"db.enable", asMethod(&zov_dbenable), {ATOM_LONG}},
    {"userprefcfminstall", asMethod(&zov_userprefcfminstall), {ATOM_LONG}},
    {"disablecfmobjects", asMethod(&zov_disablecfmobjects), {ATOM_LONG}},
    {"portenforce", asMethod(&zov_nothing_atoms), {ATOM_VARLIST}},
    {"setencrypt", asMethod(&zov_nothing_atoms), {ATOM_VARLIST}},
    {"dumpxpcolls", asMethod(&dumpCollectiveDirectories), {ATOM_LONG}},
    {"settranslation", asMethod(&zov_settranslation), {ATOM_SYMBOL_OPT}},
};

} // namespace

// The count is taken from the array itself, so it stays right when rows are added or removed.
ZovMessageRows zovSettingRows() { return {settingRows, std::size(settingRows)}; }
// Gives out the live object and not a copy: what is changed through the reference is what the
// getters answer next.
ZovSettings &zovSettings() { return g_settings; }

// Replaces the whole table, the platform's entries included: a caller that fills in only
// favoriteFont leaves the other entries at their SettingServices defaults. Handlers that already
// hold a copy finish with the old services.
void setSettingServices(const SettingServices &s)
{
    std::lock_guard<std::mutex> guard(g_servicesLock);
    g_services = s;
}

} // namespace zov::app
