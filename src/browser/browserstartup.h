/* The browser layer's class registration, run with the patcher classes at start-up. */
#ifndef ZOV_BROWSER_BROWSERSTARTUP_H
#define ZOV_BROWSER_BROWSERSTARTUP_H

namespace zov::browser {

/* The search token class and words, "querykind", the collection classes (with the owners'
   membership testers) and the category owners, once. */
void registerClasses();

/* The owner classes of the layer above, registered by browsercategories_initclass in their
   places: the leading ones (objects, audio, video, image, snippet) first, the collections
   owner right after the KVEL owner. Null runs nothing (the browser layer's own suites). */
struct OwnerFamilies {
    void (*leading)() = nullptr;
    void (*afterKvel)() = nullptr;
    void (*documentation)() = nullptr; /* the documentation classes, before the owners */
};
void setOwnerFamilies(const OwnerFamilies &families);

} // namespace zov::browser

#endif
