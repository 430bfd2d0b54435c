/* The browser's interface layer (src/browserui, above this one) installs its start-up steps
   here: its category owners at step 36, around the browser layer's own, and its start-up end
   after zovdb_new. Until it does, only the browser layer's owners register. */
#ifndef ZOV_APP_BROWSERUISTEPS_H
#define ZOV_APP_BROWSERUISTEPS_H

namespace zov::app {

struct BrowserUiSteps {
    void (*leadingOwners)() = nullptr;    /* the owners registered before the package owners */
    void (*collectionsOwner)() = nullptr; /* the owner registered right after the KVEL owner */
    void (*finishStartup)() = nullptr;    /* at the end of start-up, after zovdb_new */
};
void setBrowserUiSteps(const BrowserUiSteps &steps);

} // namespace zov::app

#endif
