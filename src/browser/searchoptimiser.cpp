/* The search optimiser: gathers each level's kind and package terms into one group per key,
   writes the search back as a normalised text, and records the values typed by key in the
   elements dictionary. Lists are walked by their nodes, never by index, so a level of many
   tokens costs one pass. A piece of the text is at most 1,023 bytes, cut before a UTF-8
   character that would not fit whole. */
#include "browser/search.h"

#include <cstring>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace {

enum { kPieceMax = 1023 };

bool sameKey(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

bool hasText(const char *text) { return text && *text; }

t_searchterm_token *tokenOf(t_llelem *node) { return static_cast<t_searchterm_token *>(node->thing); }

// Adds a piece to the text, shortened if it exceeds the limit.
void appendPiece(std::string &text, std::string piece)
{
    if (piece.size() > kPieceMax) {
        size_t cut = kPieceMax;
        // piece[cut] is the first byte to be dropped. While it is a continuation byte the cut lies
        // inside a character and moves back, at most three times because UTF-8 characters have no
        // more than three such bytes. If a three-byte character starts at 1022, the cut goes from
        // 1023 to 1022.
        for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80; ++back)
            --cut;
        piece.resize(cut);
    }
    text += piece;
}

void record(t_dictionary *elements, const char *entry, const char *value)
{
    if (!elements)
        return;
    const auto &words = zov::browser::searchWords();
    // "tag" and "tags" share one entry, so values typed under either key end up in the same array.
    t_symbol *key = sameKey(entry, "tag") || sameKey(entry, "tags") ? words.tags : gensym(entry);
    t_atom atom;
    atom_setsym(&atom, gensym(value));
    t_object *array = nullptr;
    if (dictionary_getatomarray(elements, key, &array) == ZOV_ERR_NONE && array) {
        // The array is taken out of the dictionary without being freed, extended, and put back
        // under the same key.
        dictionary_chuckentry(elements, key);
        atomarray_appendatom(reinterpret_cast<t_atomarray *>(array), &atom);
        dictionary_appendatomarray(elements, key, array);
    } else {
        dictionary_appendatomarray(elements, key, reinterpret_cast<t_object *>(atomarray_new(1, &atom)));
    }
}

} // namespace

namespace zov::browser {

// Regroups one level, then writes it and calls itself for each group with that group's key. A null
// groupkey means the level has no key of its own. The tokens are changed as well as the text, so a
// later parse sees the new grouping.
void optimizeInto(t_linklist *list, std::string &text, t_dictionary *elements, const char *groupkey)
{
    if (!list)
        return;
    const bool kindLevel = sameKey(groupkey, "kind") || sameKey(groupkey, "package");
    unibrowser_search_do_optimize(list, "kind");
    unibrowser_search_do_optimize(list, "package");
    long i = 0;
    for (t_llelem *node = list->head; node; node = node->next, ++i) {
        t_searchterm_token *token = tokenOf(node);
        if (!token)
            continue;
        std::string piece;
        if (token->kind == SEARCHTERM_GROUP) {
            if (linklist_getsize(token->value.list) == 0)
                continue;
            piece = token->flags & SEARCHTERM_NOT ? "NOT " : token->flags & SEARCHTERM_OR ? "OR " : "";
            if (hasText(token->key))
                piece += std::string(token->key) + ":";
            piece += "(";
            appendPiece(text, piece);
            optimizeInto(token->value.list, text, elements, token->key);
            // Drops the blank after the last member so that the parenthesis closes directly behind
            // it.
            if (!text.empty())
                text.pop_back();
            text += ") ";
            continue;
        }
        const bool negated = token->flags & SEARCHTERM_NOT;
        // Alternatives within a kind or package group are joined by OR, since a record has a
        // single kind. The flag is changed on the token too, which keeps the list in step with the
        // text; negated terms keep their NOT.
        if (kindLevel && !negated && token->parent && token->parent->key) {
            token->flags = SEARCHTERM_OR;
            piece = i > 0 ? "OR " : "";
        } else {
            piece = negated ? "NOT " : i > 0 && token->flags & SEARCHTERM_OR ? "OR " : "";
        }
        // Inside a keyed group the key already stands before the parenthesis, so terms repeat it
        // only where the level has none.
        if (!groupkey && token->key)
            piece += std::string(token->key) + ":";
        piece += token->value.text;
        piece += " ";
        appendPiece(text, std::move(piece));
        // Excluded values, negated themselves or through their direct parent, are not recorded.
        // Terms without any key go under "other".
        if (!negated && !(token->parent && token->parent->flags & SEARCHTERM_NOT))
            record(elements, groupkey ? groupkey : token->key ? token->key : "other", token->value.text);
    }
}

} // namespace zov::browser

extern "C" {

// Matches a token by its kind and key; a null key in the search record accepts any key.
long unibrowser_search_optimize_find(void *token, void *searchkey)
{
    const auto *t = static_cast<const t_searchterm_token *>(token);
    const auto *find = static_cast<const t_unibrowser_search_optimize_find *>(searchkey);
    if (!t || !find || t->kind != find->kind)
        return 0;
    return !find->key || sameKey(t->key, find->key);
}

// Moves this level's terms with the given key into one group: the first such group present, or a
// new one. For example, kind:a kind:b ends up as kind:(b OR a), as the terms are collected from
// the tail.
void unibrowser_search_do_optimize(t_linklist *list, const char *key)
{
    if (!list || !key)
        return;
    t_unibrowser_search_optimize_find groups{SEARCHTERM_GROUP, key};
    t_unibrowser_search_optimize_find terms{SEARCHTERM_TERM, key};
    t_searchterm_token *target = nullptr;
    t_searchterm_token *firstTerm = nullptr;
    long termCount = 0;
    for (t_llelem *node = list->head; node; node = node->next) {
        if (!node->thing)
            continue;
        if (!target && unibrowser_search_optimize_find(node->thing, &groups))
            target = tokenOf(node);
        else if (unibrowser_search_optimize_find(node->thing, &terms) && termCount++ == 0)
            firstTerm = tokenOf(node);
    }
    if (!target) {
        // A single term needs no group. Terms already inside a keyed group are left alone, or
        // optimizeInto would wrap them again at each level it enters and never finish.
        if (termCount < 2 || (firstTerm->parent && firstTerm->parent->key))
            return;
        target = searchterm_token_new(SEARCHTERM_GROUP, firstTerm->parent, key, nullptr, SEARCHTERM_AND);
        if (!target)
            return;
        // The new group takes the place of the first term, keeping its position among the other
        // terms.
        linklist_insertbeforeobjptr(list, target, firstTerm);
    }
    for (t_llelem *node = list->tail; node;) {
        // Read beforehand, because the node may be removed from the list below.
        t_llelem *previous = node->prev;
        t_searchterm_token *token = tokenOf(node);
        if (token && unibrowser_search_optimize_find(token, &terms)) {
            token->parent = target;
            linklist_append(target->value.list, token);
            // Only the node leaves this list; the token lives on in the target group.
            linklist_chuckptr(list, node);
        } else if (token && token != target && unibrowser_search_optimize_find(token, &groups) &&
                   token->flags == target->flags) {
            for (t_llelem *child = token->value.list->head; child; child = child->next) {
                if (!child->thing)
                    continue;
                tokenOf(child)->parent = target;
                linklist_append(target->value.list, child->thing);
            }
            // The children now belong to the target. As references they survive the clearing of
            // the old list, which then gets its owning flag back and is freed empty along with its
            // group.
            linklist_flags(token->value.list, OBJ_FLAG_REF);
            linklist_clear(token->value.list);
            linklist_flags(token->value.list, OBJ_FLAG_OBJ);
            linklist_chuckptr(list, node);
            object_free(token);
        }
        node = previous;
    }
}

// With a null text the list is still regrouped and the elements are still recorded.
void unibrowser_search_optimize(t_linklist *list, t_string *text, t_dictionary *elements, const char *groupkey)
{
    std::string written;
    zov::browser::optimizeInto(list, written, elements, groupkey);
    if (text)
        string_append(text, written.c_str());
}

} // extern "C"
