/* What the old text, scripting, naming and watching suites share: a classic object class
   ("oldthing", one inlet, one outlet) that old box lines and scripts make, pasting text, loading
   a file, and the boxes of a patcher newest first. */
#ifndef ZOV_TESTS_PATCHER_OLDTEXTTEST_H
#define ZOV_TESTS_PATCHER_OLDTEXTTEST_H

#include <string>
#include <vector>

#include "patchertest.h"

namespace zovtest {

/* Every layer the suites need and the "oldthing" class, once. */
void startOldTextLayers();

class OldTextTest : public PatcherTest {
protected:
    static void SetUpTestSuite();
};

/* The patcher's boxes in list order (newest first for old lines). */
std::vector<t_object *> boxesOf(t_jpatcher *p);
/* A box's text atoms as text. */
std::string boxText(t_object *box);
/* Old text evaluated into the patcher (jpatcher_pastefrombinbuf). */
void pasteText(t_jpatcher *p, const std::string &text, bool pasting);
/* A file loaded through the loader from a folder; null when nothing was made. */
void *loadFile(const std::string &folder, const std::string &name);
/* The path id of a folder. */
short folderPath(const std::string &folder);
long livePatchers();
/* "oldthing" objects not yet freed. */
long liveOldThings();

/* Any bytes as old text: read with the old tokenizer, pasted into a patcher, evaluated as a file
   would be, the results saved and freed. Checks that nothing outlives it and that "#P", "#PO"
   and the newest object are left clear. The fuzz target "oldtext" runs it too. */
void exerciseOldText(const std::string &bytes);

/* Binds a symbol to an object that sets the flag when it hears "quit". */
class ScopedReceiver {
public:
    ScopedReceiver(const char *name, bool *heard);
    ~ScopedReceiver();

private:
    t_symbol *s_;
    void *previous_;
    t_object *receiver_;
};

} // namespace zovtest

#endif
