/* Styles and style colours are not among the kept keys: box/stylepatcher.h reads them into the
   style model and writes them from it. */

#include "patcher/patcherkeys.h"

#include "data/dictionaryinternals.h"
#include "kernel/symbols.h"
#include "patcher/patcherrecord.h"

namespace zov::patcher {

namespace {

// The extra slot holds the null that ends the key loops. The array is never freed: each caller
// keeps it in a static, so it is built once.
template <size_t N>
t_symbol *const *symbolList(const char *const (&texts)[N])
{
    auto *list = new t_symbol *[N + 1];
    for (size_t i = 0; i < N; ++i)
        list[i] = gensym(texts[i]);
    list[N] = nullptr;
    return list;
}

t_dictionary *keptOf(t_jpatcher *x)
{
    if (!x->kept)
        x->kept = dictionary_new();
    return x->kept;
}

} // namespace

t_symbol *const *keptCacheKeys()
{
    static t_symbol *const *keys = symbolList({"dependency_cache"});
    return keys;
}

t_symbol *const *keptProjectKeys()
{
    static t_symbol *const *keys = symbolList({"project"});
    return keys;
}

// A key found in d replaces the value kept before, which is deleted ahead of the copy. A key
// absent from d leaves the earlier value alone, and the kept dictionary is created only when the
// first key is found.
void keepEntries(t_jpatcher *x, t_dictionary *d, t_symbol *const *keys)
{
    for (t_symbol *const *k = keys; *k; ++k) {
        t_dictionary_entry *e = zov::data::entryOf(d, *k);
        if (!e)
            continue;
        t_dictionary *kept = keptOf(x);
        dictionary_deleteentry(kept, *k);
        zov::data::copyEntryInto(kept, e, "jpatcher_keep");
    }
}

// Works on copies, so the kept entries remain and can be written again; keys that were never kept
// are skipped.
void writeKept(t_jpatcher *x, t_dictionary *d, t_symbol *const *keys)
{
    if (!x->kept)
        return;
    for (t_symbol *const *k = keys; *k; ++k)
        if (t_dictionary_entry *e = zov::data::entryOf(x->kept, *k))
            zov::data::copyEntryInto(d, e, "jpatcher_writekept");
}

void writeKeptEntries(t_jpatcher *x, t_symbol *const *keys, t_jsonwriter *w)
{
    if (!x->kept)
        return;
    // The order of the key list, not that of the kept dictionary, decides the order of output.
    for (t_symbol *const *k = keys; *k; ++k)
        if (t_dictionary_entry *e = zov::data::entryOf(x->kept, *k))
            jsonwriter_writeentry(e, w);
}

bool keptHas(t_jpatcher *x, t_symbol *key) { return x->kept && dictionary_hasentry(x->kept, key); }

} // namespace zov::patcher
