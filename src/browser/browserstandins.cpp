/*
 * Forwards the C entry points to one shared table of function pointers, each call reading its
 * pointer afresh.
 */
#include "browser/browserstandins.h"

namespace {

zov::browser::ExamplesMenu g_examples;

} // namespace

namespace zov::browser {

// Copies the whole table, so a null member clears the hook set before.
void setExamplesMenu(const ExamplesMenu &menu) { g_examples = menu; }

} // namespace zov::browser

extern "C" {

void examples_enumerate(t_object *menu, t_symbol *command)
{
    if (g_examples.enumerate)
        g_examples.enumerate(menu, command);
}

void examples_fromcmd(long id)
{
    if (g_examples.fromcmd)
        g_examples.fromcmd(id);
}

void examples_fromname(const char *name)
{
    if (g_examples.fromname)
        g_examples.fromname(name);
}

} // extern "C"
