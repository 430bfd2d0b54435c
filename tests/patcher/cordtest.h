/* What the cord suites share: boxes of the box suites' test classes placed by id, cords made
   from cord dictionaries, and the order in which an outlet's receivers hear an integer. */
#ifndef ZOV_TESTS_PATCHER_CORDTEST_H
#define ZOV_TESTS_PATCHER_CORDTEST_H

#include <string>
#include <vector>

#include "box/boxtest.h"
#include "patcher/patchline.h"

namespace zovtest {

/* A box class with three inlets and three outlets whatever its dictionary says, so that a
   saved and reloaded box has the ports its cords need; it records the integers it hears. */
extern const char *const kCordBox;

/* A box that removes itself when it hears an integer, then writes into its own record. */
extern const char *const kSelfRemover;
struct SelfRemoverLog {
    bool freed = false;
    bool freedDuringSend = false;
};
SelfRemoverLog &selfRemoverLog();

class CordTest : public BoxTest {
protected:
    static void SetUpTestSuite();
    /* A "testbox" with this id at (x, y), with inlets (its own counted) and outlets. */
    t_jbox *boxAt(const char *id, double x, double y, int inlets = 2, int outlets = 2);
    /* A cord from the inner cord dictionary's JSON text, through "newpatchline"; null when none. */
    t_jpatchline *cordFrom(const std::string &innerJson);
    /* A cord from atoms (the patcher first). */
    t_jpatchline *cordOf(std::vector<t_atom> atoms);
    /* The ids of the boxes that hear an integer sent from the outlet, in order. */
    std::vector<std::string> fire(t_jbox *source, long outlet = 0);
    /* The keys of the cord's dictionary, in order. */
    std::vector<std::string> keysOf(t_jpatchline *line);
    long cordCount() const;
};

/* The ids heard from the outlet of the box with this id in a patcher. */
std::vector<std::string> fireFrom(t_jpatcher *p, const char *id, long outlet = 0);

} // namespace zovtest

#endif
