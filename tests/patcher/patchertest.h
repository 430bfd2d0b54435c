/* What the patcher suites share: the start of every layer the patcher model stands on, the
   console lines a test produced, patchers made from JSON text, and saving to text. */
#ifndef ZOV_TESTS_PATCHER_PATCHERTEST_H
#define ZOV_TESTS_PATCHER_PATCHERTEST_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/consolesink.h"
#include "patcher/patcher.h"
#include "testconsole.h"

/* Symbols print as their text in failure messages. */
inline void PrintTo(t_symbol *s, std::ostream *out) { *out << (s ? s->s_name : "(null)"); }

namespace zovtest {

/* Starts every layer the patcher model stands on, once; the suites' set-up calls it. */
void startPatcherLayers();

class PatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }
};

/* A new patcher: without arguments, or from a patcher dictionary. */
t_jpatcher *newPatcher();
t_jpatcher *newPatcherFrom(t_dictionary *inner);
/* A patcher from the JSON text of a patcher file ({"patcher": {...}}); null when it is not. */
t_jpatcher *patcherFromJson(const std::string &json);
/* The inner dictionary of JSON text, owned by the returned outer dictionary. */
t_dictionary *innerOf(t_dictionary *outer);
/* The JSON text jpatcher_savetohandle writes. */
std::string savedText(t_jpatcher *p);
/* The inner dictionary the patcher writes, in a new outer dictionary the caller frees. */
t_dictionary *writtenDictionary(t_jpatcher *p);
/* Runs the main-thread queues until they are empty. */
void runQueues();
/* The text of a fixture file in tests/fixtures. */
std::string fixtureText(const std::string &name);
std::string fixturePath(const std::string &name);

} // namespace zovtest

#endif
