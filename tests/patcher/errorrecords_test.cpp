/* Error records: where an error is recorded, duplicates, reading, dismissing and the link. */
#include <string>
#include <vector>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/errorrecords.h"
#include "patcher/patcherrecord.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

// A null list counts as zero records; that is the state clearing every record leaves behind.
long recordCount(t_jpatcher *p)
{
    return p->obtrusiveerrors ? static_cast<long>(linklist_getsize(p->obtrusiveerrors)) : 0;
}

// Asks for the text alone and passes null for the other outputs. An index past the last record
// leaves text null, which comes back as "(none)", so tests can compare strings without a null
// check.
std::string textAt(t_jpatcher *p, long index)
{
    char *text = nullptr;
    jpatcher_get_obtrusiveerror(p, index, nullptr, &text, nullptr, nullptr, nullptr, nullptr, nullptr);
    return text ? text : "(none)";
}

// Each test starts with a patcher holding obj-1 and obj-2, where obj-2 contains a subpatcher with
// obj-3. No view is open at first, so a test that wants records must call view() itself.
class ErrorRecords : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
        p_ = patcherFromJson(patcherJson(objectBox("obj-1", "bquiet") + "," +
                                         subpatcherBox("obj-2", "inner", objectBox("obj-3", "bquiet"))));
        ASSERT_NE(p_, nullptr);
        long index = 0;
        // Borrowed from the box obj-2 and gone once p_ is freed, so it is never freed on its own.
        sub_ = static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p_, "obj-2"), &index, nullptr));
        ASSERT_NE(sub_, nullptr);
    }
    void TearDown() override
    {
        // Views go before the patcher they show, and each must be freed with the patcher it was
        // made for. Only one view of sub_ is remembered, so a test may open at most one there.
        for (ServiceView *v : views_)
            freeServiceView(v == subView_ ? sub_ : p_, v);
        object_free(p_);
        runQueues();
    }
    ServiceView *view(bool visible, bool frame, t_jpatcher *in = nullptr)
    {
        ServiceView *v = newServiceView(in ? in : p_, visible, frame);
        if (in == sub_)
            subView_ = v;
        views_.push_back(v);
        return v;
    }

    t_jpatcher *p_ = nullptr;
    t_jpatcher *sub_ = nullptr;
    ServiceView *subView_ = nullptr;
    std::vector<ServiceView *> views_;
};

TEST_F(ErrorRecords, OnlyAPatcherShownInAFramedVisibleViewRecords)
{
    struct Case {
        const char *name;
        bool haveView, visible, frame;
        long records;
    };
    // The two middle cases each withdraw one of the two conditions, visible and framed, to show
    // that neither is enough alone.
    const Case cases[] = {{"no view", false, false, false, 0},
                          {"hidden view", true, false, true, 0},
                          {"view without a frame", true, true, false, 0},
                          {"visible framed view", true, true, true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The console sink is shared by the whole process, so texts of the previous case would
        // otherwise be counted again.
        zov::ConsoleSink::instance().clear();
        ServiceView *v = c.haveView ? view(c.visible, c.frame) : nullptr;
        t_object *obj = objectWithId(p_, "obj-1");
        jpatcher_error_obtrusive(p_, obj, "it broke", nullptr, nullptr, nullptr);
        EXPECT_EQ(recordCount(p_), c.records);
        // An error that is not recorded goes to the console instead; it appears in exactly one of
        // the two places.
        EXPECT_EQ(consoleTexts(), c.records ? std::vector<std::string>{} : std::vector<std::string>{"it broke"});
        if (v) {
            EXPECT_EQ(v->visCount, c.records);
        }
        // The cases share one text and an equal text is not recorded twice, so a leftover record
        // would spoil a later case.
        jpatcher_clearall_obtrusiveerrors(p_);
        if (v) {
            freeServiceView(p_, v);
            // Taken off the list because it is already freed; TearDown would free it a second
            // time.
            views_.pop_back();
        }
    }
}

TEST_F(ErrorRecords, SameTextIsRecordedOnceAndSubpatcherErrorsGoToTheWindowShowingThem)
{
    // The view shows p_, not sub_, so errors raised inside sub_ land in the list of p_.
    ServiceView *v = view(true, true);
    t_object *inner = objectWithId(sub_, "obj-3");
    jpatcher_error_obtrusive(sub_, inner, "inner trouble", "more", "zov:help", gensym("hideit"));
    // Only the text decides what is a duplicate. This report is dropped although its details
    // differ, and the link, address and symbol read below are still those of the first.
    jpatcher_error_obtrusive(sub_, inner, "inner trouble", nullptr, nullptr, nullptr);
    jpatcher_error_obtrusive(p_, nullptr, "outer trouble", nullptr, nullptr, nullptr);
    EXPECT_EQ(recordCount(sub_), 0);
    ASSERT_EQ(recordCount(p_), 2);
    EXPECT_EQ(v->visCount, 2);
    t_object *obj = nullptr, *owner = nullptr;
    char *text = nullptr, *link = nullptr, *url = nullptr;
    t_symbol *dontshow = nullptr;
    // Starts at a value the call should overwrite, so the 0 expected below proves that param was
    // written.
    long param = -5;
    EXPECT_EQ(jpatcher_get_obtrusiveerror(p_, 0, &obj, &text, &owner, &param, &link, &url, &dontshow), -1);
    EXPECT_EQ(obj, inner);
    EXPECT_STREQ(text, "inner trouble");
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(param, 0);
    EXPECT_STREQ(link, "more");
    EXPECT_STREQ(url, "zov:help");
    EXPECT_EQ(dontshow, gensym("hideit"));
    EXPECT_EQ(textAt(p_, 1), "outer trouble");
    EXPECT_EQ(textAt(p_, 2), "(none)");
    // Dismissed, the text may be recorded again.
    jpatcher_clear_obtrusiveerror(p_, 0);
    // Dismissing index 0 moved "outer trouble" down to 0, so the new record is appended at index
    // 1.
    jpatcher_error_obtrusive(sub_, inner, "inner trouble", nullptr, nullptr, nullptr);
    EXPECT_EQ(textAt(p_, 1), "inner trouble");
}

TEST_F(ErrorRecords, DismissingTellsLiveOwnersOnly)
{
    view(true, true);
    auto *owner = probeWithId(p_, "obj-1");
    // Freed below while the third record still names it as owner.
    auto *goneOwner = static_cast<ServiceProbe *>(object_new_typed(gensym("box"), gensym("bquiet"), 0, nullptr));
    jpatcher_error_obtrusive_owner(p_, nullptr, "first", &owner->ob, 42, nullptr, nullptr, nullptr);
    jpatcher_error_obtrusive_owner(p_, nullptr, "second", nullptr, 7, nullptr, nullptr, nullptr);
    jpatcher_error_obtrusive_owner(p_, nullptr, "third", &goneOwner->ob, 9, nullptr, nullptr, nullptr);
    object_free(goneOwner);
    t_object *obj = nullptr, *readOwner = nullptr;
    jpatcher_get_obtrusiveerror(p_, 2, &obj, nullptr, &readOwner, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(readOwner, nullptr); // freed: not handed out
    EXPECT_EQ(jpatcher_clear_obtrusiveerror(p_, 0), 0);
    // The owner is told the number stored with its record, here 42.
    EXPECT_EQ(owner->dismissed, 42);
    EXPECT_EQ(textAt(p_, 0), "second");
    // Reset so that a second notice would show. Of the two records left, one has no owner and the
    // other's owner is freed, so nobody hears the clearing.
    owner->dismissed = -1;
    jpatcher_clearall_obtrusiveerrors(p_);
    EXPECT_EQ(p_->obtrusiveerrors, nullptr);
    EXPECT_EQ(owner->dismissed, -1);
}

TEST_F(ErrorRecords, FreeingThePatcherTellsTheOwners)
{
    // A patcher of its own, because the test frees it and TearDown frees p_.
    t_jpatcher *p = newPatcher();
    ServiceView *v = newServiceView(p, true, true);
    auto *owner = static_cast<ServiceProbe *>(object_new_typed(gensym("box"), gensym("bquiet"), 0, nullptr));
    jpatcher_error_obtrusive_owner(p, nullptr, "x", &owner->ob, 3, nullptr, nullptr, nullptr);
    freeServiceView(p, v);
    object_free(p);
    runQueues();
    EXPECT_EQ(owner->dismissed, 3);
    object_free(owner);
}

TEST_F(ErrorRecords, KernelReportsArriveAsRecords)
{
    view(true, true);
    // The report names only the object; its patcher is found from there, and the format is filled
    // in before recording.
    object_error_obtrusive(objectWithId(p_, "obj-1"), "bad %d", 5);
    EXPECT_EQ(textAt(p_, 0), "bad 5");
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(ErrorRecords, LaterRecordsBeyondTheCapGoToTheConsole)
{
    view(true, true);
    // Runs one time more than the cap, with texts that all differ so none is dropped as a
    // duplicate. With a cap of N, e0 to e(N-1) are recorded and eN goes to the console.
    for (long i = 0; i <= zov::patcher::kMaxErrorRecords; ++i)
        jpatcher_error_obtrusive(p_, nullptr, ("e" + std::to_string(i)).c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(recordCount(p_), zov::patcher::kMaxErrorRecords);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"e" + std::to_string(zov::patcher::kMaxErrorRecords)});
}

struct App {
    t_object ob;
};
std::vector<std::string> g_appHeard;
void *appHelp(App *)
{
    g_appHeard.push_back("help");
    return reinterpret_cast<void *>(0);
}

TEST_F(ErrorRecords, ZovLinksAreMessagesToTheApplication)
{
    static t_class *c = [] {
        t_class *k = class_new("bapp", nullptr, nullptr, sizeof(App), nullptr, 0);
        class_addmethod(k, zov::asMethod(&appHelp), "help", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *app = static_cast<App *>(object_alloc(c));
    // The binding of this symbol is global, so it is put back before app is freed; otherwise it
    // would point at freed memory.
    void *previous = gensym("zov")->s_thing;
    gensym("zov")->s_thing = app;
    g_appHeard.clear();
    EXPECT_EQ(jpatcher_obtrusiveerror_linkclicked(p_, "more", "zov:help"), 0);
    // A link without the zov: prefix gives a nonzero result and sends the application nothing, so
    // "help" is heard once.
    EXPECT_NE(jpatcher_obtrusiveerror_linkclicked(p_, "more", "https://example.org/help"), 0);
    EXPECT_EQ(g_appHeard, std::vector<std::string>{"help"});
    gensym("zov")->s_thing = previous;
    object_free(app);
}

} // namespace
