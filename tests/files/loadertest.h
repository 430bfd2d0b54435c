/* What the loader suites share: the patcher layers started, a folder of patcher files per
   test (the default path put back afterwards), patcher file text made from box texts and
   cords, and "loadprobe", a class in "box" that records how each instance was made and the
   "loadbang" it hears, and passes on the integers it receives. */
#ifndef ZOV_TESTS_FILES_LOADERTEST_H
#define ZOV_TESTS_FILES_LOADERTEST_H

#include <string>
#include <utility>
#include <vector>

#include "files/patcherload.h"
#include "filestest.h"
#include "patcher/patchertest.h"

namespace zovtest {

struct ProbeRecord {
    t_object *object = nullptr;
    std::string name;             // the first argument, or ""
    std::vector<t_atom> args;     // every creation argument
    t_object *patcher = nullptr;  // "#P" while it was made
    t_atom_long azvdtype = 0;     // the device-load dictionary's kind, when one was loading
};

/* Every "loadprobe" made, and every "loadbang" ("loadbang <name>") and integer ("<name> <n>")
   one heard, in order. */
std::vector<ProbeRecord> &probes();
std::vector<std::string> &probeEvents();

/* A cord from (box number, outlet) to (box number, inlet); boxes are numbered from 1. */
struct Cord {
    int from, outlet, to, inlet;
};

/* The JSON text of a patcher file whose object boxes hold these texts (ids "obj-1"...). */
std::string patcherText(const std::vector<std::string> &texts, const std::vector<Cord> &cords = {});

/* The objects the patcher's boxes hold, from the head of its box list. */
std::vector<t_object *> heldObjects(t_object *patcher);

/* Starts the patcher layers and registers "loadprobe", once; the loader suites' set-up calls it. */
void startLoaderLayers();

/* Writes two abstractions that contain each other, "cyc_a.zovpat" and "cyc_b.zovpat", into a
   folder (a real path): every load of one reaches the recursion check. */
void writeCyclicAbstractions(const std::string &realFolder);

/* What must hold for any patcher file text, loaded from memory and then from a file: a
   patcher that comes out saves and is freed, and the loader's nesting counts are back at 0
   whatever the text. */
void loadSaveAndFree(const std::string &text);

class LoaderTest : public PatcherTest {
public:
    static void SetUpTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    /* Writes a file into this test's folder. */
    void write(const std::string &name, const std::string &text);
    /* fileload of a file in this test's folder; the patcher is freed after the test. */
    t_object *open(const std::string &name);
    /* Frees the patcher after the test. */
    t_object *keep(void *patcher);
    /* Puts this test's folder on the search path until the test ends: patchers loaded from
       memory have no folder of their own to find abstractions beside. */
    void addFolderToSearchPath();

    std::string base;
    short folder = 0;
    short previousDefault = 0;
    bool onSearchPath = false;
    std::vector<t_object *> opened;
};

} // namespace zovtest

#endif
