/* The platform glue: held keys and the mouse button as the X server reports them (real input
   through XTest on a server of the test's own), the document types and patterns the file
   formats give, and pop-up menus copied from toolkit menus. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "apptest.h"
#include "app/cocoautils.h"
#include "xsession.h"
#include "zov/jgraphics.h"

namespace {

namespace xs = zovtest::xsession;

// Packs four characters into a number, the first in the highest byte: "TEXT" gives 0x54455854. The
// array size of 5 counts the closing zero, so a literal of another length does not compile. The
// casts to uint8_t keep characters above 127 from spreading their sign into the higher bytes.
constexpr uint32_t cocoaCode(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

/* Which of the five modifier questions answer held, as one text ("option shift" ...). */
std::string heldModifierNames()
{
    std::string names;
    // Names are added in a fixed order with a space only between them, so the text does not depend
    // on which key went down first, and is empty when none is held.
    auto add = [&](long held, const char *name) {
        if (held)
            names += names.empty() ? name : std::string(" ") + name;
    };
    add(cocoa_utils_optiondown(), "option");
    add(cocoa_utils_shiftdown(), "shift");
    add(cocoa_utils_cmddown(), "command");
    add(cocoa_utils_ctrldown(), "control");
    add(cocoa_utils_alphalockdown(), "alphalock");
    return names;
}

/* The questions ask whatever server DISPLAY names: the session's own, for the test's length
   (the suite runs without one, and an earlier case of the same process may have put DISPLAY
   back after starting the session). */
class CocoaUtilsKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *display = std::getenv("DISPLAY");
        // The value is copied because setenv below may invalidate the pointer getenv gave. An
        // unset variable is kept apart from an empty one, so that TearDown can restore either.
        // This comes before the first ASSERT because TearDown runs even when SetUp fails.
        previous_ = display ? std::optional<std::string>(display) : std::nullopt;
        ASSERT_TRUE(xs::start(false)) << "no X server";
        setenv("DISPLAY", xs::display().c_str(), 1);
        ASSERT_TRUE(xs::inputAvailable());
    }
    void TearDown() override
    {
        if (previous_)
            setenv("DISPLAY", previous_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> previous_;
};

TEST_F(CocoaUtilsKeys, EachHeldKeyAnswersItsOwnQuestionAndItsKeyCodeOnly)
{
    struct Row {
        const char *keysym;
        // Control answers as command and Super as control, so the names here do not follow the
        // keysyms.
        const char *modifiers; /* what the five questions answer while it is held */
        long code;             /* its virtual key code */
    };
    const Row rows[] = {
        {"Alt_L", "option", 58},      {"Alt_R", "option", 58},    {"Shift_L", "shift", 56},
        {"Shift_R", "shift", 56},     {"Control_L", "command", 55}, {"Control_R", "command", 55},
        {"Super_L", "control", 59},   {"a", "", 0},               {"period", "", 47},
        {"Return", "", 36},           {"space", "", 49},          {"Left", "", 123},
        {"F1", "", 122},              {"KP_5", "", 87},
    };
    // Every code that appears in the table, once each. While Shift_L is held, 56 must answer 1 and
    // the other ten 0, which catches a key that sets off a neighbour's code.
    const long others[] = {0, 36, 47, 49, 55, 56, 58, 59, 87, 122, 123};
    ASSERT_EQ(heldModifierNames(), "");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.keysym);
        xs::key(row.keysym, true);
        EXPECT_EQ(heldModifierNames(), row.modifiers);
        EXPECT_EQ(cocoa_utils_keydown(row.code), 1);
        for (long other : others)
            if (other != row.code)
                EXPECT_EQ(cocoa_utils_keydown(other), 0) << "code " << other;
        xs::key(row.keysym, false);
        // Each row must end with nothing held, or its key would be counted in the next row.
        EXPECT_EQ(heldModifierNames(), "");
        EXPECT_EQ(cocoa_utils_keydown(row.code), 0);
    }
}

TEST_F(CocoaUtilsKeys, CapsLockAnswersItsLockStateAndUnknownCodesAreNeverDown)
{
    // A press and a release switch the lock on. The answer is read with the key already up, so it
    // has to come from the lock state. The second pair switches it off again for the cases that
    // follow.
    xs::key("Caps_Lock", true);
    xs::key("Caps_Lock", false);
    EXPECT_EQ(heldModifierNames(), "alphalock");
    xs::key("Caps_Lock", true);
    xs::key("Caps_Lock", false);
    EXPECT_EQ(heldModifierNames(), "");
    /* 10 and 52 have no key on this layout; -1 and 1000 are no codes at all. */
    xs::key("a", true);
    // Asked while "a" is held, so the zeros do not merely come from an idle keyboard.
    for (long code : {10L, 52L, -1L, 1000L})
        EXPECT_EQ(cocoa_utils_keydown(code), 0) << code;
    xs::key("a", false);
}

TEST_F(CocoaUtilsKeys, TheLeftButtonAndCommandPeriodWithoutAWindowOfOurs)
{
    xs::moveTo(10, 10);
    EXPECT_EQ(cocoa_utils_leftmousebuttondown(), 0);
    xs::button(1, true);
    EXPECT_EQ(cocoa_utils_leftmousebuttondown(), 1);
    xs::button(1, false);
    // Button 3 is held here, so the answer must tell the left button from the others and not just
    // report that some button is down.
    xs::button(3, true);
    EXPECT_EQ(cocoa_utils_leftmousebuttondown(), 0);
    xs::button(3, false);
    /* No window of this process is active: the keys alone do not make command-period. */
    xs::key("Control_L", true);
    xs::key("period", true);
    // Shows that both keys did reach the server. The 0 on the next line can then not be put down
    // to lost input.
    EXPECT_EQ(cocoa_utils_keydown(47) && cocoa_utils_keydown(55), 1);
    EXPECT_EQ(cocoa_utils_cmdperioddown(), 0);
    xs::key("period", false);
    xs::key("Control_L", false);
}

TEST(CocoaUtilsTypes, TextsBecomeFourCharacterCodes)
{
    struct Row {
        const char *text;
        uint32_t code;
    };
    // Short texts are filled with spaces on the right, so "txt" becomes "txt ", and long ones are
    // cut after four characters. The empty text is a case apart: it gives 0, not four spaces.
    const Row rows[] = {
        {"TEXT", cocoaCode("TEXT")}, {"txt", cocoaCode("txt ")}, {"azvdmore", cocoaCode("azvd")},
        {"ab", cocoaCode("ab  ")},   {"", 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(cocoa_utils_string_to_ostype(row.text), row.code) << row.text;
    EXPECT_EQ(cocoa_utils_string_to_ostype(nullptr), 0u);
}

TEST(CocoaUtilsTypes, DocumentTypesAreTheRegisteredFileFormats)
{
    apptest::startedSteps();
    struct Row {
        const char *name;
        uint32_t code;         /* 0: not a document type */
        const char *extension; /* its first suffix */
    };
    // "TEXTS" begins like a known type but is refused: these names are compared whole, unlike the
    // texts above, which are cut to four characters.
    const Row rows[] = {
        {"TEXT", cocoaCode("TEXT"), "txt"},
        {"JSON", cocoaCode("JSON"), "zovpat"},
        {"azvd", cocoaCode("azvd"), "azvd"},
        {"zzzz", 0, ""},
        {"TEXTS", 0, ""},
        {"", 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cocoa_utils_cfbundletype_to_ostype(row.name), row.code);
        EXPECT_EQ(cocoa_utils_cfbundletype_extension(row.name).toStdString(), row.extension);
    }
    juce::StringArray names;
    // Starts at -1 so that a count the call never wrote can not pass for a result.
    long count = -1;
    cocoa_utils_ostype_to_cfbundletypes(cocoaCode("azvd"), names, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(names.joinIntoString("|").toStdString(), "azvd");
}

TEST(CocoaUtilsTypes, TypesBecomePatternsOfEverySuffix)
{
    apptest::startedSteps();
    // "zzzz" has no format and stands last, yet the text below must end with the suffix of "azvd".
    // An unknown type thus adds neither a pattern nor a stray comma.
    const uint32_t types[] = {cocoaCode("TEXT"), cocoaCode("azvd"), cocoaCode("zzzz")};
    juce::String text;
    cocoa_utils_typestopatterns(types, 3, text);
    EXPECT_TRUE(text.startsWith("*.txt,")) << text;
    EXPECT_TRUE(text.endsWith(",*.azvd")) << text;
    const juce::StringArray patterns = cocoa_utils_patternsfortypes(types, 3);
    // The list and the comma-separated text must agree in number, which would break if one of them
    // held a duplicate or an empty item the other lacks.
    EXPECT_EQ(patterns.size(), juce::StringArray::fromTokens(text, ",", "").size());
    for (const juce::String &p : patterns)
        EXPECT_TRUE(p.startsWith("*.") && !p.containsAnyOf(" ,;:")) << p;
    EXPECT_TRUE(patterns.contains("*.pat"));
    EXPECT_TRUE(cocoa_utils_patternsfortypes(types + 2, 1).isEmpty());
    // The count says 3 but there is no array, so the pointer has to be tested before the count is
    // used.
    EXPECT_TRUE(cocoa_utils_patternsfortypes(nullptr, 3).isEmpty());
}

/* One line per item: its kind, text, id and states, submenus indented. */
void describeCocoaMenu(const juce::PopupMenu &menu, const std::string &indent, std::vector<std::string> &lines)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &i = it.getItem();
        std::string line = indent;
        if (i.isSeparator)
            line += "---";
        else if (i.isSectionHeader)
            line += "header [" + i.text.toStdString() + "]";
        else
            line += "[" + i.text.toStdString() + "] " + std::to_string(i.itemID) + (i.isEnabled ? "" : " disabled") +
                    (i.isTicked ? " ticked" : "") + (i.subMenu ? " >" : "");
        // The item's line is added before its submenu is walked, so a submenu's lines come right
        // after their parent, indented two spaces further.
        lines.push_back(line);
        if (i.subMenu)
            describeCocoaMenu(*i.subMenu, indent + "  ", lines);
    }
}

TEST(CocoaUtilsMenus, APopUpCopyKeepsTheMenuAndCutsEachTextAtItsEnd)
{
    // The marker is written in a different mix of cases in each text, in the submenu, header,
    // items and submenu title, because the cut must ignore case. A text that begins with the
    // marker becomes empty, but its item stays, with its id and tick.
    juce::PopupMenu sub;
    sub.addItem(21, "Deep<END>hidden", true, true);
    sub.addSeparator();
    sub.addItem(22, "Plain", false, false);
    juce::PopupMenu menu;
    menu.addSectionHeader("Header<end>");
    menu.addItem(1, "Open<End> more");
    menu.addItem(2, "<end>all cut", true, true);
    menu.addSeparator();
    menu.addSubMenu("Sub<eNd>menu", sub, true);
    menu.addItem(3, "No marker", false);

    const auto copy = cocoa_utils_convert_juce_to_nsmenu(menu);
    ASSERT_TRUE(copy);
    std::vector<std::string> lines;
    describeCocoaMenu(*copy, "", lines);
    const std::vector<std::string> expected = {
        "header [Header]", "[Open] 1", "[] 2 ticked", "---", "[Sub] 0 >",
        "  [Deep] 21 ticked", "  ---", "  [Plain] 22 disabled", "[No marker] 3 disabled",
    };
    EXPECT_EQ(lines, expected);

    struct Row {
        int id, index;
    };
    // The index is counted from 0 within the item's own menu, and headers, separators and submenus
    // take a place too. Item 3 is at 5, after the header, two items, a separator and the submenu.
    // Item 22 is at 2 in the submenu, after item 21 and a separator. An id found nowhere gives -1.
    for (const Row row : {Row{1, 1}, Row{2, 2}, Row{3, 5}, Row{21, 0}, Row{22, 2}, Row{99, -1}})
        EXPECT_EQ(zov::app::indexOfItemInItsMenu(*copy, row.id), row.index) << row.id;
}

TEST(CocoaUtilsSmall, ImagesComeFromReadablePicturesAndHandlesOfNoWindowGiveNothing)
{
    apptest::startedSteps();
    const juce::File picture = juce::File::createTempFile(".png");
    // Width and height differ, so a reader that swapped them would fail the checks below.
    juce::Image image(juce::Image::ARGB, 7, 5, true);
    {
        // The inner block closes the stream, so the whole picture is on disk before it is read
        // back.
        juce::FileOutputStream out(picture);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    t_jsurface *surface = cocoa_utils_cgimage_from_file(picture.getFullPathName().toRawUTF8());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(surface), 7);
    EXPECT_EQ(jgraphics_image_surface_get_height(surface), 5);
    jgraphics_surface_destroy(surface);
    // Has a picture's suffix but no picture in it, so the contents must decide whether a surface
    // is made.
    const juce::File text = juce::File::createTempFile(".png");
    text.replaceWithText("not a picture");
    for (const juce::File &f : {text, picture.getSiblingFile("absent.png")})
        EXPECT_EQ(cocoa_utils_cgimage_from_file(f.getFullPathName().toRawUTF8()), nullptr) << f.getFullPathName();
    // Only the name, without its folder: the picture still exists at this point, but a name that
    // is not a full path must give nothing.
    EXPECT_EQ(cocoa_utils_cgimage_from_file(picture.getFileName().toRawUTF8()), nullptr);
    EXPECT_EQ(cocoa_utils_cgimage_from_file(nullptr), nullptr);
    picture.deleteFile();
    text.deleteFile();

    // The handle is an invented address that belongs to no window. Reading through it would most
    // likely crash, so these calls have to reject it without following it.
    EXPECT_EQ(cocoa_utils_nextwindow(reinterpret_cast<void *>(0x1234)), nullptr);
    EXPECT_EQ(cocoa_utils_prevwindow(nullptr), nullptr);
    cocoa_utils_zoom(reinterpret_cast<void *>(0x1234));
    // Both start at 7, so the zeros checked below must have been written by the call, even though
    // the menu is empty and there is nothing to choose.
    long index = 7, command = 7;
    cocoa_utils_popup(juce::PopupMenu(), nullptr, 0, 0, &index, &command, 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(command, 0);
}

} // namespace
