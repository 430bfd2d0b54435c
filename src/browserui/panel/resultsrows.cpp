/*
 * Looks up a results row's colours by name in the colour table, and fits a row's text into a
 * caller's buffer without splitting a UTF-8 character.
 */
#include "browserui/panel/resultsrows.h"

#include <cstring>
#include <string>

#include "kernel/symbols.h"

namespace zov::browserui {

void resultsRowColours(const char *prefix, long row, long selected, t_jrgba *background, t_jrgba *frame,
                       t_jrgba *text)
{
    const std::string base = std::string(prefix) + "_results_";
    if (background)
        jcolor_getcolor(gensym((base + (row % 2 ? "darkrowbg" : "lightrowbg")).c_str()), background, nullptr);
    if (frame) {
        *frame = {0, 0, 0, 0};
        if (selected)
            jcolor_getcolor(gensym("patcher_box_selection"), frame, nullptr);
    }
    if (text)
        jcolor_getcolor(gensym((base + "textcolor").c_str()), text, nullptr);
}

char *copyRowText(char *buffer, size_t size, const char *text)
{
    if (!buffer || size == 0)
        return buffer;
    // Null text is treated as empty, so the buffer ends up holding an empty string.
    size_t length = text ? std::strlen(text) : 0;
    // One byte is kept for the terminator. With size 4 and "ab" plus a two-byte character, length
    // goes from 4 to 3, sits on a continuation byte and ends at 2, leaving "ab".
    if (length >= size) {
        length = size - 1;
        // Back off continuation bytes so the cut falls before the character they belong to.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length)
        std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

} // namespace zov::browserui
