/* The context menu of a delegate's page (contextmenu.h). */
#include "web/host/contextmenu.h"

#include <vector>

#include "web/webkit/zovweb.h"

namespace zov::webhost {

namespace {

/* The tag a stock action has nothing like: past every tag the rule names. */
constexpr int kUnnamedTag = 2000;

} // namespace

// Folds WebKit's finer actions into the rule's coarser tags, so saving an image, a video or an
// audio element all give 5. A separator's action has no case of its own and falls to the default,
// which the rule keeps.
int menuTagOf(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return 1;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: return 2;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD: return 3;
    // A video or an audio element in a window of its own is an image's new window here.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return 4;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return 5;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD: return 6;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW: return 7;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return 8;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK: return 9;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD: return 10;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP: return 11;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: return 12;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return 13;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return 14;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS: return 15;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND: return 16;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING: return 17;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING: return 18;
    case WEBKIT_CONTEXT_MENU_ACTION_CUSTOM: return 19;
    default: return kUnnamedTag;
    }
}

// Works in two passes, because removing an item while walking would change the list that is being
// walked.
bool filterContextMenu(WebKitContextMenu *menu)
{
    std::vector<WebKitContextMenuItem *> removed;
    for (GList *at = webkit_context_menu_get_items(menu); at; at = at->next) {
        auto *item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        // Asks the rule about one item at a time: an empty answer for a list of one means that
        // this item goes. A "copy" item is asked as tag 8, a custom one as tag 19.
        if (zov::webkit::keptMenuItems({{menuTagOf(webkit_context_menu_item_get_stock_action(item)), {}}}).empty())
            removed.push_back(item);
    }
    for (WebKitContextMenuItem *item : removed)
        webkit_context_menu_remove(menu, item);
    // Separators count as items, so a menu with nothing but separators left still gives true.
    return webkit_context_menu_get_n_items(menu) > 0;
}

} // namespace zov::webhost
