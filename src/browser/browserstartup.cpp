#include "browser/browserstartup.h"

#include "browser/categoryowner.h"
#include "browser/collections.h"
#include "browser/ownerkit.h"
#include "browser/querykind.h"
#include "browser/search.h"

extern "C" void browsercategories_initclass(void)
{
    /* The objects, audio, video, image and snippet owners come first, the collections owner
       after kvel, once their layers exist. */
    zov::browser::clippingowners_initclass();
    zov::browser::pluginowner_initclass();
    zov::browser::ulkowners_initclass();
}

namespace zov::browser {

void registerClasses()
{
    unibrowser_search_init();
    querykind_initclass();
    collection_initclass();
    installCollectionTesters();
    browsercategories_initclass();
}

} // namespace zov::browser
