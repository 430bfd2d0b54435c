/* The browser layer's class registration, run with the patcher classes at start-up. */
#ifndef ZOV_BROWSER_BROWSERSTARTUP_H
#define ZOV_BROWSER_BROWSERSTARTUP_H

namespace zov::browser {

/* The search token class and words, "querykind", the collection classes (with the owners'
   membership testers) and the category owners, once. */
void registerClasses();

} // namespace zov::browser

#endif
