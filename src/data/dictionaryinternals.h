/* What the dictionary's own files share: the symbols they compare with, entry lookup, the
   walk over entries in order, and the copy of one entry into another dictionary. */
#ifndef ZOV_DATA_DICTIONARYINTERNALS_H
#define ZOV_DATA_DICTIONARYINTERNALS_H

#include <cstdarg>
#include <vector>

#include "data/dictionary.h"

namespace zov::data {

struct DictionaryNames {
    t_symbol *atomarray, *dictionary, *string, *prototype, *getatoms, *copyatoms, *getptr, *attr_offset_array,
        *dictionary_instances, *empty;
};
const DictionaryNames &dictionaryNames();

/* The entry under key, or null. */
t_dictionary_entry *entryOf(t_dictionary *d, t_symbol *key);

/* An object of the named class held by the atom, or null. */
t_object *objectOfClass(const t_atom *a, t_symbol *classname);

/* The atoms of an entry without copying: an atom array's own block, else the entry's atom;
   with convert, every string object among them becomes a symbol first. */
void entryAtoms(t_dictionary_entry *e, bool convert, long *argc, t_atom **argv);

template <typename Visit>
void *visitEntry(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *visit = static_cast<Visit *>(va_arg(args, void *));
    va_end(args);
    (*visit)(static_cast<t_dictionary_entry *>(entry));
    return nullptr;
}

/* Calls visit(entry) for every entry in order; the list's walk lets the visit change the
   dictionary. */
template <typename Visit>
void forEachEntry(t_dictionary *d, Visit visit)
{
    if (d)
        linklist_funall(d->d_linklist, &visitEntry<Visit>, &visit);
}

/* Appends the entries of d to out in order, asking the memory for each as it is found: a
   walk over a large document is bound by the latency of its scattered entries, and loads
   started early overlap. */
void gatherEntries(t_dictionary *d, std::vector<void *> &out);

/* gatherEntries for a dictionary that only the caller can reach (one it has just read from
   a file and not handed out): nothing can change the list during the walk, so its lock is
   not taken. */
inline void gatherEntriesOfPrivate(const t_dictionary *d, std::vector<void *> &out)
{
    const t_linklist *list = d ? d->d_linklist : nullptr;
    for (const t_llelem *node = list ? list->head : nullptr; node; node = node->next)
        if (node->thing)
            out.push_back(node->thing);
}

/* The reader's store into a dictionary it is building: no one else sees the dictionary yet
   and the key is known to be absent, so the look-up and the list's lock are skipped. */
t_zov_err appendAbsentKey(t_dictionary *d, t_symbol *key, const t_atom &value, t_atom_long flags = 0);

/* Frees the entries and containers of a dictionary that nothing else can reach (no store, so
   no retains, registration or clients), handing the objects they own to `owned` for the
   caller to free. Entries, the table and the list are private to their dictionary, so each
   record goes without the look-ups and notifications of the full release sequence (any that
   someone did retain takes it); the dictionary is left without containers, for object_free
   to finish. */
void releaseContentsOfUnreachable(t_dictionary *d, std::vector<t_object *> &owned);

/* Stores a copy of the entry's value in dst under the entry's key: plain values as they are,
   objects the source does not own as the same pointer, owned objects as clones (a null
   object, with a line naming `caller` on the debug output, when one cannot be cloned). */
t_zov_err copyEntryInto(t_dictionary *dst, const t_dictionary_entry *e, const char *caller);

/* dictionary_clone_to_existing(from, to) for a `from` about to be freed that nobody else
   holds: `to` is cleared and takes `from`'s entries and values whole (no copies), leaving
   `from` empty. */
t_zov_err moveEntriesInto(t_dictionary *from, t_dictionary *to);

} // namespace zov::data

#endif
