/*
 * Pins down the sysmenu calls on menus built by hand, without an interface file: how appended text
 * is altered, what a position without an item answers, where long text is cut and how ids read
 * back. Positions count from 1. Tests that need a menu make and dispose their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "menus/menumodel.h"
#include "menustest.h"
#include "testconsole.h"

namespace {

std::string textAt(t_jm *menu, long position)
{
    // Room for 255 bytes and the closing null, the longest text the layer gives back.
    char buffer[256];
    sysmenu_gettext(menu, position, buffer);
    return buffer;
}

TEST(MenuLayer, AppendedTextsFollowTheItemTextRule)
{
    struct Case {
        const char *given;
        const char *shown;
    };
    t_jm *menu = sysmenu_new(0, "texts");
    // A leading "-" with more text after it gets a space in front, while "-" alone stays as it is.
    // Empty text becomes one space.
    const Case cases[] = {{"-x", " -x"}, {"", " "}, {"Open/O", "Open/O"}, {"1/O", "1/O"}, {"-", "-"},
                          {"plain", "plain"}};
    for (const Case &c : cases)
        sysmenu_appenditem(menu, c.given);
    ASSERT_EQ(sysmenu_itemcount(menu), static_cast<long>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(textAt(menu, static_cast<long>(i + 1)), cases[i].shown) << cases[i].given;
    sysmenu_dispose(menu);
}

TEST(MenuLayer, MissingPositionsDoNothingAndReadUnchecked)
{
    t_jm *menu = sysmenu_new(0, "positions");
    sysmenu_appendrawitem(menu, "one");
    sysmenu_checkitem(menu, 1, 1);
    for (long position : {0L, 2L, -1L}) {
        sysmenu_checkitem(menu, position, 1);
        sysmenu_settext(menu, position, "changed");
        sysmenu_deleteitem(menu, position);
        // Starting from 7 shows that the call writes 0 for a missing item rather than leaving the
        // variable alone.
        long checked = 7;
        sysmenu_getcheck(menu, position, &checked);
        EXPECT_EQ(checked, 0) << position;
        EXPECT_EQ(textAt(menu, position), "");
    }
    // The one real item has to come through all three wrong positions with its check, count and
    // text unchanged.
    long checked = 0;
    sysmenu_getcheck(menu, 1, &checked);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(sysmenu_itemcount(menu), 1);
    EXPECT_EQ(textAt(menu, 1), "one");
    sysmenu_dispose(menu);
}

TEST(MenuLayer, TextsAreCopiedWhole255BytesAtMostCutAtACharacter)
{
    t_jm *menu = sysmenu_new(0, "lengths");
    const std::string ascii(300, 'a');
    std::string accented(254, 'b');
    accented += "\xc3\xa9\xc3\xa9"; /* é straddles byte 255 */
    const std::string exact(255, 'c');
    for (const std::string *t : {&ascii, static_cast<const std::string *>(&accented), &exact})
        sysmenu_appendrawitem(menu, t->c_str());
    EXPECT_EQ(textAt(menu, 1), std::string(255, 'a'));
    // A plain cut at 255 bytes would keep half of the first é, so the whole character goes and 254
    // bytes remain.
    EXPECT_EQ(textAt(menu, 2), std::string(254, 'b'));
    EXPECT_EQ(textAt(menu, 3), exact);
    t_jm *titled = sysmenu_new(0, ascii.c_str());
    char title[256];
    sysmenu_gettitle(titled, title);
    EXPECT_EQ(std::string(title), std::string(255, 'a'));
    sysmenu_dispose(titled);
    sysmenu_dispose(menu);
}

TEST(MenuLayer, IdsReadBackCutTo16Bits)
{
    t_jm *menu = sysmenu_new(0, "ids");
    sysmenu_appendrawitem(menu, "item");
    // 65536 + 4353 is 69889, whose low 16 bits are 4353. The menu keeps the id 0 it was made with.
    sysmenu_cmdid_set(menu, 1, 65536 + 4353);
    EXPECT_EQ(sysmenu_getid(menu), 0);
    EXPECT_EQ(sysmenu_getid(zov::menus::itemAt(menu, 1)), 4353);
    sysmenu_dispose(menu);
}

TEST(MenuLayer, StubsAnswerAsKeptAndSetFontPostsABugLine)
{
    // Empties the console, so that the comparison below sees nothing but the line sysmenu_setfont
    // posts.
    zovtest::consoleLines();
    EXPECT_EQ(sysmenu_menufromid(3), nullptr);
    EXPECT_EQ(sysmenu_gethelp(nullptr), -1);
    sysmenu_setfont(nullptr, 1, 12);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{3, "sysmenu_setfont: no longer supported"}}));
}

} // namespace
