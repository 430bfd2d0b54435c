/*
 * Puts one input through the clipboard text readers and holds their answers against the form read
 * first, so that a disagreement between two readers fails even where no expected value is known.
 */
#include "clipboardtextcheck.h"

#include <gtest/gtest.h>

#include "editing/clipboardtext.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"

namespace zovtest {

void exerciseClipboardText(const std::string &text)
{
    using namespace zov::editing;
    long form = clipboardForm(text);
    EXPECT_TRUE(form == CLIPBOARD_TYPE_MESSAGETEXT || form == CLIPBOARD_TYPE_PATCHER ||
                form == CLIPBOARD_TYPE_ATTRIBUTES || form == CLIPBOARD_TYPE_OTHERTEXT);
    long bits = clipboardTypeBits(text);
    // Plain text adds no bit of its own, so it gives the text bit alone, and empty text gives 0.
    long expected = text.empty() ? 0 : CLIPBOARD_TYPE_TEXT | (form == CLIPBOARD_TYPE_OTHERTEXT ? 0 : form);
    EXPECT_EQ(bits, expected);

    long count = clipboardObjectCount(text);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 2);
    if (form != CLIPBOARD_TYPE_MESSAGETEXT && form != CLIPBOARD_TYPE_PATCHER) {
        EXPECT_EQ(count, 0);
    }

    std::string copy = "unchanged";
    if (clipboardCopyText(text, copy)) {
        EXPECT_EQ(form, CLIPBOARD_TYPE_MESSAGETEXT);
        EXPECT_NE(text.find(copy), std::string::npos);
    } else {
        EXPECT_EQ(copy, "unchanged");
    }

    t_binbuf *b = binbuf_new();
    for (short wrap : {0, 1}) {
        short header = wrap;
        clipboardTextToBinbuf(text, b, &header);
        // The answer depends on the header text occurring anywhere in the input, not on whether
        // wrapping was asked for.
        EXPECT_EQ(header, text.find("zov v2;") != std::string::npos ? 1 : 0);
    }
    freeobject(reinterpret_cast<t_object *>(b));
}

} // namespace zovtest
