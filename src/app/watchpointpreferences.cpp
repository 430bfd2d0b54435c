#include "app/watchpointpreferences.h"

#include "app/preferences.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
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

t_dictionary *g_widths = nullptr; // the last read, owned here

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
    preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows", 0,
                       zov::asMethod(&getRect), zov::asMethod(&setRect), PREFERENCES_FLAGS_INVISIBLE);
    zov::view::setTapWindowPreferences({&readWidths, &writeWidths});
}

} // namespace zov::app
