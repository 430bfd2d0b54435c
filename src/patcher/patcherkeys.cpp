#include "patcher/patcherkeys.h"

#include <cstring>

#include "data/dictionaryinternals.h"
#include "kernel/symbols.h"
#include "patcher/patcherrecord.h"

namespace zov::patcher {

namespace {

template <size_t N>
t_symbol *const *symbolList(const char *const (&texts)[N])
{
    auto *list = new t_symbol *[N + 1];
    for (size_t i = 0; i < N; ++i)
        list[i] = gensym(texts[i]);
    list[N] = nullptr;
    return list;
}

constexpr const char *kFillPrefix = "bgfillcolor_";

bool isFillKey(t_symbol *key) { return std::strncmp(key->s_name, kFillPrefix, std::strlen(kFillPrefix)) == 0; }

t_dictionary *keptOf(t_jpatcher *x)
{
    if (!x->kept)
        x->kept = dictionary_new();
    return x->kept;
}

} // namespace

t_symbol *const *keptDependencyKeys()
{
    static t_symbol *const *keys = symbolList({"dependencies"});
    return keys;
}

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

t_symbol *const *keptSnapshotKeys()
{
    static t_symbol *const *keys = symbolList({"embedsnapshot", "snapshot"});
    return keys;
}

t_symbol *const *keptStyleKeys()
{
    static t_symbol *const *keys = symbolList({"styles"});
    return keys;
}

t_symbol *const *keptStyleColourKeys()
{
    static t_symbol *const *keys =
        symbolList({"default_bgcolor", "color", "elementcolor", "accentcolor", "selectioncolor", "textcolor",
                    "textcolor_inverse", "patchlinecolor", "clearcolor"});
    return keys;
}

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

void writeKept(t_jpatcher *x, t_dictionary *d, t_symbol *const *keys)
{
    if (!x->kept)
        return;
    for (t_symbol *const *k = keys; *k; ++k)
        if (t_dictionary_entry *e = zov::data::entryOf(x->kept, *k))
            zov::data::copyEntryInto(d, e, "jpatcher_writekept");
}

bool keptHas(t_jpatcher *x, t_symbol *key) { return x->kept && dictionary_hasentry(x->kept, key); }

void keepStyleFills(t_jpatcher *x, t_dictionary *d)
{
    zov::data::forEachEntry(d, [x](t_dictionary_entry *e) {
        if (!isFillKey(e->key))
            return;
        t_dictionary *kept = keptOf(x);
        dictionary_deleteentry(kept, e->key);
        zov::data::copyEntryInto(kept, e, "jpatcher_keep");
    });
}

void writeStyleFills(t_jpatcher *x, t_dictionary *d)
{
    if (!x->kept)
        return;
    zov::data::forEachEntry(x->kept, [d](t_dictionary_entry *e) {
        if (isFillKey(e->key))
            zov::data::copyEntryInto(d, e, "jpatcher_writekept");
    });
}

} // namespace zov::patcher
