/* The Object Explorer's text match and its filter over records: which "Show" tags pass a
   record's flags, and whether its name or description matches the typed text. */
#ifndef ZOV_BROWSERUI_EXPLORER_SEARCHTEXT_H
#define ZOV_BROWSERUI_EXPLORER_SEARCHTEXT_H

#include <array>
#include <string>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A search of other than one character: text contains it, ignoring case. A one-character
   search matches only names (nameflag set): one starting with the character, ignoring case,
   or whose character right after the first "." is exactly it. */
long obc_searchtext(const char *text, const char *search, long nameflag);

#ifdef __cplusplus
}

namespace zov::browserui {

enum class ExplorerTag { All, UiObjects, Zov, Sivo, Vorlen, Patchers };
constexpr int kExplorerTags = 6;

/* What the Explorer's filter reads: the selected tags, the search text (whole), and whether a
   file result inside the examples or docs folder counts. */
struct ExplorerFilterState {
    std::array<bool, kExplorerTags> selected{true, false, false, false, false, false};
    std::string search;
    bool listExamples = false;
    /* Whether a file result is an example; null counts none as one. */
    bool (*isExample)(t_symbol *name) = nullptr;
};

/* Whether a tag passes a record of these flags (an example file fails the "Patchers" tag unless
   examples are listed). */
bool explorerTagPasses(const ExplorerFilterState &state, ExplorerTag tag, long flags, t_symbol *name);
/* The filter function of objdata_performfilter, with an ExplorerFilterState as context. */
long explorerFilter(void *state, t_symbol *name, t_symbol *digest, long flags, t_symbol *role);

} // namespace zov::browserui
#endif

#endif
