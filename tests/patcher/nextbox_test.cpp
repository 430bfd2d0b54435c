/* The next box in a direction (tests/fixtures/nextbox.json): around the box "r" at 200, 200
   (40 x 20) lie boxes above (n1 far and overlapping r's columns, n2 near and covering them, n3
   nearest but off to the side), below (s1 and s2 level, both overlapping), to the left (w1 off
   to the side, w2 overlapping r's rows) and e1 inside r's span reaching past its right edge. */
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/nextbox.h"
#include "patcher/patcherboxes.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

class NextBox : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
        patcher = patcherFromJson(fixtureText("nextbox.json"));
        ASSERT_NE(patcher, nullptr);
    }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
    }
    t_object *box(const char *id) const { return jpatcher_getboxfromid(patcher, gensym(id)); }
    /* The id of the box found from "r", "none" for none. */
    std::string next(long direction, const std::vector<const char *> &given)
    {
        std::vector<t_atom> atoms(given.size());
        for (size_t i = 0; i < given.size(); ++i)
            atom_setobj(&atoms[i], given[i] ? box(given[i]) : nullptr);
        t_object *found = reinterpret_cast<t_object *>(-1);
        EXPECT_EQ(jpatcher_findnextbox(patcher, nullptr, box("r"), direction, static_cast<long>(atoms.size()),
                                       atoms.empty() ? nullptr : atoms.data(), &found),
                  ZOV_ERR_NONE);
        return found ? jbox_get_id(found)->s_name : "none";
    }
    t_jpatcher *patcher = nullptr;
};

TEST_F(NextBox, OverlappingBoxesComeFirstThenTheNearestAndTheLaterOnATie)
{
    t_rect r{};
    for (const char *id : {"w2", "e1"})
        ASSERT_EQ(jbox_get_patching_rect(box(id), &r), ZOV_ERR_NONE) << id;
    ASSERT_EQ(r.height, 10) << "the fixture's rectangles as written";
    struct Case {
        const char *what;
        long direction;
        std::vector<const char *> given;  // empty: all boxes
        const char *expected;
    };
    const Case cases[] = {
        {"up: the nearer of two overlapping, not the nearest off to the side", 1, {}, "n2"},
        {"up: overlapping beats nearer, in either order", 1, {"n3", "n1"}, "n1"},
        {"up: overlapping beats nearer, given the other way", 1, {"n1", "n3"}, "n1"},
        {"up: off to the side when nothing overlaps", 1, {"n3"}, "n3"},
        {"down: level boxes, the later in the box list (newest first)", 2, {}, "s1"},
        {"down: the later in the given order", 2, {"s1", "s2"}, "s2"},
        {"left: overlapping rows", 3, {}, "w2"},
        {"left: off to the side, nearer by its left edge as its right lies behind", 3, {"w1", "n2"}, "n2"},
        {"right: inside the span, measured to its far edge", 4, {}, "e1"},
        {"right: only boxes behind", 4, {"w2", "s1"}, "none"},
        {"the box itself and null atoms are no candidates", 2, {"r", nullptr}, "none"},
        {"no direction", 0, {}, "none"},
        {"no direction past right", 5, {}, "none"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(next(c.direction, c.given), c.expected) << c.what;
}

TEST_F(NextBox, MissingArgumentsAnswerMinusOneAndNoBox)
{
    t_object *found = box("n1");
    EXPECT_EQ(jpatcher_findnextbox(nullptr, nullptr, box("r"), 1, 0, nullptr, &found), ZOV_ERR_GENERIC);
    EXPECT_EQ(found, nullptr);
    found = box("n1");
    EXPECT_EQ(jpatcher_findnextbox(patcher, nullptr, nullptr, 1, 0, nullptr, &found), ZOV_ERR_GENERIC);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(jpatcher_findnextbox(patcher, nullptr, box("r"), 1, 0, nullptr, nullptr), ZOV_ERR_GENERIC);
}

} // namespace
