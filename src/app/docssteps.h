/* The documentation layer (src/docs, above this one) installs its start-up step here: its
   classes at step 36, after the browser's query kinds and before the category owners. Until
   it does, none of its classes register. */
#ifndef ZOV_APP_DOCSSTEPS_H
#define ZOV_APP_DOCSSTEPS_H

namespace zov::app {

struct DocsSteps {
    void (*classes)() = nullptr;
};
void setDocsSteps(const DocsSteps &steps);

} // namespace zov::app

#endif
