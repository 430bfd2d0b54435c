/* The no-loadbang-disable flag is one byte, as external code reading it through its address
   expects; "setoption" and the loadbang objects reach it through the functions here. The
   shortcut list is made on first use and only kept: nothing in this program reads it. No
   "zovdebug" class is registered here, so the diagnostic hook answers at once unless a loaded
   external provides one. */

#include "app/appswitches.h"

#include <atomic>
#include <cstdarg>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

/* Read by loadbang objects on any thread, written by "setoption". */
std::atomic<char> g_noLoadbangDisable{0};
char g_noLoadbangDisableByte = 0; /* the address handed out; mirrors the atomic */

std::vector<zov::app::ShortcutEntry> *g_shortcuts = nullptr; /* main thread */

t_object *g_debugInstance = nullptr; /* main thread */

t_object *debugInstance()
{
    if (g_debugInstance)
        return g_debugInstance;
    if (!class_findbyname(gensym("nobox"), gensym("zovdebug")))
        return nullptr;
    g_debugInstance = static_cast<t_object *>(object_new(gensym("nobox"), gensym("zovdebug")));
    return g_debugInstance;
}

} // namespace

extern "C" {

char *noloadbangdisable_set(t_atom_long value)
{
    const char byte = static_cast<char>(value & 0xFF);
    g_noLoadbangDisable.store(byte);
    g_noLoadbangDisableByte = byte;
    return &g_noLoadbangDisableByte;
}

long noloadbangdisable_get(void) { return static_cast<long>(static_cast<signed char>(g_noLoadbangDisable.load())); }

void shortcut_addentry(t_atom *key, long argc, t_atom *argv)
{
    if (!key)
        return;
    std::vector<char> text(256);
    while (argc > 0 && argv && zov::atomsToText(text.data(), text.size(), argc, argv) + 2 >= static_cast<long>(text.size()))
        text.resize(text.size() * 2);
    if (argc <= 0 || !argv)
        text[0] = '\0';
    if (!g_shortcuts)
        g_shortcuts = new std::vector<zov::app::ShortcutEntry>;
    g_shortcuts->push_back({*key, gensym(text.data())});
}

long zovdebug_isenabled(void)
{
    t_object *x = debugInstance();
    return x ? object_attr_getchar(x, gensym("enabled")) : 0;
}

t_zov_err zovdebug_setatoms(t_symbol *name, long argc, t_atom *argv)
{
    t_object *x = debugInstance();
    if (!x || !name || !object_attr_getchar(x, gensym("enabled")))
        return ZOV_ERR_GENERIC;
    if (!object_attr_get(x, name))
        object_addattr_atoms(x, name->s_name, gensym("atom"), 0, argc, argv);
    return object_attr_setvalueof(x, name, argc, argv);
}

t_zov_err zovdebug_setformat(t_symbol *name, const char *format, ...)
{
    if (!zovdebug_isenabled() || !format)
        return ZOV_ERR_NONE;
    long argc = 0;
    t_atom *argv = nullptr;
    va_list args;
    va_start(args, format);
    atom_setformat_va(&argc, &argv, format, args);
    va_end(args);
    t_zov_err err = zovdebug_setatoms(name, argc, argv);
    sysmem_freeptr(argv);
    return err;
}

} // extern "C"

namespace zov::app {

std::vector<ShortcutEntry> shortcutEntries() { return g_shortcuts ? *g_shortcuts : std::vector<ShortcutEntry>{}; }

} // namespace zov::app
