/* The documentation layer's place in the program: its seams filled before start-up and its
   classes registered with the patcher's (step 36), before the browser's category owners. */
#ifndef ZOV_DOCS_DOCSSTARTUP_H
#define ZOV_DOCS_DOCSSTARTUP_H

namespace zov::docs {

void installLayer();
/* "layout" and "markup"; once. */
void registerClasses();

} // namespace zov::docs

#endif
