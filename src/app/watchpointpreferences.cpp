/*
 * Connects preference entries to the settings of the cords and the tap window.
 * installWatchpointPreferences registers a getter and a setter for each preference: getters answer
 * in the caller's atom array, setters store the value or pass it on. The wiggle time is held here,
 * and the patcher layer reads it through a callback. Column widths bypass the entries and go
 * through two functions handed to the window.
 */
#include "app/watchpointpreferences.h"

#include <algorithm>

#include "app/preferences.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "patcher/patchlineanimation.h"
#include "view/cordpaths.h"
#include "view/watchpointwindow.h"

namespace zov::app {

namespace {

constexpr const char *kWidthsFile = "tapwindow.zovpref";

t_zov_err getRect(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(4, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    const std::array<double, 4> r = zov::view::tapWindowRect();
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*argv + i, r[static_cast<size_t>(i)]);
    *argc = 4;
    return ZOV_ERR_NONE;
}

t_zov_err setRect(t_object *, t_object *, long argc, t_atom *argv)
{
    zov::view::setTapWindowRect(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err answerLong(long *argc, t_atom **argv, t_atom_long value)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, value);
    *argc = 1;
    return ZOV_ERR_NONE;
}

t_zov_err getCurved(t_object *, t_object *, long *argc, t_atom **argv)
{
    return answerLong(argc, argv, jpatchline_getcurved());
}

/* Every cord wobbles into its new shape (not while the preferences load at start-up). */
t_zov_err setCurved(t_object *, t_object *, long argc, t_atom *argv)
{
    // A missing argument counts as off, and any nonzero number becomes 1.
    const long on = argc > 0 && argv ? atom_getlong(argv) != 0 : 0;
    jpatchline_setcurved(on);
    zov::patcher::startCurveTransition(on);
    return ZOV_ERR_NONE;
}

long g_wiggleMs = 350; // main thread

t_zov_err getWiggle(t_object *, t_object *, long *argc, t_atom **argv) { return answerLong(argc, argv, g_wiggleMs); }

t_zov_err setWiggle(t_object *, t_object *, long argc, t_atom *argv)
{
    // An atom that is not a number leaves the old value. Numbers are held to 0 through 10000:
    // 12000 becomes 10000 and -5 becomes 0.
    if (argc > 0 && argv && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT))
        g_wiggleMs = std::clamp<long>(static_cast<long>(atom_getlong(argv)), 0, 10000);
    return ZOV_ERR_NONE;
}

t_dictionary *g_widths = nullptr; // the last read, owned here

// Each read frees the dictionary of the read before, so a pointer from an earlier call is dead
// after the next one. The caller must not free the result; null means the read failed.
t_dictionary *readWidths()
{
    if (g_widths)
        object_free(g_widths);
    g_widths = nullptr;
    if (preferences_readdictionary(kWidthsFile, &g_widths) != ZOV_ERR_NONE)
        g_widths = nullptr;
    return g_widths;
}

void writeWidths(t_dictionary *d)
{
    if (d)
        preferences_writedictionary(d, kWidthsFile);
}

} // namespace

void installWatchpointPreferences()
{
    preferences_define("patchline_curved", "long", "Curved Patch Cords", "onoff", "Patching", 0,
                       zov::asMethod(&getCurved), zov::asMethod(&setCurved), 0);
    preferences_define("wiggletime", "long", "Patch Cord Wiggle Time (ms)", "number", "Patching", 0,
                       zov::asMethod(&getWiggle), zov::asMethod(&setWiggle), 0);
    // The callback reads the variable at each call, so a changed preference counts from the next
    // call on.
    zov::patcher::setWiggleTime([] { return g_wiggleMs; });
    preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows", 0,
                       zov::asMethod(&getRect), zov::asMethod(&setRect), PREFERENCES_FLAGS_INVISIBLE);
    zov::view::setTapWindowPreferences({&readWidths, &writeWidths});
}

} // namespace zov::app
