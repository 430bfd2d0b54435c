#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cordpatchers.h"
#include "cordtest.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"

namespace {

using zovtest::CordTest;
using zovtest::fireFrom;
using zovtest::GeneratedPatcher;
using zovtest::generatedPatcherText;
using zovtest::patcherFromJson;
using zovtest::savedText;

/* Receivers at the same place tie: their order is the order of "lines", which a save and a
   load must keep. "far" lies right of everything and fires first. */
const char *const kTies = R"({"patcher": {"fileversion": 1, "boxes": [
    {"box": {"zovclass": "testbox", "id": "src", "patching_rect": [0, 0, 40, 20]}},
    {"box": {"zovclass": "testbox", "id": "t1", "patching_rect": [100, 100, 40, 20]}},
    {"box": {"zovclass": "testbox", "id": "t2", "patching_rect": [100, 100, 40, 20]}},
    {"box": {"zovclass": "testbox", "id": "t3", "patching_rect": [100.4, 100, 40, 20]}},
    {"box": {"zovclass": "testbox", "id": "far", "patching_rect": [400, 100, 40, 20]}}],
  "lines": [
    {"patchline": {"source": ["src", 0], "destination": ["t2", 0]}},
    {"patchline": {"source": ["src", 0], "destination": ["far", 0]}},
    {"patchline": {"source": ["src", 0], "destination": ["t3", 0]}},
    {"patchline": {"source": ["src", 0], "destination": ["t1", 0]}}]}})";

TEST_F(CordTest, FiringOrderSurvivesLoadSaveAndReload)
{
    t_jpatcher *loaded = patcherFromJson(kTies);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::string> order = fireFrom(loaded, "src");
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), "far");
    const std::string saved = savedText(loaded);
    t_jpatcher *reloaded = patcherFromJson(saved);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(fireFrom(reloaded, "src"), order);
    EXPECT_EQ(savedText(reloaded), saved);
    object_free(reloaded);
    object_free(loaded);
}

class GeneratedRoundTrip : public CordTest, public ::testing::WithParamInterface<GeneratedPatcher> {};

TEST_P(GeneratedRoundTrip, SaveLoadSaveGivesTheSameBytes)
{
    t_jpatcher *first = patcherFromJson(generatedPatcherText(GetParam()));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(linklist_getsize(first->lines), 0);
    const std::string saved = savedText(first);
    t_jpatcher *second = patcherFromJson(saved);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(linklist_getsize(second->lines), linklist_getsize(first->lines));
    EXPECT_EQ(savedText(second), saved);
    object_free(second);
    object_free(first);
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

GeneratedPatcher withSeed(unsigned seed, long boxes, long cords, bool decorate, const char *cls = zovtest::kCordBox)
{
    GeneratedPatcher g;
    g.boxClass = cls;
    g.boxes = boxes;
    g.cords = cords;
    g.seed = seed;
    g.decorate = decorate;
    g.ports = 3;
    return g;
}

INSTANTIATE_TEST_SUITE_P(Generated, GeneratedRoundTrip,
                         ::testing::Values(withSeed(0, 20, 30, false), withSeed(7, 40, 90, true),
                                           withSeed(11, 60, 200, true), withSeed(5, 30, 60, false)));

TEST_F(CordTest, MissingClassesKeepTheirCordsAcrossSaves)
{
    GeneratedPatcher g = withSeed(3, 25, 60, true, "missingclass");
    g.ports = 5;
    t_jpatcher *first = patcherFromJson(generatedPatcherText(g));
    ASSERT_NE(first, nullptr);
    const long cords = static_cast<long>(linklist_getsize(first->lines));
    EXPECT_GT(cords, 40);
    const std::string saved = savedText(first);
    EXPECT_NE(saved.find("\"missingclass\""), std::string::npos);
    t_jpatcher *second = patcherFromJson(saved);
    EXPECT_EQ(linklist_getsize(second->lines), cords);
    EXPECT_EQ(savedText(second), saved);
    object_free(second);
    object_free(first);
}

TEST_F(CordTest, DuplicateIdsAndCordsInAFileAreReportedAndSaveCleanly)
{
    t_jpatcher *p = patcherFromJson(R"({"patcher": {"boxes": [
        {"box": {"zovclass": "cordtestbox", "id": "obj-1", "patching_rect": [0, 0, 40, 20]}},
        {"box": {"zovclass": "cordtestbox", "id": "obj-1", "patching_rect": [0, 50, 40, 20]}},
        {"box": {"zovclass": "cordtestbox", "id": "obj-2", "patching_rect": [0, 100, 40, 20]}}],
      "lines": [
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-1", 0]}},
        {"patchline": {"source": ["obj-2", 0], "destination": ["obj-1", 0]}},
        {"patchline": {"source": ["obj-1", 2], "destination": ["obj-2", 2]}}]}})");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_count(p), 3);
    EXPECT_EQ(linklist_getsize(p->lines), 2);
    bool reported = false;
    for (const zovtest::Line &line : zovtest::consoleLines())
        reported = reported || line.text == "error connecting outlet 1 to cordtestbox inlet 1";
    EXPECT_TRUE(reported);
    const std::string saved = savedText(p);
    t_jpatcher *again = patcherFromJson(saved);
    EXPECT_EQ(savedText(again), saved);
    object_free(again);
    object_free(p);
}

/* The ids of the boxes, or the ends of the cords ("a>b"), of a written array, in order. */
std::vector<std::string> writtenItems(t_dictionary *d, const char *arrayKey, const char *entryKey)
{
    std::vector<std::string> items;
    long argc = 0;
    t_atom *argv = nullptr;
    dictionary_getatoms(d, gensym(arrayKey), &argc, &argv);
    for (long i = 0; i < argc; ++i) {
        t_object *inner = nullptr;
        dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(argv + i)), gensym(entryKey), &inner);
        auto *entry = reinterpret_cast<t_dictionary *>(inner);
        t_symbol *id = nullptr;
        if (dictionary_getsym(entry, gensym("id"), &id) == ZOV_ERR_NONE) {
            items.push_back(id->s_name);
            continue;
        }
        std::string ends;
        for (const char *end : {"source", "destination"}) {
            long count = 0;
            t_atom *at = nullptr;
            dictionary_getatoms(entry, gensym(end), &count, &at);
            ends += std::string(ends.empty() ? "" : ">") + (count > 0 ? atom_getsym(at)->s_name : "?");
        }
        items.push_back(ends);
    }
    return items;
}

std::string boxId(t_object *box) { return reinterpret_cast<t_jbox *>(box)->b_id->s_name; }
std::string cordEnds(t_object *cord)
{
    auto *line = reinterpret_cast<t_jpatchline *>(cord);
    return std::string(line->box1->b_id->s_name) + ">" + line->box2->b_id->s_name;
}

/* The items of a list; those named are also put in chosen, as often as named. */
std::vector<t_object *> choose(t_linklist *list, std::string (*nameOf)(t_object *),
                               const std::vector<std::string> &names)
{
    std::vector<t_object *> chosen;
    for (const std::string &name : names)
        for (t_llelem *e = list->head; e; e = e->next)
            if (nameOf(static_cast<t_object *>(e->thing)) == name)
                chosen.push_back(static_cast<t_object *>(e->thing));
    return chosen;
}

/* Chosen boxes and cords are written in the order the whole lists are written, each once
   however often it is given; those of another patcher are left out. */
TEST_F(CordTest, ChosenBoxesAndCordsAreWrittenOnceEachInTheWholeListsOrder)
{
    t_jpatcher *p = patcherFromJson(R"({"patcher": {"boxes": [
        {"box": {"zovclass": "cordtestbox", "id": "a", "patching_rect": [0, 0, 40, 20]}},
        {"box": {"zovclass": "cordtestbox", "id": "b", "patching_rect": [0, 50, 40, 20]}},
        {"box": {"zovclass": "cordtestbox", "id": "c", "patching_rect": [0, 100, 40, 20]}},
        {"box": {"zovclass": "cordtestbox", "id": "d", "patching_rect": [0, 150, 40, 20]}}],
      "lines": [
        {"patchline": {"source": ["a", 0], "destination": ["b", 0]}},
        {"patchline": {"source": ["b", 0], "destination": ["c", 0]}},
        {"patchline": {"source": ["c", 0], "destination": ["d", 0]}}]}})");
    t_jpatcher *other = patcherFromJson(R"({"patcher": {"boxes": [
        {"box": {"zovclass": "cordtestbox", "id": "x", "patching_rect": [0, 0, 40, 20]}},
        {"box": {"zovclass": "cordtestbox", "id": "y", "patching_rect": [0, 50, 40, 20]}}],
      "lines": [ {"patchline": {"source": ["x", 0], "destination": ["y", 0]}} ]}})");
    ASSERT_TRUE(p && other);
    t_dictionary *whole = dictionary_new();
    jpatcher_doappendboxestodictionary(p, whole, 0);
    jpatcher_doappendlinestodictionary(p, whole, 0);
    std::vector<std::string> boxes = writtenItems(whole, "boxes", "box");
    std::vector<std::string> cords = writtenItems(whole, "lines", "patchline");
    object_free(whole);
    ASSERT_EQ(boxes.size(), 4u);
    ASSERT_EQ(cords.size(), 3u);

    std::vector<t_object *> chosenBoxes = choose(p->boxes, boxId, {"d", "b", "d", "a"});
    chosenBoxes.push_back(static_cast<t_object *>(other->boxes->head->thing));
    std::vector<t_object *> chosenCords = choose(p->lines, cordEnds, {"c>d", "a>b", "c>d"});
    chosenCords.push_back(static_cast<t_object *>(other->lines->head->thing));
    t_dictionary *chosen = dictionary_new();
    EXPECT_EQ(jpatcher_appendboxestodictionary(p, chosen, static_cast<long>(chosenBoxes.size()), chosenBoxes.data()),
              ZOV_ERR_NONE);
    jpatcher_appendlinestodictionary(p, chosen, static_cast<long>(chosenCords.size()), chosenCords.data());
    std::erase(boxes, "c");
    std::erase(cords, "b>c");
    EXPECT_EQ(writtenItems(chosen, "boxes", "box"), boxes);
    EXPECT_EQ(writtenItems(chosen, "lines", "patchline"), cords);
    object_free(chosen);
    object_free(other);
    object_free(p);
}

/* User CPU seconds of the calling thread: neither what other programs on a busy machine do nor
   the system's time filling fresh pages (a sanitizer's quarantine keeps asking for them)
   counts. */
double threadSeconds()
{
    rusage used{};
    getrusage(RUSAGE_THREAD, &used);
    return static_cast<double>(used.ru_utime.tv_sec) + static_cast<double>(used.ru_utime.tv_usec) * 1e-6;
}

/* The thread's CPU seconds for making the patcher of the parsed file `times` times; freeing
   is not counted. */
double buildSeconds(t_dictionary *file, int times)
{
    double spent = 0.0;
    for (int i = 0; i < times; ++i) {
        const double start = threadSeconds();
        t_jpatcher *p = zovtest::newPatcherFrom(zovtest::innerOf(file));
        spent += threadSeconds() - start;
        object_free(p);
    }
    return spent;
}

t_dictionary *boxesWithCords(long boxes)
{
    GeneratedPatcher g;
    g.boxClass = zovtest::kCordBox;
    g.boxes = boxes;
    g.cords = boxes + boxes / 2;
    return dictionary_fromjson(generatedPatcherText(g).c_str());
}

/* The time per box of making a patcher of 10 n boxes from its file against that of n boxes
   (made three times), taken back to back so that a change in the machine's load weighs on
   both alike; the median of three such pairs, after a first patcher of 10 n (checked whole)
   that grows the heap. Linear growth gives about 1 (0.7 to 1.3 measured, also under the
   address sanitizer at a load of 35); a walk of the cord list per cord gives about 2.5 to 3
   at this size. The absolute figures are the cord benchmark's. */
TEST_F(CordTest, BoxesWithTheirCordsLoadInLinearTime)
{
    constexpr long kBoxes = 3000;
    constexpr int kSmallBuilds = 3;
    t_dictionary *small = boxesWithCords(kBoxes);
    t_dictionary *large = boxesWithCords(10 * kBoxes);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);

    t_jpatcher *p = zovtest::newPatcherFrom(zovtest::innerOf(large));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_count(p), 10 * kBoxes);
    EXPECT_EQ(linklist_getsize(p->lines), 15 * kBoxes);
    EXPECT_EQ(fireFrom(p, "obj-1"), std::vector<std::string>({"obj-2"}));
    object_free(p);

    std::vector<double> ratios;
    for (int pair = 0; pair < 3; ++pair) {
        const double n = buildSeconds(small, kSmallBuilds) / kSmallBuilds;
        ratios.push_back(buildSeconds(large, 1) / (10.0 * n));
    }
    std::sort(ratios.begin(), ratios.end());
    EXPECT_LT(ratios[1], 2.0) << "per-box time at 10 n over n: " << ratios[0] << " " << ratios[1] << " " << ratios[2];
    object_free(large);
    object_free(small);
}

} // namespace
