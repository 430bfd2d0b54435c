/* Clipboard text read by its bytes: forms, data type bits, object counts, the copy text of
   older message text and its conversion into a message buffer. */
#include <gtest/gtest.h>

#include <string>

#include "clipboardtextcheck.h"
#include "editing/clipboardtext.h"
#include "files/compressedtext.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "patcher/patchertest.h"

namespace {

using zov::editing::clipboardCopyText;
using zov::editing::clipboardObjectCount;
using zov::editing::clipboardTextToBinbuf;
using zov::editing::clipboardTypeBits;

// The readers under test take a plain string, so these tests need neither a clipboard object nor a
// display, unlike the suites built on ClipboardTest.
class ClipboardText : public zovtest::PatcherTest {};

// The text is copied out of the handle before the handle is freed, so the returned string stands
// on its own.
std::string compressed(const std::string &json)
{
    t_handle h = sysmem_newhandle(0);
    compression_compressjson(json.data(), static_cast<long>(json.size()), h);
    std::string text = *h;
    sysmem_freehandle(h);
    return text;
}

// The box text contains "#P newex" on purpose: a record inside a JSON string must not turn patcher
// data into message text.
const std::string kOneBox = R"({"boxes": [{"box": {"id": "obj-1", "text": "#P newex"}}], "lines": []})";
// The brace inside the first box's text must not be taken for the end of that box, or the count
// would go wrong.
const std::string kTwoBoxes =
    R"({"boxes": [{"box": {"id": "obj-1", "text": "a } b"}}, {"box": {"id": "obj-2"}}], "lines": []})";

// The bits add up from 1 for text, 2 for message text, 4 for patcher data and 16 for attributes.
// The count stops at 2, so it tells none, one and several apart, not how many there are.
struct FormCase {
    const char *name;
    std::string text;
    long bits;
    long count;
};

TEST_F(ClipboardText, TypesAndCountsEachForm)
{
    // Message text and plain JSON must start the text, apart from white space, while a compressed
    // block is also found after other words. Boxes win over attributes, giving 5 and not 21. A
    // copycount replaces the counting of records and is held within 0 to 2: 7 gives 2, -3 gives 0,
    // and 1 stands although two records follow. Without a number it counts as 0, even with a box
    // record behind it.
    const FormCase cases[] = {
        {"empty", "", 0, 0},
        {"plain", "hello", 1, 0},
        {"white space only", " \t\r\n", 1, 0},
        {"empty boxes after spaces", "  {\"boxes\": []}", 5, 0},
        {"one box", kOneBox, 5, 1},
        {"two boxes, a brace in a string", kTwoBoxes, 5, 2},
        {"boxes key without its quotes", "{boxes: []}", 1, 0},
        {"cut after the first box", R"({"boxes": [{"box": {"id": "obj-1")", 5, 0},
        {"attributes", R"({"attributes": {"bgcolor": [1, 0, 0, 1]}})", 17, 0},
        {"attributes and boxes", R"({"attributes": {}, "boxes": []})", 5, 0},
        {"other JSON", R"({"name": "x"})", 1, 0},
        {"JSON after a non-ASCII character", "\xc3\xa9{\"boxes\": []}", 1, 0},
        {"compressed", compressed(kTwoBoxes), 5, 2},
        {"compressed after other text", "see this: " + compressed(kOneBox), 5, 1},
        {"compressed, damaged", compressed(kOneBox).replace(60, 8, "!!!!!!!!"), 5, 0},
        {"patcher record", "#N vpatcher 10 10 200 200;\r#P newex 10 10 50 196617 metro 100;\r#P pop;", 3, 1},
        {"header", "zov v2;\r#N vpatcher 10 10 200 200;\r#P pop;", 3, 0},
        {"box records stop at two", "#P newex 1;\r#P toggle 2;\r#P message 3;", 3, 2},
        {"window, cords and closing make no box",
         "#P window setfont Arial 9.;\r#P connect 0 0 1 0;\r#P fasten 1 0 2 0;\r#P objectname a;\r"
         "#P window linecount 1;\r#P pop;",
         3, 0},
        {"a record cut short", "#P newex 1;\r#P con", 3, 1},
        {"copycount 7", "zov v2;\r#P window clipboard copycount 7;\r#P newex 1;", 3, 2},
        {"copycount 1 over records", "#P window clipboard copycount 1;\r#P newex 1;\r#P newex 2;", 3, 1},
        {"copycount below zero", "#P window clipboard copycount -3;", 3, 0},
        {"copycount past the integers", "#P window clipboard copycount 99999999999999999999999;", 3, 2},
        {"copycount without a number", "#P window clipboard copycount;#P newex 1;", 3, 0},
        {"message text within text", "note: #P newex 1;", 1, 0},
        {"message text after white space", "\r\n  #N vpatcher 1 1 2 2;", 3, 0},
    };
    for (const FormCase &c : cases) {
        EXPECT_EQ(clipboardTypeBits(c.text), c.bits) << c.name;
        EXPECT_EQ(clipboardObjectCount(c.text), c.count) << c.name;
    }
}

TEST_F(ClipboardText, CopyTextLiesBetweenTheMarkerAndE)
{
    struct Case {
        const char *name;
        std::string text;
        bool found;
        std::string copy;
    };
    // The copy text runs from the marker to "#E", without the space after the marker or the
    // enclosing quotes. An empty copy text is still a success, so the return value, not the
    // string, tells found from missing.
    const Case cases[] = {
        {"quoted", "#P window clipboard copytext \"metro 100\" #E;", true, "metro 100"},
        {"bare", "#P window clipboard copytext metro 100 #E;", true, "metro 100"},
        {"E at the start", "#P window clipboard copytext#E;", true, ""},
        {"E right after the space", "#P window clipboard copytext #E;", true, ""},
        {"no E", "#P window clipboard copytext \"metro 100\";", false, "unchanged"},
        {"no marker", "#P newex 1; #E", false, "unchanged"},
        {"not message text", "{\"boxes\": []} #P window clipboard copytext x #E", false, "unchanged"},
    };
    for (const Case &c : cases) {
        // Filled beforehand so that a refused call that wrote to the output would show.
        std::string copy = "unchanged";
        EXPECT_EQ(clipboardCopyText(c.text, copy), c.found) << c.name;
        EXPECT_EQ(copy, c.copy) << c.name;
    }
}

std::string textOf(t_binbuf *b)
{
    t_handle h = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    // The size comes back separately and sets the length of the string, so the comparison covers
    // the whole converted text, including its final line break.
    binbuf_totext(b, h, &size);
    std::string text(*h, size);
    sysmem_freehandle(h);
    return text;
}

TEST_F(ClipboardText, ConvertsMessageTextWrappingItWhenAsked)
{
    struct Case {
        const char *name;
        std::string text;
        short headerIn;
        short headerOut;
        std::string converted;
    };
    const std::string box = "#P newex 10 10 50 196617 metro 100;\r";
    // The header answer describes the input, not the result: the wrapped box gains a "zov v2;"
    // line and still answers 0. Text that already has the header is not wrapped even when asked,
    // which keeps a complete patcher from being nested in another. Each converted record ends in a
    // line break, also where the input's last one had none.
    const Case cases[] = {
        {"unwrapped without a header", "#N vpatcher 1 2 3 4;\r#P pop;", 0, 0, "#N vpatcher 1 2 3 4;\r#P pop;\r"},
        {"wrapped", box, 1, 0, "zov v2;\r#N vpatcher 100 100 700 500;\r" + box + "#P pop;\r"},
        {"a header is kept as it is", "zov v2;\r" + box, 1, 1, "zov v2;\r" + box},
        {"a header found without wrapping", "zov v2;\r" + box, 0, 1, "zov v2;\r" + box},
    };
    for (const Case &c : cases) {
        t_binbuf *b = binbuf_new();
        short header = c.headerIn;
        EXPECT_EQ(clipboardTextToBinbuf(c.text, b, &header), 0) << c.name;
        EXPECT_EQ(header, c.headerOut) << c.name;
        EXPECT_EQ(textOf(b), c.converted) << c.name;
        freeobject(reinterpret_cast<t_object *>(b));
    }
}

/* Text from any program: each reader answers within the input, whatever it holds. */
TEST_F(ClipboardText, AnyBytesGetAnAnswer)
{
    // None of these records is a box, so counting cannot stop early at two and has to pass over
    // all 100000.
    std::string manyRecords;
    for (int i = 0; i < 100000; ++i)
        manyRecords += "#P connect 0 0 1 0;\r";
    // More than ten million braces open and none closes, so no box is ever complete. A scan that
    // called itself for each brace would exhaust the stack here.
    std::string big = "{\"boxes\": [{\"box\": " + std::string(10 << 20, '{');
    std::string damaged = compressed(kTwoBoxes);
    // Three characters past the dot lies inside the encoded data, so the markers and the count
    // stay intact.
    damaged[damaged.find('.') + 3] = '-';
    // The strings with a zero byte are given their lengths, 23 and 9, because otherwise they would
    // end at that byte. The count 4294967296 is 2 to the 32nd, which would shrink to 0 if it were
    // cut to 32 bits.
    const std::string inputs[] = {
        "\xff\xfe\xfd{\"boxes\": []}",
        std::string("#P newex 1;\0#P newex 2;", 23),
        std::string("{\0\"boxes\"", 9),
        big,
        manyRecords,
        "words #P window clipboard copycount 5; #E zov v2; more words",
        "#P window clipboard copytext \"",
        "#P window clipboard copytext",
        "#N #E",
        R"({"boxes": [{"box": {"text": "\"}"}}, {"box": )",
        damaged,
        "----------begin_zov5_patcher----------\r4294967296.A\r",
        compressed(kOneBox).substr(0, 70),
    };
    for (const std::string &input : inputs)
        zovtest::exerciseClipboardText(input);
    EXPECT_EQ(clipboardObjectCount(manyRecords), 0);
    EXPECT_EQ(clipboardObjectCount(big), 0);
    // The type survives the damage because it does not depend on the data being readable; the
    // count does, and falls to 0.
    EXPECT_EQ(clipboardTypeBits(damaged), 5);
    EXPECT_EQ(clipboardObjectCount(damaged), 0);
}

} // namespace
