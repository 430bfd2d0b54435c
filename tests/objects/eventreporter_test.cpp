/* eventreporter: every class and variant of the event context, no context, the context's
   object with its patcher, and a loadbang while a patcher file loads. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "patcherobjectstest.h"

namespace {

using Strings = std::vector<std::string>;

class EventReporter : public zovtest::PatcherObjectsTest {
protected:
    void SetUp() override
    {
        PatcherObjectsTest::SetUp();
        // Leaves only the test's own lines for a later take().
        zov::ConsoleSink::instance().clear();
    }

    /* What a bang to a fresh eventreporter sends, within a context of these values. */
    std::string reportWithin(t_atom_long cls, t_atom_long variant, t_atom_long detail, t_object *object)
    {
        t_object *x = make("eventreporter");
        watch(x, 0);
        // The context is open only around the bang, so the report shows what the box reads when
        // the message arrives, not when it was made.
        eventcontext_begin(cls, variant, detail, object);
        send(x, 0, "bang");
        eventcontext_end();
        release(x);
        const Strings h = heard();
        // A count other than one comes back as text, so the caller's comparison fails and shows
        // how many messages there were.
        return h.size() == 1 ? h[0] : "(" + std::to_string(h.size()) + " messages)";
    }
};

// The detail, here 7 and then -3, must pass through unchanged. Values without a name of their own
// end as "other": 9 and -1 among the classes, 1 and 1028 among the variants, though both of these
// lie right beside named ones.
TEST_F(EventReporter, NamesEveryClassAndVariant)
{
    struct Row {
        t_atom_long value;
        const char *name;
    };
    const std::vector<Row> classes = {
        {0, "class_unknown"}, {1, "class_startup"},   {2, "class_ui"},    {3, "class_queue"},
        {4, "class_scheduler"}, {5, "class_sysqueue"}, {6, "class_audio"}, {7, "class_midi"},
        {8, "class_loading"}, {9, "class_other"},      {-1, "class_other"},
    };
    for (const Row &r : classes)
        EXPECT_EQ(reportWithin(r.value, 0, 7, nullptr),
                  std::string("0 event ") + r.name + " variant_none 7 <none> <none> <none>");
    const std::vector<Row> variants = {
        {0, "variant_none"},           {256, "variant_command"},      {512, "variant_mouse"},
        {768, "variant_keyboard"},     {769, "variant_entertext"},    {770, "variant_paint"},
        {771, "variant_window"},       {1024, "variant_construction"}, {1025, "variant_loadbang"},
        {1026, "variant_zovtilde"},    {1027, "variant_azvd"},        {1, "variant_other"},
        {1028, "variant_other"},
    };
    for (const Row &r : variants)
        EXPECT_EQ(reportWithin(2, r.value, -3, nullptr),
                  std::string("0 event class_ui ") + r.name + " -3 <none> <none> <none>");
}

TEST_F(EventReporter, WithoutAContextSaysSoAndStillReports)
{
    // An open context left behind by other code would make the report below differ, so the test
    // stops here in that case.
    ASSERT_EQ(eventcontext_get(), nullptr);
    t_object *x = make("eventreporter");
    watch(x, 0);
    send(x, 0, "anything 1 2");
    EXPECT_EQ(heard(), Strings{"0 event <none> <none> 0 <none> <none> <none>"});
    const auto lines = zov::ConsoleSink::instance().take().lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "no event context");
}

TEST_F(EventReporter, ReportsTheObjectAndItsUntitledPatcher)
{
    t_jpatcher *p = patcher({{"+ 1"}});
    ASSERT_NE(p, nullptr);
    // In the expected text "1 +" is the detail 1 followed by the object's name "+". It is not the
    // box text "+ 1".
    EXPECT_EQ(reportWithin(2, 512, 1, objectAt(p, 0)), "0 event class_ui variant_mouse 1 + patcher_untitled <none>");
    // A context whose object has gone reports no object (the reporter is made first, so that
    // it cannot take the freed memory).
    t_object *x = make("eventreporter");
    watch(x, 0);
    t_object *gone = make("+ 1");
    release(gone);
    // The pointer is already stale when the context opens, so the report must leave out both the
    // object and its patcher.
    eventcontext_begin(3, 0, 0, gone);
    send(x, 0, "bang");
    eventcontext_end();
    EXPECT_EQ(heard(), Strings{"0 event class_queue variant_none 0 <none> <none> <none>"});
}

TEST_F(EventReporter, ALoadbangWhileAFileLoadsReportsLoading)
{
    // The loadbang fires during the load, before a test could watch an outlet. The patch therefore
    // wires the reporter to a print box, and the result is read from the console.
    writeFile("reporting.zovpat", R"({"patcher": {"boxes": [
        {"box": {"zovclass": "newobj", "text": "loadbang", "id": "obj-1", "patching_rect": [0, 0, 60, 22]}},
        {"box": {"zovclass": "newobj", "text": "eventreporter", "id": "obj-2", "patching_rect": [0, 30, 60, 22]}},
        {"box": {"zovclass": "newobj", "text": "print er", "id": "obj-3", "patching_rect": [0, 60, 60, 22]}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
                {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}}]}})");
    t_object *loaded = load("reporting.zovpat");
    ASSERT_NE(loaded, nullptr);
    Strings posted;
    for (const zov::ConsoleLine &line : zov::ConsoleSink::instance().take().lines)
        posted.push_back(line.text);
    // The whole list is compared, so an extra warning from the load would fail too. The context's
    // object is the patcher being loaded, which is named by its file.
    EXPECT_EQ(posted, Strings{"event class_loading variant_loadbang 0 jpatcher reporting.zovpat <none>"});
}

} // namespace
