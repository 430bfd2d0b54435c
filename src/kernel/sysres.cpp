#include "kernel/sysres.h"

#include <cstring>
#include <mutex>

#include "kernel/hashtab.h"

namespace {

/* The table of string lists: read-only, values are plain data (the lists themselves).
   Nothing in the system adds lists to it, so every lookup finds nothing; it exists so
   that external code asking for a string resource gets the documented answer. */
std::mutex s_tableLock; /* guards s_table */
t_hashtab *s_table = nullptr;

t_hashtab *resourceTable()
{
    std::lock_guard<std::mutex> guard(s_tableLock);
    if (!s_table) {
        s_table = hashtab_new(0);
        if (s_table) {
            hashtab_flags(s_table, OBJ_FLAG_DATA);
            hashtab_readonly(s_table, 1);
        }
    }
    return s_table;
}

t_zov_err emptyString(char *out)
{
    if (out)
        out[0] = '\0';
    return -1;
}

} // namespace

extern "C" {

void sysres_init(void) { resourceTable(); }

t_zov_err sysres_getstring(t_symbol *key, long index, char *out)
{
    t_object *list = nullptr;
    if (!out || hashtab_lookup(resourceTable(), key, &list) != 0 || !list)
        return emptyString(out);
    return sysres_copyindex(reinterpret_cast<const unsigned char *>(list), index, out);
}

t_zov_err sysres_copyindex(const unsigned char *list, long index, char *out)
{
    if (!list || !out)
        return emptyString(out);
    uint16_t count;
    std::memcpy(&count, list, sizeof count);
    if (index < 1 || index > count)
        return emptyString(out);
    const unsigned char *entry = list + sizeof count;
    for (long i = 1; i < index; ++i)
        entry += 1 + entry[0];
    std::memcpy(out, entry + 1, entry[0]);
    out[entry[0]] = '\0';
    return 0;
}

} // extern "C"
