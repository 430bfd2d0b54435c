/* The menu of a page a system view's delegate drives, over WebKitGTK's stock actions: the
   new-window opens (links, images, frames, video, audio), the downloads, back, forward and the
   application's own items leave it; the rest stay in their order. */
#include <gtest/gtest.h>

#include <vector>

#include "web/host/contextmenu.h"

namespace {

using zov::webhost::filterContextMenu;

// Reads a menu back as its stock actions, from top to bottom. The list and its items stay the
// menu's own, so nothing is freed here.
std::vector<WebKitContextMenuAction> actionsOf(WebKitContextMenu *menu)
{
    std::vector<WebKitContextMenuAction> actions;
    for (GList *at = webkit_context_menu_get_items(menu); at; at = at->next)
        actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(at->data)));
    return actions;
}

// Each action stands in the table with whether it should survive. The menu and the expected result
// are built from the same rows in one pass, so the final comparison covers the selection and the
// order together.
TEST(DelegatePageMenu, TheNewWindowDownloadHistoryAndOtherItemsLeaveTheRestStay)
{
    struct Case {
        WebKitContextMenuAction action;
        bool kept;
    };
    // To cover another action, add a row. Keep removed and kept rows mixed: neighbouring removed
    // rows, such as back and forward, check that taking one item out does not make the filter skip
    // the next.
    const Case cases[] = {
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, true},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, false},
        {WEBKIT_CONTEXT_MENU_ACTION_STOP, true},
        {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, true},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, true},
        {WEBKIT_CONTEXT_MENU_ACTION_CUT, true},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true},
        {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true},
        {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, true},
        {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, true},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, false},
        {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, true},
        {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, true},
    };
    WebKitContextMenu *menu = webkit_context_menu_new();
    std::vector<WebKitContextMenuAction> expected;
    for (const Case &c : cases) {
        // A new item comes with a floating reference that the menu takes over, so the one unref of
        // the menu at the end releases the items too.
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(c.action));
        if (c.kept)
            expected.push_back(c.action);
    }
    // The result tells whether any item is left; the menu itself is changed in place.
    EXPECT_TRUE(filterContextMenu(menu));
    EXPECT_EQ(actionsOf(menu), expected);
    g_object_unref(menu);
}

// The counterpart of the case above: all three items are of the removed kind, so the filter
// returns false and the menu stays valid but holds nothing.
TEST(DelegatePageMenu, AMenuOfRemovedItemsOnlyIsLeftEmpty)
{
    WebKitContextMenu *menu = webkit_context_menu_new();
    for (WebKitContextMenuAction action : {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                           WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW})
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
    EXPECT_FALSE(filterContextMenu(menu));
    EXPECT_EQ(webkit_context_menu_get_n_items(menu), 0u);
    // The filter does not release the menu, even when it empties it; that remains with the caller.
    g_object_unref(menu);
}

} // namespace
