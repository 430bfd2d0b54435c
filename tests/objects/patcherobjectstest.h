/* What the suites of the patcher-facing objects share: patchers made from box texts (with
   scripting names) as a file's dictionary makes them, the box and object at a file position,
   and probes hung on an object's outlet without the fixture's cord record (the object may go
   first). */
#ifndef ZOV_TESTS_OBJECTS_PATCHEROBJECTSTEST_H
#define ZOV_TESTS_OBJECTS_PATCHEROBJECTSTEST_H

#include <string>
#include <vector>

#include "objects/objectstest.h"
#include "patcher/patcher.h"

namespace zovtest {

struct BoxText {
    BoxText(const char *t, const char *name = "") : text(t), varname(name) {}
    std::string text;
    std::string varname; /* empty: no name */
};

class PatcherObjectsTest : public ObjectsTest {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    /* A patcher of object boxes in file order, freed at the end of the test unless freed
       before through freePatcher. Left unqueued: no loadbang has run. */
    t_jpatcher *patcher(const std::vector<BoxText> &boxes);
    void freePatcher(t_jpatcher *p);

    static t_object *boxAt(t_jpatcher *p, long i);
    static t_object *objectAt(t_jpatcher *p, long i);
    static t_object *ob(t_jpatcher *p) { return reinterpret_cast<t_object *>(p); }

    /* Outlet k of x to a new probe with the label. */
    void hear(t_object *x, long outlet, const std::string &label);

    /* An object that frees target on "bang" (once); freed at the end of the test. */
    t_object *freer(t_object *target);

    /* A file of this text in the test's own folder, and that folder's path id. */
    void writeFile(const std::string &name, const std::string &text);
    short folder();
    /* fileload of a file written before; the patcher is freed at the end of the test. */
    t_object *load(const std::string &name);

    std::vector<t_jpatcher *> patchers_;
    std::vector<t_object *> freers_;
    std::vector<t_object *> loaded_;
    std::string folder_;
};

} // namespace zovtest

#endif
