/* The search tokeniser: words, phrases, key:value terms, AND, OR, NOT and groups, in one
   forgiving pass that never rejects a text.

   Bounds: a key is at most 255 bytes (a longer run before ":" is read as a word), a value at
   most 2047 (longer ones are cut), and groups nest at most 16 deep: a deeper "(" opens
   nothing and its ")" closes nothing, and the console says so once. Each group is one more
   level of brackets in the statement the search becomes, and SQLite's parser gives up some 30
   levels deep, where the conditions' own brackets and a long level's balanced ones
   (searchparser.cpp) must still fit. A text holds at most 4,096 terms (later ones are
   ignored, and the console says so once): a search runs as one statement of some 400 bytes
   a term, and a megabyte of words would make one that takes minutes. A group is always the last entry of its parent's list
   while it is open, so closing one never searches a list, and the pass stays linear. */
#include "browser/search.h"

#include <cctype>
#include <cstring>

#include "kernel/console.h"
#include "object/objects.h"

namespace {

enum { kKeyMax = 255, kValueMax = 2047, kDepthMax = 16, kTermsMax = 4096 };

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct Tokeniser {
    t_linklist *top = nullptr;
    t_searchterm_token *current = nullptr;
    long depth = 0;    // groups opened and still open
    long ignored = 0;  // "(" beyond the depth bound, whose ")" close nothing
    bool capped = false;
    long terms = 0;
    char key[kKeyMax + 1] = {0};
    bool notMark = false, andMark = false, orMark = false;

    t_linklist *currentList() const { return current ? current->value.list : top; }

    t_searchterm_flags flags() const
    {
        return notMark ? SEARCHTERM_NOT : andMark ? SEARCHTERM_AND : orMark ? SEARCHTERM_OR : SEARCHTERM_NONE;
    }

    void clearPending()
    {
        key[0] = '\0';
        notMark = andMark = orMark = false;
    }

    /* A key here: a run without "(", ")", ":" or the blank character, ":", then something
       other than blanks. Answers the position after the ":" or null. */
    const char *readKey(const char *p)
    {
        const char *q = p;
        while (*q && *q != '(' && *q != ')' && *q != ':' && *q != ' ' && q - p <= kKeyMax)
            ++q;
        if (q == p || *q != ':' || q - p > kKeyMax)
            return nullptr;
        const char *after = q + 1;
        while (isBlank(*after))
            ++after;
        if (!*after)
            return nullptr;
        std::memcpy(key, p, static_cast<size_t>(q - p));
        key[q - p] = '\0';
        return q + 1;
    }

    /* The operator's length when one starts here, else 0. */
    static size_t operatorAt(const char *p)
    {
        for (const char *word : {"AND", "OR", "NOT"}) {
            const size_t n = std::strlen(word);
            if (std::strncmp(p, word, n) == 0 && (p[n] == ' ' || p[n] == '\0' || p[n] == '('))
                return n;
        }
        return 0;
    }

    void openGroup()
    {
        if (depth >= kDepthMax) {
            if (!capped)
                warn("search: groups nest at most %d deep; deeper brackets are ignored", kDepthMax);
            capped = true;
            ++ignored;
            return;
        }
        t_searchterm_token *group = searchterm_token_new(SEARCHTERM_GROUP, current, key[0] ? key : nullptr, nullptr,
                                                         flags());
        if (!group) {
            ++ignored;
            return;
        }
        linklist_append(currentList(), group);
        current = group;
        ++depth;
    }

    /* A group of one child gives its place to the child. */
    void closeGroup()
    {
        t_searchterm_token *group = current;
        t_searchterm_token *parent = group->parent;
        current = parent;
        --depth;
        if (linklist_getsize(group->value.list) != 1)
            return;
        t_linklist *parentList = currentList();
        t_llelem *last = parentList->tail;
        if (!last || last->thing != group)
            return;
        auto *child = static_cast<t_searchterm_token *>(linklist_getindex(group->value.list, 0));
        linklist_chuckindex(group->value.list, 0);
        child->parent = parent;
        last->thing = child;
        object_free(group);
    }

    void closeOne()
    {
        if (ignored > 0)
            --ignored;
        else if (depth > 0)
            closeGroup();
    }

    const char *readValue(const char *p)
    {
        const char *start = p;
        const char *end = nullptr;
        if (*p == '"') {
            start = ++p;
            while (*p && *p != '"')
                ++p;
            end = p;
            if (*p == '"')
                ++p;
        } else {
            while (*p && !isBlank(*p) && *p != '(' && *p != ')')
                ++p;
            end = p;
        }
        size_t length = static_cast<size_t>(end - start);
        if (length > kValueMax)
            length = kValueMax;
        if (length > 0 && terms == kTermsMax)
            warn("search: only the first %d terms are searched", kTermsMax);
        if (length > 0 && terms++ < kTermsMax) {
            char value[kValueMax + 1];
            std::memcpy(value, start, length);
            value[length] = '\0';
            t_searchterm_token *term =
                searchterm_token_new(SEARCHTERM_TERM, current, key[0] ? key : nullptr, value, flags());
            if (term)
                linklist_append(currentList(), term);
        }
        clearPending();
        return p;
    }
};

} // namespace

extern "C" t_linklist *unibrowser_search_searchstring_to_tokenlist(const char *text)
{
    Tokeniser t;
    t.top = linklist_new();
    if (!t.top || !text)
        return t.top;
    const char *p = text;
    while (*p) {
        while (isBlank(*p))
            ++p;
        if (!*p) {
            t.clearPending();
            break;
        }
        if (!t.key[0]) {
            if (const char *next = t.readKey(p)) {
                p = next;
                continue;
            }
        }
        if (const size_t n = Tokeniser::operatorAt(p)) {
            t.notMark = t.notMark || p[0] == 'N';
            t.andMark = t.andMark || p[0] == 'A';
            t.orMark = t.orMark || p[0] == 'O';
            p += n;
            while (std::isalpha(static_cast<unsigned char>(*p)))
                ++p;
            continue;
        }
        if (*p == '(') {
            t.openGroup();
            ++p;
        } else if (*p == ')') {
            t.closeOne();
            ++p;
        } else {
            p = t.readValue(p);
        }
    }
    while (t.ignored > 0 || t.depth > 0)
        t.closeOne();
    return t.top;
}
