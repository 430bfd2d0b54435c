/* The Examples menu as the application's menus reach it ("listexamples", "example",
   "examplebyname"). The examples live in the browser's interface layer, above the menus: it
   installs them through `setExamplesMenu`; until it does (headless suites of lower layers) the
   menu stays empty and the open calls do nothing. */
#ifndef ZOV_BROWSER_BROWSERSTANDINS_H
#define ZOV_BROWSER_BROWSERSTANDINS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The examples menu, and the example of one of its items, by item id or by name. */
void examples_enumerate(t_object *menu, t_symbol *command);
void examples_fromcmd(long id);
void examples_fromname(const char *name);

#ifdef __cplusplus
}

namespace zov::browser {

struct ExamplesMenu {
    void (*enumerate)(t_object *menu, t_symbol *command) = nullptr;
    void (*fromcmd)(long id) = nullptr;
    void (*fromname)(const char *name) = nullptr;
};
void setExamplesMenu(const ExamplesMenu &menu);

} // namespace zov::browser
#endif

#endif
