/* Clipboard text by its bytes. The JSON test comes first, so that a patcher whose boxes hold
   "#P" in their texts is never taken for message text. Compressed patcher text is counted by
   what it expands to: its own characters hold no "box". */
#include "editing/clipboardtext.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/jsonreader.h"
#include "files/compressedtext.h"
#include "kernel/clipboard.h"
#include "kernel/memory.h"

namespace zov::editing {

namespace {

const char kHeader[] = "zov v2;";
const char kCountMarker[] = "window clipboard copycount";
const char kTextMarker[] = "window clipboard copytext";

/* The first character after leading white space; none when the text ends, or a character
   outside ASCII comes, first. */
size_t firstCharacter(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
            return std::string::npos;
        if (!std::isspace(c))
            return i;
    }
    return std::string::npos;
}

bool isCompressed(const std::string &text)
{
    return compression_istextcompressedjson(text.data(), static_cast<long>(text.size())) != 0;
}

bool startsWith(const std::string &text, size_t at, const char *word)
{
    return text.compare(at, std::strlen(word), word) == 0;
}

bool isMessageText(const std::string &text, size_t first)
{
    return startsWith(text, first, kHeader) || startsWith(text, first, "#P") || startsWith(text, first, "#N");
}

/* Patcher JSON: one "box" object, and whether another follows it. */
long countBoxes(const std::string &json)
{
    static const char key[] = "\"box\"";
    size_t at = json.find(key);
    if (at == std::string::npos)
        return 0;
    size_t open = json.find('{', at);
    if (open == std::string::npos)
        return 0;
    const char *end = json_skipobject(json.c_str() + open);
    if (!end)
        return 0;
    return json.find(key, static_cast<size_t>(end - json.c_str())) == std::string::npos ? 1 : 2;
}

/* The number after the count marker, as "%d" reads it, held to 0..2. */
long markedCount(const std::string &text, size_t marker)
{
    const char *digits = text.c_str() + marker + std::strlen(kCountMarker);
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(digits, &end, 10);
    if (end == digits)
        return 0;
    return n < 0 ? 0 : n > 2 ? 2 : n;
}

/* "#P" records that make a box, up to two: the window, cord and closing records make none. A
   record cut by the end of the text is compared over what is left of it. */
long countBoxRecords(const std::string &text)
{
    static const char *const others[] = {" window setfont", " connect", " pop", " fasten", " objectname",
                                         " window linecount"};
    long count = 0;
    for (size_t at = text.find("#P"); at != std::string::npos && count < 2; at = text.find("#P", at + 2)) {
        size_t rest = text.size() - (at + 2);
        bool other = false;
        for (const char *word : others) {
            size_t n = std::min(rest, std::strlen(word));
            other = other || text.compare(at + 2, n, word, n) == 0;
        }
        if (!other)
            ++count;
    }
    return count;
}

} // namespace

long clipboardForm(const std::string &text)
{
    size_t first = firstCharacter(text);
    bool brace = first != std::string::npos && text[first] == '{';
    if (isCompressed(text) || (brace && text.find("\"boxes\"") != std::string::npos))
        return CLIPBOARD_TYPE_PATCHER;
    if (brace)
        return text.find("\"attributes\"") != std::string::npos ? CLIPBOARD_TYPE_ATTRIBUTES : CLIPBOARD_TYPE_OTHERTEXT;
    if (first != std::string::npos && isMessageText(text, first))
        return CLIPBOARD_TYPE_MESSAGETEXT;
    return CLIPBOARD_TYPE_OTHERTEXT;
}

long clipboardTypeBits(const std::string &text)
{
    if (text.empty())
        return 0;
    long form = clipboardForm(text);
    return CLIPBOARD_TYPE_TEXT | (form == CLIPBOARD_TYPE_OTHERTEXT ? 0 : form);
}

long clipboardObjectCount(const std::string &text)
{
    switch (clipboardForm(text)) {
    case CLIPBOARD_TYPE_PATCHER: {
        std::string json;
        return clipboardJsonText(text, json) ? countBoxes(json) : 0;
    }
    case CLIPBOARD_TYPE_MESSAGETEXT: {
        size_t marker = text.find(kCountMarker);
        return marker != std::string::npos ? markedCount(text, marker) : countBoxRecords(text);
    }
    default:
        return 0;
    }
}

bool clipboardCopyText(const std::string &text, std::string &out)
{
    if (clipboardForm(text) != CLIPBOARD_TYPE_MESSAGETEXT)
        return false;
    size_t marker = text.find(kTextMarker);
    if (marker == std::string::npos)
        return false;
    size_t close = text.find("#E", marker + std::strlen(kTextMarker));
    if (close == std::string::npos)
        return false;
    /* The marker, one space, then the text, perhaps quoted; it ends before the character
       that precedes "#E". An "#E" at or before that start leaves nothing. */
    size_t start = marker + std::strlen(kTextMarker) + 1;
    if (start < text.size() && text[start] == '"')
        ++start;
    size_t end = close - 1;
    if (end <= start) {
        out.clear();
        return true;
    }
    out = text.substr(start, end - start);
    if (out.back() == '"')
        out.pop_back();
    return true;
}

long clipboardTextToBinbuf(const std::string &text, void *b, short *header)
{
    bool found = text.find(kHeader) != std::string::npos;
    std::string body;
    if (header && *header && !found) {
        /* A patcher at 100, 100 of the default size, 600 by 400. */
        char opening[64];
        std::snprintf(opening, sizeof opening, "%s\r#N vpatcher %d %d %d %d;\r", kHeader, 100, 100, 700, 500);
        body = opening + text + "#P pop;\r";
    } else {
        body = text;
    }
    if (header)
        *header = found ? 1 : 0;
    char *chars = body.data();
    return clipboard_tobinbuf(b, &chars, static_cast<long>(body.size()));
}

bool clipboardJsonText(const std::string &text, std::string &json)
{
    if (!isCompressed(text)) {
        json = text;
        return true;
    }
    t_handle expanded = sysmem_newhandle(0);
    if (!expanded)
        return false;
    bool ok = compression_decompressjson(text.data(), static_cast<long>(text.size()), expanded) == 0;
    if (ok) {
        t_ptr_uint size = sysmem_handlesize(expanded);
        json.assign(*expanded, size ? size - 1 : 0);
    }
    sysmem_freehandle(expanded);
    return ok;
}

} // namespace zov::editing
