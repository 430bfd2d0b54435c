/* What the box suites share: a patcher to build in, test box classes made from box
   dictionaries, a view whose locked and presentation states a test sets, and the receivers
   that record the order in which they hear a message. */
#ifndef ZOV_TESTS_BOX_BOXTEST_H
#define ZOV_TESTS_BOX_BOXTEST_H

#include <string>
#include <vector>

#include "box/jbox.h"
#include "patcher/patchertest.h"

namespace zovtest {

/* Test box classes in "box": each makes the inlets and outlets its dictionary asks for
   ("test_inlets", default 1 counting its own, "test_outlets", default 1) and records the
   integers it receives. */
extern const char *const kPlainBox;  /* drawfirstin, colour, legacy colour, default size */
extern const char *const kFontBox;   /* font attributes without a text field, text atoms, justification */
extern const char *const kTextBox;   /* a text field, text atoms, justification, fit width */
extern const char *const kBareBox;   /* no optional attribute group */

/* The ids of the boxes that heard an integer, in order; cleared by the fixture. */
std::vector<std::string> &heard();

/* A scratch folder made the default folder (where a loading patcher lies) while it lives;
   removed with what it holds. */
class ScratchDefaultFolder {
public:
    ScratchDefaultFolder();
    ~ScratchDefaultFolder();
    ScratchDefaultFolder(const ScratchDefaultFolder &) = delete;
    ScratchDefaultFolder &operator=(const ScratchDefaultFolder &) = delete;
    /* Writes a file of that name and text into the folder. */
    void write(const std::string &name, const std::string &text) const;

    std::string path;
    short id = 0; /* its path id; 0 when it could not be made */

private:
    short previous_ = 0;
};

class BoxTest : public PatcherTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A box made through "newobject" from JSON text (the dictionary is freed after). */
    t_jbox *make(const std::string &json);
    t_jbox *make(const std::string &json, t_jpatcher *in);
    /* A box of a test class at a patching rectangle. */
    t_jbox *makeAt(const char *cls, double x, double y, double w = 40, double h = 20, int inlets = 1,
                   int outlets = 1);
    /* A view of the patcher ("testview") with the given states. */
    t_object *view(long locked, long presentation);

    t_jpatcher *patcher = nullptr;
};

} // namespace zovtest

#endif
