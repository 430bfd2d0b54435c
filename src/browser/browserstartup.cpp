/*
 * Runs the browser layer's class registration in a fixed order, calling optional hooks from one
 * shared table at set points between its own steps.
 */
#include "browser/browserstartup.h"

#include "browser/categoryowner.h"
#include "browser/collections.h"
#include "browser/ownerkit.h"
#include "browser/querykind.h"
#include "browser/search.h"

namespace {

zov::browser::OwnerFamilies g_families; /* set before start-up registers the classes */

} // namespace

extern "C" void browsercategories_initclass(void)
{
    if (g_families.leading)
        g_families.leading();
    zov::browser::clippingowners_initclass();
    if (g_families.afterKvel)
        g_families.afterKvel();
    zov::browser::pluginowner_initclass();
    zov::browser::ulkowners_initclass();
}

namespace zov::browser {

// Replaces all three hooks at once; set after registerClasses, they wait for another registration
// call.
void setOwnerFamilies(const OwnerFamilies &families) { g_families = families; }

void registerClasses()
{
    unibrowser_search_init();
    querykind_initclass();
    if (g_families.documentation)
        g_families.documentation();
    collection_initclass();
    installCollectionTesters();
    // The leading and afterKvel hooks run inside this call.
    browsercategories_initclass();
}

} // namespace zov::browser
