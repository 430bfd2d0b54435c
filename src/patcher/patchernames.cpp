/* Box names and path resolution. The named-box table itself is kept by the box layer as names
   change (claimBoxName, patcherboxes.cpp); here are the listeners that follow names, the rules
   that make names unique, the lookups by class and ordinal, and name paths.

   Paths come from patches: they are cut into at most 255 elements of at most 511 bytes, and a
   longer path or element names nothing. Names are cut on UTF-8 character boundaries, never
   inside a character. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/atombuf.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/methodforms.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "time/deferred.h"

using namespace zov::patcher;

namespace {

using zov::sym;

// Callbacks that do nothing, so listenerStep can call either one without a null test before others
// are installed.
NameListenerSeams defaultListenerSeams()
{
    NameListenerSeams s;
    s.connect = [](t_object *, t_symbol *) {};
    s.disconnect = [](t_object *, t_symbol *) {};
    return s;
}

NameListenerSeams g_listeners = defaultListenerSeams();

// The empty name is refused both by its symbol and by its first byte. The null test has to come
// first, as the text is read through the pointer.
bool usable(t_symbol *s) { return s && s != names().empty && s->s_name[0]; }

/* The text cut to at most max bytes, never inside a UTF-8 character. */
std::string cutUtf8(const char *text, size_t max)
{
    size_t n = std::strlen(text);
    if (n <= max)
        return std::string(text, n);
    // Continuation bytes have the form 10xxxxxx, so the cut steps back until the first byte left
    // out begins a character. For "aé", the bytes 61 C3 A9, and a limit of 2, it starts on A9,
    // steps back to C3 and keeps only "a".
    n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text, n);
}

t_object *boxObject(t_object *box) { return box ? jbox_get_object(box) : nullptr; }

// Takes a copy of the list in list order, leaving out entries that are not user interface objects.
// Callers that count boxes therefore count only real ones.
std::vector<t_object *> boxesOf(t_jpatcher *x)
{
    std::vector<t_object *> boxes;
    if (!x || !x->boxes)
        return boxes;
    for (long i = 0, n = linklist_getsize(x->boxes); i < n; ++i)
        if (auto *b = static_cast<t_object *>(linklist_getindex(x->boxes, i)); b && class_is_ui(object_class(b)))
            boxes.push_back(b);
    return boxes;
}

bool isPoly(t_object *o) { return o && object_classname_compare(o, sym("poly~")); }

void listenerStep(t_jpatcher *x, t_symbol *name, bool set)
{
    if (!x->pvars)
        return;
    // Works on a copy because a callback may add or remove listeners, which would shift the
    // indices of the list during the walk.
    std::vector<t_object *> listeners;
    for (long i = 0, n = linklist_getsize(x->pvars); i < n; ++i)
        if (auto *l = static_cast<t_object *>(linklist_getindex(x->pvars, i)))
            listeners.push_back(l);
    for (t_object *l : listeners)
        (set ? g_listeners.connect : g_listeners.disconnect)(l, name);
}

// These two give the name calls the argument form that defer_low uses; the count and the atoms are
// ignored.
void deferredSet(t_jpatcher *x, t_symbol *name, short, t_atom *) { jpatcher_varname_set(x, name); }
void deferredUnset(t_jpatcher *x, t_symbol *name, short, t_atom *) { jpatcher_varname_unset(x, name); }

// The patcher's own parent comes first. Only without one is a poly~ in assoc asked, and only if it
// has the "parentpatcher" method. Null means the patcher is at the top.
t_jpatcher *parentOf(t_jpatcher *p)
{
    if (auto *up = jpatcher_get_parentpatcher(p))
        return asPatcher(up);
    t_object *assoc = p->assoc;
    if (isPoly(assoc) && hasMethod(assoc, sym("parentpatcher"))) {
        auto *up = static_cast<t_object *>(object_method(assoc, sym("parentpatcher")));
        return up && jpatcher_is_patcher(up) ? asPatcher(up) : nullptr;
    }
    return nullptr;
}

/* The count of a path's elements, or -1 when it breaks a limit. */
long splitPath(const char *text, std::vector<t_symbol *> &out)
{
    out.clear();
    const char *p = text;
    // A leading colon stands for the global scope, so "::a::b" becomes global, a, b. Text of
    // colons alone gives the single element global.
    if (*p == ':')
        out.push_back(sym("global"));
    while (*p) {
        // A run of colons counts as one separator, so "a:b" and "a::b" split alike, and colons at
        // the end add no empty element.
        while (*p == ':')
            ++p;
        if (!*p)
            break;
        const char *start = p;
        while (*p && *p != ':')
            ++p;
        const size_t n = static_cast<size_t>(p - start);
        // Tested before the element is added, so out never grows past the limit. The leading
        // "global" counts towards it.
        if (n > kMaxPathElementBytes || static_cast<long>(out.size()) >= kMaxPathElements)
            return -1;
        out.push_back(gensym(std::string(start, n).c_str()));
    }
    return static_cast<long>(out.size());
}

// Owns the symbol array for the length of the lookup and frees it on the single way out. The
// symbols themselves are interned and outlive the array.
t_object *resolveText(t_jpatcher *x, t_symbol *path, t_symbol **attribute, t_jpatcher **owner)
{
    t_symbol **array = nullptr;
    if (jpatcher_namepath_symarray_new(path, &array) < 0 || !array)
        return nullptr;
    t_object *box = jpatcher_resolvebox_symarray_ex(x, array, attribute, owner);
    sysmem_freeptr(array);
    return box;
}

} // namespace

namespace zov::patcher {

// A callback left null is replaced by the one that does nothing, which keeps the rule that both
// members of g_listeners can be called.
void setNameListenerSeams(const NameListenerSeams &seams)
{
    NameListenerSeams s = seams;
    const NameListenerSeams d = defaultListenerSeams();
    if (!s.connect)
        s.connect = d.connect;
    if (!s.disconnect)
        s.disconnect = d.disconnect;
    g_listeners = s;
}

// Disconnects the listeners from the box's name at once, without a notification and without
// deferring, unlike noteBoxName.
void releaseNameListeners(t_jpatcher *x, t_object *box)
{
    if (!x || !box || !class_is_ui(object_class(box)))
        return;
    if (t_symbol *name = jbox_get_varname(box); usable(name))
        listenerStep(x, name, false);
}

// Turns a box's name change into listener work. The name is read from the box here, so
// "varname_unset" and the free notice must arrive while the box still carries it. A patcher
// already marked freed is ignored.
void noteBoxName(t_jpatcher *x, t_object *box, t_symbol *what)
{
    static t_symbol *const set = sym("varname_set"), *const unset = sym("varname_unset");
    if (!x || !box || x->freed || !class_is_ui(object_class(box)))
        return;
    t_symbol *name = jbox_get_varname(box);
    if (!usable(name))
        return;
    if (what == set) {
        // Nothing is queued while the patcher is loading or before loadpass is set. The queued
        // call carries the name, not the box, so it does not depend on the box still being there
        // when it runs.
        if (!jpatcher_is_tlp_loading(x) && x->loadpass)
            defer_low(x, zov::asMethod(&deferredSet), name, 0, nullptr);
    } else if (what == unset || what == names().free) {
        // A freed box cannot wait for the queue, so its listeners are disconnected now. The
        // deferred unset below disconnects the same name again, so the disconnect callback has to
        // accept a repeated call.
        if (what == names().free)
            listenerStep(x, name, false);
        object_notify(x, unset, name);
        defer_low(x, zov::asMethod(&deferredUnset), name, 0, nullptr);
    }
}

} // namespace zov::patcher

extern "C" {

// Connects the listeners first, so they are already attached when "varname_set" is announced.
void jpatcher_varname_set(t_jpatcher *x, t_symbol *name)
{
    if (!x || !name)
        return;
    listenerStep(x, name, true);
    object_notify(x, sym("varname_set"), name);
}

// Sends no notification of its own; noteBoxName has announced "varname_unset" before it queues
// this call.
void jpatcher_varname_unset(t_jpatcher *x, t_symbol *name)
{
    if (x && name)
        listenerStep(x, name, false);
}

// Works out the answer once and keeps it in constructing: 0x20 says it is known and 0x10 holds it.
// From 0x1, finding a context of class 8 gives 0x31 and later calls answer 1; finding none gives
// 0x21 and they answer 0. The first call must therefore be made while the deciding event context
// is still on the chain. With 0x1 clear the answer is 0.
long jpatcher_is_tlp_loading(t_jpatcher *x)
{
    if (!x || !(x->constructing & 0x1))
        return 0;
    if (x->constructing & 0x20)
        return (x->constructing & 0x10) ? 1 : 0;
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous) {
        if (ec->ec_class == 8) {
            x->constructing |= 0x30;
            return 1;
        }
    }
    x->constructing |= 0x20;
    return 0;
}

// If "osc" is taken it tries "osc[1]", then "osc[2]", and so on. The number is always added to the
// base, not to the last candidate. The base is cut to 511 bytes first, and the caller's text is
// only read. The name is not claimed here.
t_symbol *jpatcher_uniqueboxname(t_jpatcher *x, char **name)
{
    if (!x || !name || !*name)
        return nullptr;
    const std::string base = cutUtf8(*name, 511);
    t_symbol *candidate = gensym(base.c_str());
    for (long n = 1; jpatcher_getnamedbox(x, candidate); ++n)
        candidate = gensym((base + "[" + std::to_string(n) + "]").c_str());
    return candidate;
}

// The present holder loses its name before the box receives it, so two boxes do not hold it at
// once. If the box is itself the holder, its name is cleared and then set again.
void jpatcher_forceboxname(t_jpatcher *x, t_object *box, t_symbol *name)
{
    if (!x || !box || !name)
        return;
    if (t_object *holder = jpatcher_getnamedbox(x, name))
        jbox_set_varname(holder, names().empty);
    jbox_set_varname(box, name);
}

// A name already held by this same patcher counts as free, so asking again for its current name
// gives it back without a number. Otherwise numbers are tried from 1 upwards until one is free.
t_symbol *jpatcher_uniqueglobalpatchername(t_jpatcher *x, t_symbol *name)
{
    if (!name)
        return nullptr;
    t_symbol *candidate = name;
    for (long n = 1;; ++n) {
        t_jpatcher *holder = patcherForGlobalName(candidate);
        if (!holder || holder == x)
            return candidate;
        candidate = gensym((std::string(name->s_name) + "[" + std::to_string(n) + "]").c_str());
    }
}

long jpatcher_atombuf_match(long argc, t_atom *argv, long bc, t_atom *bv)
{
    if (argc != bc)
        return 0;
    for (long i = 0; i < argc; ++i) {
        if (argv[i].a_type != bv[i].a_type || std::memcmp(&argv[i].a_w, &bv[i].a_w, sizeof(argv[i].a_w)) != 0)
            return 0;
    }
    return 1;
}

// The first atom is the class name, and the whole list, that name included, must equal the box's
// text. The first match in list order wins; a box without text is passed over.
t_object *jpatcher_classintobox(t_jpatcher *x, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv)
        return nullptr;
    t_symbol *classname = atom_getsym(argv);
    for (t_object *box : boxesOf(x)) {
        t_object *o = boxObject(box);
        if (!o || !object_classname_compare(o, classname))
            continue;
        auto *text = reinterpret_cast<t_jbox *>(box)->b_binbuf;
        if (text && jpatcher_atombuf_match(argc, argv, text->a_argc, text->a_argv))
            return box;
    }
    return nullptr;
}

// Reads two atoms, the class name and an ordinal, without looking at the count, so the caller must
// supply both. Ordinals start at 1: a 2 finds the second box of the class, while 0 or less finds
// none.
t_object *jpatcher_nthintobox(t_jpatcher *x, long, t_atom *argv)
{
    if (!x || !argv)
        return nullptr;
    t_symbol *classname = atom_getsym(argv);
    const t_atom_long n = atom_getlong(argv + 1);
    t_atom_long seen = 0;
    for (t_object *box : boxesOf(x))
        if (t_object *o = boxObject(box); o && object_classname_compare(o, classname) && ++seen == n)
            return box;
    return nullptr;
}

// The array has one extra cleared slot, so it ends in null: "a::b" gives a, b, null and answers 2.
// A null path gives just the null and answers 0; a path over a limit answers -1 with no array. The
// caller frees the array with sysmem_freeptr.
long jpatcher_namepath_symarray_new(t_symbol *path, t_symbol ***array)
{
    if (!array)
        return -1;
    *array = nullptr;
    std::vector<t_symbol *> elements;
    if (path && splitPath(path->s_name, elements) < 0)
        return -1;
    auto **out = reinterpret_cast<t_symbol **>(sysmem_newptrclear(static_cast<long>((elements.size() + 1) * sizeof(t_symbol *))));
    if (!out)
        return -1;
    for (size_t i = 0; i < elements.size(); ++i)
        out[i] = elements[i];
    *array = out;
    return static_cast<long>(elements.size());
}

// Finds a box by name, or by name and instance number for a poly~. The full name is tried first,
// so a box really called "x.2" wins over instance 2 of "x". instance is required, and is set only
// when an instance's patcher was found.
t_object *jpatcher_getnamedbox_ex(t_jpatcher *x, t_symbol *name, t_jpatcher **instance)
{
    if (!instance)
        return nullptr;
    *instance = nullptr;
    if (!x || !usable(name))
        return nullptr;
    if (t_object *box = jpatcher_getnamedbox(x, name))
        return box;
    const char *text = name->s_name;
    const size_t n = std::strlen(text);
    if (n < 2)
        return nullptr;
    // Only the last dot is considered, since every path through the body after it returns.
    // Stopping at 1 keeps at least one character for the name and keeps the unsigned index from
    // wrapping below 0.
    for (size_t i = n - 1; i >= 1; --i) {
        if (text[i] != '.')
            continue;
        const char *digits = text + i + 1;
        // At most nine digits are taken, so the number fits even a 32-bit long.
        if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 9)
            return nullptr;
        const long number = std::strtol(digits, nullptr, 10);
        if (number < 1)
            return nullptr;
        t_object *box = jpatcher_getnamedbox(x, gensym(std::string(text, i).c_str()));
        if (!box)
            return nullptr;
        if (t_object *o = boxObject(box); isPoly(o)) {
            // Names count instances from 1 and object_subpatcher counts from 0, so "voices.3" asks
            // for index 2.
            long index = number - 1;
            auto *sub = static_cast<t_object *>(object_subpatcher(o, &index, nullptr));
            if (sub && jpatcher_is_patcher(sub))
                *instance = asPatcher(sub);
        }
        // A box that is not a poly~ is still returned, with instance left null, so the number then
        // has no effect.
        return box;
    }
    return nullptr;
}

// A patcher held directly in the box is returned whatever the index. Any other object is asked for
// its subpatcher, and the result is checked to be a patcher before use.
t_jpatcher *jpatcher_subpatcherfrombox_withindex(t_object *box, long index)
{
    t_object *o = boxObject(box);
    if (!o)
        return nullptr;
    if (jpatcher_is_patcher(o))
        return asPatcher(o);
    auto *sub = static_cast<t_object *>(object_subpatcher(o, &index, nullptr));
    return sub && jpatcher_is_patcher(sub) ? asPatcher(sub) : nullptr;
}

// Walks the path from x: each element but the last moves current to another patcher, and the last
// names a box there. A null box with owner set is also a result, and means that the path named a
// patcher, as "parent" or "global" followed by a name does.
t_object *jpatcher_resolvebox_symarray_ex(t_jpatcher *x, t_symbol **path, t_symbol **attribute, t_jpatcher **owner)
{
    if (owner)
        *owner = nullptr;
    if (!x || !path || !path[0])
        return nullptr;
    static t_symbol *const parent = sym("parent"), *const global = sym("global");
    t_jpatcher *current = x;
    for (long i = 0; path[i]; ++i) {
        t_symbol *element = path[i];
        // In the last place a box really called "parent" is preferred, and the word means the
        // parent patcher only when there is no such box. Earlier in the path the word always means
        // the parent.
        if (!path[i + 1]) {
            t_jpatcher *instance = nullptr;
            t_object *box = jpatcher_getnamedbox_ex(current, element, &instance);
            if (box) {
                if (owner)
                    *owner = instance ? instance : current;
                return box;
            }
            if (element == parent && owner)
                *owner = parentOf(current);
            return nullptr;
        }
        if (element == parent) {
            current = parentOf(current);
            if (!current)
                return nullptr;
        } else if (element == global && i == 0) {
            // Two elements are used up here, the word and the patcher's name. The next one exists,
            // as the last element was dealt with above. In "::main::osc" i moves to main, and the
            // loop then goes on to osc.
            t_jpatcher *candidate = patcherForGlobalName(path[i + 1]);
            ++i;
            if (!path[i + 1]) {
                if (owner)
                    *owner = candidate;
                return nullptr;
            }
            if (!candidate)
                return nullptr;
            current = candidate;
        } else {
            t_jpatcher *instance = nullptr;
            t_object *box = jpatcher_getnamedbox_ex(current, element, &instance);
            if (!box)
                return nullptr;
            // A numbered poly~ instance comes before the box's first subpatcher.
            if (instance) {
                current = instance;
            } else if (t_jpatcher *sub = jpatcher_subpatcherfrombox_withindex(box, 0)) {
                current = sub;
            } else {
                // The object has no patcher to enter, so one remaining element may name an
                // attribute: "osc::freq" gives the box osc and the attribute freq, if the object
                // has it. With two or more elements left the path fails.
                t_object *o = boxObject(box);
                if (path[i + 1] && !path[i + 2] && o && object_attr_get(o, path[i + 1])) {
                    if (attribute)
                        *attribute = path[i + 1];
                    if (owner)
                        *owner = current;
                    return box;
                }
                return nullptr;
            }
        }
    }
    return nullptr;
}

// The whole path is first tried as a plain name, so a box with colons in its name can be found.
// attribute is written only when the path ends in one, so callers should set it to null
// beforehand.
t_object *jpatcher_resolvebox(t_jpatcher *x, t_symbol *path, t_symbol **attribute)
{
    if (!x || !path)
        return nullptr;
    if (t_object *box = jpatcher_getnamedbox(x, path))
        return box;
    return resolveText(x, path, attribute, nullptr);
}

// Clears owner before any test, so a failed call leaves no old patcher in it.
t_object *jpatcher_resolvebox_ex(t_jpatcher *x, t_symbol *path, t_symbol **attribute, t_jpatcher **owner)
{
    if (owner)
        *owner = nullptr;
    if (!x || !path)
        return nullptr;
    if (t_object *box = jpatcher_getnamedbox(x, path)) {
        if (owner)
            *owner = x;
        return box;
    }
    return resolveText(x, path, attribute, owner);
}

t_object *jpatcher_resolveobj(t_jpatcher *x, t_symbol *path, t_symbol **attribute)
{
    return boxObject(jpatcher_resolvebox(x, path, attribute));
}

// A single name is tried first, giving the numbered instance or the box's subpatcher. Otherwise
// the path is walked.
t_jpatcher *jpatcher_resolvepatcher(t_jpatcher *x, t_symbol *path)
{
    if (!x || !path)
        return nullptr;
    t_jpatcher *instance = nullptr;
    if (t_object *box = jpatcher_getnamedbox_ex(x, path, &instance))
        return instance ? instance : jpatcher_subpatcherfrombox_withindex(box, 0);
    t_jpatcher *owner = nullptr;
    t_symbol *attribute = nullptr;
    if (t_object *box = resolveText(x, path, &attribute, &owner))
        return jpatcher_subpatcherfrombox_withindex(box, 0);
    // Reached only when no box was found; owner then holds the patcher the path itself named, such
    // as the parent, or null.
    return owner;
}

t_jpatcher *jpatcher_frompatcherid(t_symbol *id) { return id ? patcherForId(id) : nullptr; }

// Writes a short label for the patcher's box. The text is made empty before anything can return
// early. A "newobj" box with a file gives "abstraction" and the file name; without one, a box text
// of "p drums" gives "subpatcher drums". Other boxes give their class name, a space and the file
// name if there is one.
void jpatcher_getdescription(t_jpatcher *x, char *text, long size)
{
    if (!text || size <= 0)
        return;
    text[0] = '\0';
    if (!x || !x->box)
        return;
    std::string d;
    const bool hasFile = x->filename && x->filename != names().empty;
    if (object_classname_compare(x->box, sym("newobj"))) {
        if (hasFile) {
            d = std::string("abstraction ") + x->filename->s_name;
        } else if (t_jbox *b = reinterpret_cast<t_jbox *>(x->box); b->b_binbuf && b->b_binbuf->a_argc > 1) {
            long length = 0;
            char *words = nullptr;
            // Skips the first word of the box text. With the length at 0 and a null pointer,
            // atom_gettext allocates the text, so it is freed here after use.
            if (atom_gettext(b->b_binbuf->a_argc - 1, b->b_binbuf->a_argv + 1, &length, &words, 0) == ZOV_ERR_NONE &&
                words) {
                if (words[0])
                    d = std::string("subpatcher ") + words;
                sysmem_freeptr(words);
            }
        }
    } else {
        d = std::string(object_classname(x->box)->s_name) + " ";
        if (hasFile)
            d += x->filename->s_name;
    }
    // One byte is kept back for the terminator, so a size of 1 yields the empty string. The copy
    // is then at most size bytes, terminator included.
    const std::string cut = cutUtf8(d.c_str(), static_cast<size_t>(size - 1));
    std::memcpy(text, cut.c_str(), cut.size() + 1);
}

void jpatcher_frontcoll(t_jpatcher *x, t_object *collective, long noclose)
{
    if (!x)
        return;
    jpatcher_setcoll(x, collective);
    // The window flags are set and carried out before "vis" shows the window, so it opens without
    // its close control.
    if (noclose) {
        object_method_parse(x, sym("window"), "flags noclose", nullptr);
        object_method_parse(x, sym("window"), "exec", nullptr);
    }
    object_method(x, sym("vis"));
    object_attr_setlong(x, sym("noedit"), 1);
}

// The name is given both as the return value and through out, which is set to null for a null
// patcher.
t_symbol *jpatcher_getname(t_jpatcher *x, t_symbol **out)
{
    t_symbol *name = x ? x->name : nullptr;
    if (out)
        *out = name;
    return name;
}

// Null is stored as the empty symbol, so name is never null after this call. The notice sent is
// the title one, the same as for jpatcher_settitle.
void jpatcher_setname(t_jpatcher *x, t_symbol *name)
{
    if (!x)
        return;
    x->name = name ? name : names().empty;
    jpatcher_patchernotify(x, names().title);
}

void jpatcher_settitle(t_jpatcher *x, t_symbol *title)
{
    if (!x)
        return;
    x->title = title ? title : names().empty;
    jpatcher_patchernotify(x, names().title);
}

t_object *jpatcher_getassoc(t_jpatcher *x, t_object **out)
{
    t_object *assoc = x ? x->assoc : nullptr;
    if (out)
        *out = assoc;
    return assoc;
}

// Stores the pointer as given and sends no notice. parentOf reads it when the patcher has no
// parent of its own.
void jpatcher_setassoc(t_jpatcher *x, t_object *assoc)
{
    if (x)
        x->assoc = assoc;
}

// A listener is added once only; a second entry would make listenerStep call it twice for each
// name.
void jpatcher_addpvar(t_jpatcher *x, t_object *listener)
{
    if (x && x->pvars && listener && linklist_objptr2index(x->pvars, listener) < 0)
        linklist_append(x->pvars, listener);
}

// Takes the listener out of the list without freeing it.
void jpatcher_deletepvar(t_jpatcher *x, t_object *listener)
{
    if (x && x->pvars && listener)
        linklist_chuckobject(x->pvars, listener);
}

// Both outputs are cleared before the patcher is looked at, so a failure there leaves 0 and null.
// The key array comes from hashtab_getkeys, and the caller frees it.
t_zov_err jpatcher_getboxnames(t_jpatcher *x, long *count, t_symbol ***out)
{
    if (!count || !out)
        return ZOV_ERR_GENERIC;
    *count = 0;
    *out = nullptr;
    if (!x || !x->namedboxes)
        return ZOV_ERR_GENERIC;
    return hashtab_getkeys(x->namedboxes, count, out);
}

} // extern "C"

namespace zov::patcher {

// These entries take pointers and fill outputs, so they are registered as ATOM_NOTCALLABLE: code
// can look them up by name, but a message from a patch cannot call them.
void addNameMessages(t_class *c)
{
    const struct {
        const char *name;
        method fn;
    } privateOnes[] = {
        {"getname", zov::asMethod(&jpatcher_getname)},
        {"setname", zov::asMethod(&jpatcher_setname)},
        {"settitle", zov::asMethod(&jpatcher_settitle)},
        {"getassoc", zov::asMethod(&jpatcher_getassoc)},
        {"setassoc", zov::asMethod(&jpatcher_setassoc)},
        {"frontcoll", zov::asMethod(&jpatcher_frontcoll)},
        {"addpvar", zov::asMethod(&jpatcher_addpvar)},
        {"deletepvar", zov::asMethod(&jpatcher_deletepvar)},
        {"getnamedbox", zov::asMethod(&jpatcher_getnamedbox)},
        {"getboxnames", zov::asMethod(&jpatcher_getboxnames)},
    };
    for (const auto &m : privateOnes)
        class_addmethod(c, m.fn, m.name, ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher
