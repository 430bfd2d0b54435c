/* Case is folded for ASCII letters only: object names and descriptions are ASCII in practice,
   and a byte-wise fold never splits a UTF-8 sequence. A "character" of a one-character search
   is one UTF-8 sequence, so a typed "é" is one character, not two. */
#include "browserui/explorer/searchtext.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "browserui/explorer/objdata.h"

namespace {

unsigned char fold(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

bool containsNoCase(const char *text, const char *search)
{
    const char *end = text + std::strlen(text);
    const char *searchEnd = search + std::strlen(search);
    return std::search(text, end, search, searchEnd, [](char a, char b) { return fold(a) == fold(b); }) != end ||
           search == searchEnd;
}

/* The byte length of the UTF-8 sequence that starts with c (1 for a stray byte). */
size_t sequenceLength(unsigned char c)
{
    if (c >= 0xf0)
        return 4;
    if (c >= 0xe0)
        return 3;
    if (c >= 0xc0)
        return 2;
    return 1;
}

bool oneCharacter(const char *search)
{
    const size_t length = std::strlen(search);
    return length > 0 && sequenceLength(static_cast<unsigned char>(search[0])) == length;
}

} // namespace

extern "C" long obc_searchtext(const char *text, const char *search, long nameflag)
{
    if (!text || !search)
        return 0;
    if (!oneCharacter(search))
        return containsNoCase(text, search) ? 1 : 0;
    if (!nameflag)
        return 0;
    const size_t length = std::strlen(search);
    if (length == 1 ? fold(text[0]) == fold(search[0]) : std::strncmp(text, search, length) == 0)
        return 1;
    const char *dot = std::strchr(text, '.');
    if (!dot || !dot[1])
        return 0;
    return std::strncmp(dot + 1, search, length) == 0 ? 1 : 0;
}

namespace zov::browserui {

bool explorerTagPasses(const ExplorerFilterState &state, ExplorerTag tag, long flags, t_symbol *name)
{
    switch (tag) {
    case ExplorerTag::All:
        return true;
    case ExplorerTag::UiObjects:
        return flags & OBJDATA_FLAG_UI;
    case ExplorerTag::Zov:
        return !(flags & (OBJDATA_FLAG_FILE | OBJDATA_FLAG_AUDIO | OBJDATA_FLAG_VIDEO));
    case ExplorerTag::Sivo:
        return flags & OBJDATA_FLAG_AUDIO;
    case ExplorerTag::Vorlen:
        return flags & OBJDATA_FLAG_VIDEO;
    case ExplorerTag::Patchers:
        return (flags & OBJDATA_FLAG_FILE) && (state.listExamples || !state.isExample || !state.isExample(name));
    }
    return false;
}

long explorerFilter(void *context, t_symbol *name, t_symbol *digest, long flags, t_symbol *)
{
    const auto &state = *static_cast<const ExplorerFilterState *>(context);
    bool passes = false;
    for (int t = 0; t < kExplorerTags && !passes; ++t)
        passes = state.selected[static_cast<size_t>(t)] &&
                 explorerTagPasses(state, static_cast<ExplorerTag>(t), flags, name);
    if (!passes)
        return 0;
    if (state.search.empty())
        return 1;
    if (name && obc_searchtext(name->s_name, state.search.c_str(), 1))
        return 1;
    return digest && obc_searchtext(digest->s_name, state.search.c_str(), 0) ? 1 : 0;
}

} // namespace zov::browserui
