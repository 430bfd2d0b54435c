/* The Explorer over a small store: its tags, item count, layout and object making. */
#include "browseruitest.h"

#include "browserui/explorer/explorer.h"
#include "browserui/explorer/objdata.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using namespace zov::browserui;

class ExplorerBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(objdataLoad(dictionary_fromjson(R"({"route": {"digest": "Select", "category": ["Messages"]},
            "cycle~": {"category": ["Sivo Synthesis"]}, "vor.movie": {"category": ["Vorlen Video"]},
            "dial": {"palette": {"category": ["Sliders"]}}, "metro": {"category": ["Timing"]}})")),
                  0);
        explorer = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("explorer"), 0, nullptr));
        ASSERT_NE(explorer, nullptr);
    }
    void TearDown() override
    {
        object_free(explorer);
        objdata_init();
    }
    t_object *explorer = nullptr;
};

TEST_F(ExplorerBox, TagsSelectAloneOrWithShift)
{
    object_method(explorer, gensym("show"));
    using Tags = std::vector<bool>;
    EXPECT_EQ(explorerLook(explorer).tags, (Tags{true, false, false, false, false, false}));
    const struct {
        int tag;
        bool shift;
        Tags after;
    } steps[] = {
        {3, false, {false, false, false, true, false, false}},
        {4, true, {false, false, false, true, true, false}},
        {4, true, {false, false, false, true, true, false}},
        {0, true, {true, false, false, false, false, false}},
        {1, false, {false, true, false, false, false, false}},
    };
    for (const auto &s : steps) {
        explorerClickTag(explorer, s.tag, s.shift);
        EXPECT_EQ(explorerLook(explorer).tags, s.after) << "tag " << s.tag << (s.shift ? " with Shift" : "");
    }
}

} // namespace
