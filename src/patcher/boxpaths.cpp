/* Id paths. A box path is built in 2048 bytes, cut on a UTF-8 boundary like every name path. */
#include "patcher/boxpaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

constexpr size_t kPathBytes = 2048;

// Null both when the object is null and when nothing is stored under "#B".
t_object *storedBox(t_object *o)
{
    t_object *box = nullptr;
    if (o && object_obex_lookup(o, gensym("#B"), &box) == ZOV_ERR_NONE)
        return box;
    return nullptr;
}

/* The box of an associated object: its own "#B", else that of its "owner". */
t_object *boxOfAssoc(t_object *assoc)
{
    if (!assoc)
        return nullptr;
    if (t_object *box = storedBox(assoc))
        return box;
    return storedBox(object_attr_getobj(assoc, gensym("owner")));
}

bool hasGetIndex(t_object *o)
{
    return o && hasMethod(o, gensym("getindex"));
}

// The method's result comes back as a pointer, so it is turned into an integer again.
long indexIn(t_object *assoc, t_jpatcher *p)
{
    return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(assoc, gensym("getindex"), p)));
}

/* Cut at a UTF-8 boundary below max bytes. */
std::string cut(std::string s)
{
    // s[n] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's first byte: a two-byte character at 2046 and 2047 is dropped whole, leaving 2046
    // bytes.
    if (s.size() < kPathBytes)
        return s;
    size_t n = kPathBytes - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

// An element without an instance number leads into the box's first subpatcher.
t_jpatcher *instanceOrSub(t_object *box, t_jpatcher *instance)
{
    return instance ? instance : jpatcher_subpatcherfrombox_withindex(box, 0);
}

} // namespace

extern "C" {

// Walks outward from the box, putting each holder's id in front: "obj-3" inside "obj-7" gives
// "obj-7::obj-3". The walk ends at a patcher with no holder, and the depth limit ends it if the
// chain does not.
t_symbol *jbox_get_boxpath(t_object *box)
{
    if (!box)
        return nullptr;
    t_symbol *id = jbox_get_id(box);
    std::string path = id ? id->s_name : "";
    t_object *p = jbox_get_patcher(box);
    for (int depth = 0; p && jpatcher_is_patcher(p) && depth < 256; ++depth) {
        t_jpatcher *patcher = asPatcher(p);
        t_object *holder = jpatcher_get_box_loadsafe(patcher);
        std::string level;
        if (holder) {
            t_symbol *hid = jbox_get_id(holder);
            level = hid ? hid->s_name : "";
        } else {
            // No box holds this patcher directly, so the holder is looked for through its
            // associated object, which may own several instances.
            t_object *assoc = nullptr;
            jpatcher_getassoc(patcher, &assoc);
            holder = boxOfAssoc(assoc);
            if (!holder)
                break;
            t_symbol *hid = jbox_get_id(holder);
            level = hid ? hid->s_name : "";
            if (hasGetIndex(assoc)) {
                const long i = indexIn(assoc, patcher);
                // Instance numbers count from 1, as jpatcher_getboxfromid_ex reads them: the
                // second instance in "obj-7" gives "obj-7.2".
                if (i >= 1)
                    level += "." + std::to_string(i);
            }
        }
        path = level + "::" + path;
        p = jbox_get_patcher(holder);
    }
    // The cut takes bytes from the end, so an overlong path loses its innermost ids.
    return gensym(cut(path).c_str());
}

// Answers the empty symbol, not null, for a null patcher or one that no box holds.
t_symbol *jpatcher_get_boxpath(t_jpatcher *x)
{
    t_symbol *const empty = gensym("");
    if (!x)
        return empty;
    if (x->box)
        return jbox_get_boxpath(x->box);
    t_object *assoc = nullptr;
    jpatcher_getassoc(x, &assoc);
    t_object *box = boxOfAssoc(assoc);
    if (!box)
        return empty;
    t_symbol *path = jbox_get_boxpath(box);
    if (hasGetIndex(assoc)) {
        const long i = indexIn(assoc, x);
        if (i >= 0)
            return gensym(cut(std::string(path->s_name) + "." + std::to_string(i)).c_str());
    }
    return path;
}

// The whole id is tried first, so a box whose own id ends in ".2" wins over instance 2 of another
// box. The instance stays null when the id has no number or that subpatcher is not found, even if
// the box is.
t_object *jpatcher_getboxfromid_ex(t_jpatcher *x, t_symbol *id, t_jpatcher **instance)
{
    if (instance)
        *instance = nullptr;
    if (!x || !id)
        return nullptr;
    if (t_object *box = jpatcher_getboxfromid(x, id))
        return box;
    const char *text = id->s_name;
    const char *dot = std::strrchr(text, '.');
    // The suffix must be one to nine digits after a non-empty id, which also keeps the number
    // within a long.
    if (!dot || dot == text || !dot[1] || std::strspn(dot + 1, "0123456789") != std::strlen(dot + 1) ||
        std::strlen(dot + 1) > 9)
        return nullptr;
    const long number = std::strtol(dot + 1, nullptr, 10);
    t_object *box = number >= 1 ? jpatcher_getboxfromid(x, gensym(std::string(text, dot).c_str())) : nullptr;
    if (box && instance) {
        // Paths count instances from 1 but subpatchers from 0, so "obj-7.2" asks for index 1.
        long index = number - 1;
        auto *sub = static_cast<t_object *>(object_subpatcher(jbox_get_object(box), &index, nullptr));
        if (sub && jpatcher_is_patcher(sub))
            *instance = asPatcher(sub);
    }
    return box;
}

// The array ends with a null element. Each element except the last must lead into a subpatcher;
// the last may name any box.
t_object *jpatcher_resolvebox_boxpath_symarray(t_jpatcher *x, t_symbol **path)
{
    if (!x || !path || !path[0])
        return nullptr;
    t_jpatcher *current = x;
    for (size_t i = 0; path[i]; ++i) {
        t_jpatcher *instance = nullptr;
        t_object *box = jpatcher_getboxfromid_ex(current, path[i], &instance);
        if (!box || !path[i + 1])
            return box;
        current = instanceOrSub(box, instance);
        if (!current)
            return nullptr;
    }
    return nullptr;
}

t_object *jpatcher_resolvebox_boxpath(t_jpatcher *x, t_symbol *path)
{
    if (!x || !path)
        return nullptr;
    // The text is tried as a single id before it is split, so a plain id needs no array.
    if (t_object *box = jpatcher_getboxfromid(x, path))
        return box;
    t_symbol **elements = nullptr;
    if (jpatcher_namepath_symarray_new(path, &elements) < 0)
        return nullptr;
    t_object *box = jpatcher_resolvebox_boxpath_symarray(x, elements);
    // The array belongs to this function once the split succeeds; the box found does not depend on
    // it.
    sysmem_freeptr(elements);
    return box;
}

t_object *jpatcher_resolveobj_boxpath(t_jpatcher *x, t_symbol *path)
{
    t_object *box = jpatcher_resolvebox_boxpath(x, path);
    return box ? jbox_get_object(box) : nullptr;
}

} // extern "C"
