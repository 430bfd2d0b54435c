/* Subpatchers as tabs of their parent, finding text in a patcher tree and the toolbar lists. */
#include <algorithm>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertabs.h"
#include "patcher/patcherviewrows.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

// Builds a patcher with three subpatcher boxes: obj-1 titled left, obj-2 right and obj-3 low. One
// view is attached, and it writes what it hears into heard_, so a test can change a box or an
// attribute and then check both the tab list and the notifications.
class PatcherTabs : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
        // The find test depends on these contents: bquiet stands once in obj-1, twice within a
        // single box in obj-2, and not at all in obj-3.
        p_ = patcherFromJson(patcherJson(subpatcherBox("obj-1", "left", objectBox("obj-5", "bquiet")) + "," +
                                         subpatcherBox("obj-2", "right", objectBox("obj-6", "bquiet bquiet")) + "," +
                                         subpatcherBox("obj-3", "low", objectBox("obj-7", "bprobe"))));
        ASSERT_NE(p_, nullptr);
        view_ = newServiceView(p_, true, true);
        view_->heard = &heard_;
    }
    // Runs even when the ASSERT in SetUp stops it early, hence the null check. The view goes
    // before the patcher it looks at, and the queues run last so that work left by the freeing
    // does not reach the next test.
    void TearDown() override
    {
        if (p_) {
            freeServiceView(p_, view_);
            object_free(p_);
        }
        runQueues();
    }
    t_jpatcher *sub(const char *id)
    {
        long index = 0;
        return static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p_, id), &index, nullptr));
    }
    // Only the position varies. The size stays 60 by 22, so any change in tab order comes from x
    // and y.
    void place(const char *id, double x, double y)
    {
        t_rect r{x, y, 60, 22};
        jbox_set_patching_rect(jpatcher_getboxfromid(p_, gensym(id)), &r);
    }
    std::vector<std::string> tabNames()
    {
        std::vector<std::string> out;
        for (t_patchertabimpl *e : zov::patcher::patcherTabs(p_))
            out.push_back(object_attr_getsym(e, gensym("tabname"))->s_name);
        return out;
    }
    // Runs the queues before counting, so that deferred notifications have arrived. It then clears
    // all that was heard, so each call counts only what came since the previous one.
    long tabsChangedHeard()
    {
        runQueues();
        const long n = static_cast<long>(std::count(heard_.begin(), heard_.end(), "patchernotify tabschanged"));
        heard_.clear();
        return n;
    }
    void showOnTab(const char *id, long on) { object_attr_setlong(sub(id), gensym("showontab"), on); }

    t_jpatcher *p_ = nullptr;
    ServiceView *view_ = nullptr;
    std::vector<std::string> heard_;
};

TEST_F(PatcherTabs, TabsRunInOrderOfTheirBoxesAndFollowAMove)
{
    // Gives left (100, 40), right (50, 40) and low (50, 10). The two boxes at x 50 are told apart
    // by y, so low precedes right, and left comes last.
    place("obj-1", 100, 40);
    place("obj-2", 50, 40);
    place("obj-3", 50, 10);
    showOnTab("obj-1", 1);
    showOnTab("obj-2", 1);
    showOnTab("obj-3", 1);
    // The root entry first, then x, then y on equal x.
    EXPECT_EQ(tabNames(), (std::vector<std::string>{"unnamed (root)", "low", "right", "left"}));
    // Three switches were made but four changes are heard, as many as there are entries with the
    // root counted.
    EXPECT_EQ(tabsChangedHeard(), 4);

    // Moving right from x 50 to 150 takes it past left at 100, so the last two entries swap.
    place("obj-2", 150, 40);
    EXPECT_EQ(tabNames(), (std::vector<std::string>{"unnamed (root)", "low", "left", "right"}));
    EXPECT_GE(tabsChangedHeard(), 1);
    place("obj-2", 160, 40); // still last: no reorder
    EXPECT_EQ(tabsChangedHeard(), 0);

    object_attr_setsym(sub("obj-1"), gensym("title"), gensym("renamed"));
    EXPECT_EQ(tabNames(), (std::vector<std::string>{"unnamed (root)", "low", "renamed", "right"}));
    EXPECT_GE(tabsChangedHeard(), 1);
}

// The root entry exists only beside a subpatcher tab: the first tab makes two entries, and taking
// that tab away leaves none and sets the list pointer back to null.
TEST_F(PatcherTabs, RemovingTheLastSubpatcherTabFreesTheRootEntryAndTheList)
{
    showOnTab("obj-1", 1);
    ASSERT_EQ(zov::patcher::patcherTabs(p_).size(), 2u);
    showOnTab("obj-1", 0);
    EXPECT_TRUE(zov::patcher::patcherTabs(p_).empty());
    EXPECT_EQ(p_->tabs, nullptr);
    // A freed subpatcher box takes its entry out of the list.
    showOnTab("obj-2", 1);
    showOnTab("obj-3", 1);
    object_free(jpatcher_getboxfromid(p_, gensym("obj-2")));
    EXPECT_EQ(tabNames(), (std::vector<std::string>{"unnamed (root)", "low"}));
}

TEST_F(PatcherTabs, WithoutTheRootOnATabOnlySubpatchersAreListed)
{
    // Must come before the first tab is shown, so that the list is built without a root entry from
    // the start.
    jpatcher_set_showrootpatcherontab(p_, 0);
    showOnTab("obj-2", 1);
    EXPECT_EQ(tabNames(), (std::vector<std::string>{"right"}));
    showOnTab("obj-2", 0);
    EXPECT_EQ(p_->tabs, nullptr);
}

TEST_F(PatcherTabs, FindCountsEachSubpatcherOnceAndNeedsEveryOutput)
{
    long count = -1, patchers = -1;
    t_atom *ids = nullptr, *pairs = nullptr;
    // The text is given in capitals but still matches. No box of the parent itself matches, so
    // count is 0, while two subpatchers are reported.
    EXPECT_EQ(jpatcher_find(p_, "BQUIET", 1 | 2, &count, &ids, &patchers, &pairs), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(patchers, 2);
    std::vector<std::string> found;
    // Each subpatcher takes two atoms, the box id and then a number: i = 1 reads atoms 2 and 3.
    // For obj-2 the number is 1 although its box holds the word twice.
    for (long i = 0; i < patchers; ++i)
        found.push_back(std::string(atom_getsym(pairs + 2 * i)->s_name) + " " + std::to_string(atom_getlong(pairs + 2 * i + 1)));
    // Sorted because the order in which subpatchers are reported is not part of what is checked.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"obj-1 1", "obj-2 1"}));
    sysmem_freeptr(pairs);
    if (ids)
        sysmem_freeptr(ids);

    // Here the match is the text of a box in the parent, so the id comes back in ids and not as a
    // pair.
    EXPECT_EQ(jpatcher_find(p_, "p left", 2, &count, &ids, &patchers, &pairs), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getsym(ids)->s_name, std::string("obj-1"));
    sysmem_freeptr(ids);
    if (pairs)
        sysmem_freeptr(pairs);

    // Leaving out one output pointer makes the whole call fail with -1.
    EXPECT_EQ(jpatcher_find(p_, "left", 2, &count, nullptr, &patchers, &pairs), -1);
    // A megabyte of text is cut, not overrun, and matches nothing here.
    const std::string huge(1 << 20, 'q');
    EXPECT_EQ(jpatcher_find(p_, huge.c_str(), 2, &count, &ids, &patchers, &pairs), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(patchers, 0);
}

TEST_F(PatcherTabs, ExcludingAnItemOnceIncludedOnlyTakesItOutOfTheAdditions)
{
    t_symbol *item = gensym("zoom");
    jpatcher_includetoolbaritem(p_, item);
    ASSERT_NE(p_->toolbaradditions, nullptr);
    EXPECT_EQ(linklist_getsize(p_->toolbaradditions), 1);
    jpatcher_excludetoolbaritem(p_, item);
    EXPECT_EQ(linklist_getsize(p_->toolbaradditions), 0);
    // The exclusion list may not have been created yet, so null and empty both count as no
    // exclusions.
    EXPECT_TRUE(!p_->toolbarexclusions || linklist_getsize(p_->toolbarexclusions) == 0);
    // The item is no longer among the additions, so this second call does record it as an
    // exclusion.
    jpatcher_excludetoolbaritem(p_, item);
    EXPECT_EQ(linklist_getsize(p_->toolbarexclusions), 1);
}

TEST_F(PatcherTabs, HelpNameOfAnUnsavedSubpatcherWithoutAHelpFileIsPatcher)
{
    char name[512];
    jpatcher_helpname(sub("obj-1"), name);
    EXPECT_STREQ(name, "patcher");
    jpatcher_helpname(p_, name);
    EXPECT_STREQ(name, "patcher");
    long isTitle = 0;
    // Symbols with the same text are the same pointer, so comparing pointers compares the titles.
    EXPECT_EQ(jpatcher_get_windowtitle(sub("obj-2"), &isTitle), gensym("right"));
    EXPECT_EQ(isTitle, 1);
}

} // namespace
