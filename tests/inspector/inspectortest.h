/* What the inspector suites share: the editing suites' patcher world with two box classes of
   their own whose attributes carry the attribute-attributes the inspector reads, and a reader
   of the recent-attribute lists. */
#ifndef ZOV_TESTS_INSPECTOR_INSPECTORTEST_H
#define ZOV_TESTS_INSPECTOR_INSPECTORTEST_H

#include <string>
#include <vector>

#include "editingtest.h"
#include "panels/inspector/fifo.h"
#include "panels/inspector/objectlist.h"

namespace zovtest {

/* "inspectdial": "size" (long, label "Dial Size", basic), "level" (float64), "mode" (symbol,
   style enum, three items), "uniq" (long, unique), "secret" (long, invisible), "pair" (two
   float64), "parameter_enable" (long) and "param_range" (long, category Parameter).
   "inspectslider": "level", "uniq" (unique) and "size" (invisible). */
extern const char *const kDial;
extern const char *const kSlider;

/* The items of a fifo, newest first. */
std::vector<std::string> itemsOf(t_fifo *f);
/* The names of an array handed out by the list's queries (freed here). */
std::vector<std::string> namesOf(long count, t_symbol **names);

class InspectorTest : public EditingTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    /* A list of the objects, freed with the test. */
    t_objectlist *listOf(std::vector<t_object *> objects);
    void TearDown() override;

private:
    std::vector<t_objectlist *> lists_;
};

} // namespace zovtest

#endif
