/* The object search's placeholder rows: texts that follow the search text, colours by row
   parity and selection, and its container's life. */
#include <string>

#include "browserui/panel/panelclasses.h"
#include "browseruitest.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "ownertest.h"

namespace {

/* A results list that counts "refresh", and a container that the search outlives or not. */
struct SearchPeer {
    // The object header comes first, so that the object system can treat the struct as a t_object.
    // One class plays the container, the list and the target, but only the list's refresh count is
    // checked.
    t_object ob;
    long refreshes;
};
t_class *g_peerClass = nullptr;

void peer_refresh(SearchPeer *x) { ++x->refreshes; }

SearchPeer *newPeer()
{
    // The class pointer is kept across tests, so the class is registered by the first peer and
    // reused by the later ones.
    if (!g_peerClass) {
        g_peerClass = class_new("objectsearch_peer", nullptr, nullptr, sizeof(SearchPeer), nullptr, 0);
        class_addmethod(g_peerClass, zov::asMethod(&peer_refresh), "refresh", 0);
        class_register(gensym("nobox"), g_peerClass);
    }
    return static_cast<SearchPeer *>(object_alloc(g_peerClass));
}

using GetItemFn = long (*)(t_object *, long, long, char **, char **, char **, char *);
using ColoursFn = long (*)(t_object *, long, long, t_jrgba *, t_jrgba *, t_jrgba *);
using LongFn = long (*)(t_object *, long *);

// Places a new search between three peers for each test. The search frees its container, so the
// fixture frees only the search, the list and the target; freeing the container here as well would
// free it twice.
class ObjectSearch : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        search = static_cast<t_object *>(object_new(gensym("nobox"), gensym("objectsearch")));
        ASSERT_NE(search, nullptr);
        container = newPeer();
        list = newPeer();
        target = newPeer();
        zov::browserui::objectsearch_place(search, &container->ob, nullptr, &target->ob, &list->ob);
    }
    void TearDown() override
    {
        // A test that frees the search itself must set the pointer to null, or it would be freed
        // again here.
        if (search)
            object_free(search);
        object_free(list);
        object_free(target);
        OwnerTest::TearDown();
    }
    std::string row(long n, char *mustfree = nullptr)
    {
        char *text = nullptr, *detail = nullptr, *info = nullptr;
        // Stands in for the must-free byte when a test does not ask about it. The method needs
        // somewhere to point, and the value is not looked at.
        char flag = 7;
        zovtest::ownerMethod<GetItemFn>(search, "results_getitem")(search, n, 0, &text, &detail, &info,
                                                                   mustfree ? mustfree : &flag);
        EXPECT_STREQ(detail, "");
        EXPECT_STREQ(info, "");
        return text;
    }

    t_object *search = nullptr;
    SearchPeer *container = nullptr, *list = nullptr, *target = nullptr;
};

TEST_F(ObjectSearch, RowsFollowTheSearchText)
{
    EXPECT_EQ(row(0), "huey_");
    object_method(search, gensym("notify"), gensym("x"), gensym("searchtext"), &container->ob, gensym("abc"));
    // One change of the text asks the list for exactly one refresh.
    EXPECT_EQ(list->refreshes, 1);
    struct Case {
        long row;
        const char *text;
    };
    // Rows 0 to 2 each have their own word, and the rows outside them, above or below, share
    // "quack". The search still reports a count of 3, so a list that keeps to the count does not
    // ask for those.
    const Case cases[] = {{0, "huey_abc"}, {1, "dewey_abc"}, {2, "louie_abc"}, {7, "quack_abc"}, {-1, "quack_abc"}};
    for (const Case &c : cases)
        EXPECT_EQ(row(c.row), c.text) << c.row;
    char mustfree = 5;
    row(1, &mustfree);
    EXPECT_EQ(mustfree, 5) << "the must-free byte is left as the caller set it";
    long count = 0, height = 0;
    zovtest::ownerMethod<LongFn>(search, "results_count")(search, &count);
    zovtest::ownerMethod<LongFn>(search, "results_getrowheight")(search, &height);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(height, 22);
    EXPECT_EQ(zov::browserui::objectsearch_fortarget(&target->ob), search);
}

TEST_F(ObjectSearch, ALongSearchTextIsCutOnACharacterBoundary)
{
    std::string text;
    // Gives 200 characters in 400 bytes, well beyond what a row shows.
    while (text.size() < 400)
        text += "\xc3\xa9"; // two bytes each
    object_method(search, gensym("notify"), gensym("x"), gensym("searchtext"), &container->ob, gensym(text.c_str()));
    const std::string shown = row(1);
    // "dewey_" is six bytes; 249 more would end inside a character.
    EXPECT_EQ(shown.size(), 254u);
    EXPECT_EQ(shown.substr(0, 6), "dewey_");
    // The 248 bytes left after the prefix are 124 whole characters, which makes 6 + 248 = 254 in
    // all.
    EXPECT_EQ(shown.substr(6), text.substr(0, 248));
}

TEST_F(ObjectSearch, ColoursByParityAndSelection)
{
    // The four colours differ in the components checked below, so each value shows which colour
    // was used.
    zov::graphics::jcolor_define(gensym("objectsearch_results_darkrowbg"), {0.1, 0.1, 0.1, 1}, {0, 0, 0, 0}, 1);
    zov::graphics::jcolor_define(gensym("objectsearch_results_lightrowbg"), {0.9, 0.9, 0.9, 1}, {0, 0, 0, 0}, 1);
    zov::graphics::jcolor_define(gensym("objectsearch_results_textcolor"), {0.2, 0.3, 0.4, 1}, {0, 0, 0, 0}, 1);
    zov::graphics::jcolor_define(gensym("patcher_box_selection"), {0.5, 0.6, 0.7, 1}, {0, 0, 0, 0}, 1);
    struct Case {
        long row, selected;
        double background, frameAlpha;
    };
    // Even rows are light and odd rows dark, selected or not. Selection shows only in the frame:
    // its alpha is 1 on selected rows and 0 on the others.
    const Case cases[] = {{0, 0, 0.9, 0}, {1, 0, 0.1, 0}, {2, 1, 0.9, 1}, {3, 1, 0.1, 1}};
    for (const Case &c : cases) {
        // The frame starts out opaque, so an alpha of 0 on an unselected row proves that the
        // method wrote it.
        t_jrgba background{}, frame{1, 1, 1, 1}, text{};
        zovtest::ownerMethod<ColoursFn>(search, "results_itemcolors")(search, c.row, c.selected, &background, &frame,
                                                                       &text);
        EXPECT_DOUBLE_EQ(background.red, c.background) << c.row;
        EXPECT_DOUBLE_EQ(frame.alpha, c.frameAlpha) << c.row;
        if (c.selected) {
            EXPECT_DOUBLE_EQ(frame.blue, 0.7);
        }
        EXPECT_DOUBLE_EQ(text.blue, 0.4);
    }
}

TEST_F(ObjectSearch, TheContainerGoesWithTheSearchOrBeforeIt)
{
    // Freed first, the container is forgotten; freeing the search then frees nothing twice.
    object_free(container);
    object_free(search);
    search = nullptr;
    // Looking up the target must not return the freed search; the target itself is still alive and
    // is used again below.
    EXPECT_EQ(zov::browserui::objectsearch_fortarget(&target->ob), nullptr);
    // Freed with the search.
    search = static_cast<t_object *>(object_new(gensym("nobox"), gensym("objectsearch")));
    // Not freed by the test, because it goes with the search that it is placed in.
    SearchPeer *second = newPeer();
    zov::browserui::objectsearch_place(search, &second->ob, nullptr, &target->ob, &list->ob);
    object_free(search);
    search = nullptr;
    EXPECT_EQ(zov::browserui::objectsearch_fortarget(&target->ob), nullptr);
}

} // namespace
