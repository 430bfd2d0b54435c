/* The find bar's per-box step and the file list. Candidates are lower-cased per code point
   (ICU's simple case mapping) and cut at 2,047 bytes on a UTF-8 boundary; the file list is
   sorted with a stable sort, so equal names keep their order. Headless there is no text
   window ("jed"): each report line is posted. */
#include "patcher/boxsearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "box/boxaccessors.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/appservices.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

// Lets a search walk test one box at a time and lets a patcher report the files its tree uses. For
// a search, the caller makes a context, passes it with each box to jpatcher_find_cb and reads the
// matches from the context before freeing it; text sought and text tested pass through the same
// searchCandidate. For the report, jpatcher_listfiles walks the tree into a list without
// duplicates, sorts it, measures the widest name and only then prints, since each line is padded
// to that width. The list refers to the boxes and patchers and does not own them.
constexpr size_t kCandidateBytes = 2047;

t_symbol *empty() { return gensym(""); }
bool isEmpty(t_symbol *s) { return !s || s == empty(); }

// Makes room for one more item by doubling: with capacity 4, the fifth item asks for 8. The
// capacity must start above zero, since doubling 0 gives 0. The pointer and the capacity change
// only after the resize succeeds, so on failure the caller still holds a matching pair and must
// not store the item.
template <typename T>
bool grow(T **items, long *capacity, long count)
{
    if (count < *capacity)
        return true;
    const long bigger = *capacity * 2;
    auto *more = reinterpret_cast<T *>(sysmem_resizeptr(*items, static_cast<long>(bigger * sizeof(T))));
    if (!more)
        return false;
    *items = more;
    *capacity = bigger;
    return true;
}

// The context's text is already cut and lower-cased by jpatcher_findcontext_new, so only the
// candidate is converted here. The case flag must stay as it was when the context was made, or the
// two sides would be prepared differently. With the whole flag, "gain" does not match "gain~";
// without it, it does.
bool matches(const t_jpatcher_findcontext *c, const char *candidate)
{
    if (!candidate)
        return false;
    const std::string text = searchCandidate(candidate, c->flags & JPATCHER_FIND_CASESENSITIVE);
    if (c->flags & JPATCHER_FIND_WHOLE)
        return text == c->text;
    return text.find(c->text) != std::string::npos;
}

/* The name a patcher item is listed by: its name, else its title, else its old source. */
t_symbol *patcherName(t_jpatcher *p)
{
    if (!isEmpty(p->name))
        return p->name;
    if (!isEmpty(p->title))
        return p->title;
    if (!isEmpty(p->oldsource))
        return p->oldsource;
    return nullptr;
}

bool isPatcherItem(t_object *o) { return jpatcher_is_patcher(o); }

std::string externName(t_object *o) { return std::string(object_classname(o)->s_name) + ".zvo"; }

// The word for an external's audio support. dsp64 is asked first, so a class with both methods is
// listed as 64-bit.
const char *kindWord(t_object *o)
{
    t_class *c = object_class(o);
    // A message counts only if it has a function and is stored under the very name asked for;
    // another entry returned by the lookup is not taken as proof.
    auto real = [c](const char *name) {
        t_messlist *m = class_mess(c, gensym(name));
        return m && m->m_fun && m->m_sym == gensym(name);
    };
    if (real("dsp64"))
        return "Sivo64 Object";
    if (real("dsp"))
        return "Sivo32 Object";
    return "Zov Object";
}

// Pads by bytes and never shortens: a string already at or beyond the width comes back unchanged,
// with no space added.
std::string padded(std::string s, size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

void emit(t_jpatcher_listreport *report, const std::string &line)
{
    if (report->window) {
        object_method(report->window, gensym("inserttext"), line.c_str(), gensym("utf-8"));
        return;
    }
    // The lines are built with a trailing newline for the text window; for the console one is
    // taken off. The text goes through "%s" so that a percent sign in a file name is not read as a
    // format.
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    post("%s", text.c_str());
}

/* The names already in a file list, patchers and externals apart. A list made by one walk
   keeps them beside it, so a tree of thousands of boxes is not compared with the list at
   each box; a list handed in from outside is searched instead. */
struct ListedNames {
    std::unordered_set<t_symbol *> patchers;
    std::unordered_set<t_symbol *> externs;
};

// Only asks and does not record: addUniquePatcher records the name later, once the patcher proves
// to have a file. Names are compared as symbols, by pointer.
bool listedPatcher(t_linklist *list, ListedNames *listed, t_symbol *name)
{
    if (listed)
        return listed->patchers.count(name) != 0;
    void *found = nullptr;
    return linklist_findfirst(list, &found, reinterpret_cast<t_llcmpfn>(&jpatcher_findnamedpatcher), name) >= 0;
}

// With the sets, asking also records: insert reports whether the class is new, so a second call
// with the same class returns true. Call it only for an object that will be appended when the
// answer is false.
bool listedExtern(t_linklist *list, ListedNames *listed, t_symbol *classname)
{
    if (listed)
        return !listed->externs.insert(classname).second;
    void *found = nullptr;
    return linklist_findfirst(list, &found, reinterpret_cast<t_llcmpfn>(&jpatcher_findnamedextern), classname) >= 0;
}

/* A patcher with a file, once by name. Its file path costs file-system calls: it is asked
   last. */
void addUniquePatcher(t_linklist *list, ListedNames *listed, t_jpatcher *p)
{
    // An unnamed patcher must stay out of the list: jpatcher_sortbyobjectname_cb reads the name of
    // a patcher item without checking it for null.
    if (isEmpty(p->name) || listedPatcher(list, listed, p->name))
        return;
    if (isEmpty(jpatcher_getfilepath(p)))
        return;
    // Recorded only after the file path is known. Recorded earlier, a patcher without a file would
    // keep out a later one of the same name that has one.
    if (listed)
        listed->patchers.insert(p->name);
    linklist_append(list, p);
}

// Adds an object's external class, if it was loaded from a file, and then any patchers the object
// holds, so one box can add several items. A patcher passed directly is added by itself, without
// looking inside it; descending is left to the walk in jpatcher_listfiles.
void addUnique(t_linklist *list, ListedNames *listed, t_object *obj)
{
    if (jpatcher_is_patcher(obj)) {
        addUniquePatcher(list, listed, reinterpret_cast<t_jpatcher *>(obj));
        return;
    }
    // The path test comes first so that listedExtern does not record a class that has no file and
    // is not appended.
    if (class_getpath(object_class(obj)) && !listedExtern(list, listed, object_classname(obj)))
        linklist_append(list, obj);
    long index = 0;
    // The loop relies on object_subpatcher moving index on and returning null after the last one.
    while (void *sub = object_subpatcher(obj, &index, nullptr))
        if (jpatcher_is_patcher(sub))
            addUniquePatcher(list, listed, reinterpret_cast<t_jpatcher *>(sub));
}

struct Collector {
    t_linklist *list;
    ListedNames listed;
};

long collect(Collector *c, t_object *obj)
{
    if (obj)
        addUnique(c->list, &c->listed, obj);
    return 0;
}

} // namespace

namespace zov::patcher {

// Both the search text and the candidates go through here, so a change to the cut or the case
// mapping applies to both sides alike. Null text gives an empty string.
std::string searchCandidate(const char *text, bool caseSensitive)
{
    std::string s = text ? text : "";
    if (s.size() > kCandidateBytes) {
        size_t n = kCandidateBytes;
        // s[n] is the first byte to be dropped. If it continues a character, the cut would split
        // that character, so n moves back to its first byte and the whole character goes. With a
        // two-byte character at bytes 2046 and 2047, n goes from 2047 to 2046 and 2,046 bytes
        // remain.
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    if (caseSensitive)
        return s;
    // ICU's simple case mapping: the same in every locale.
    std::string lowered;
    // Only a first guess at the size: the lower-case form of a character can take more bytes than
    // the original, so the result may exceed the cut length.
    lowered.reserve(s.size());
    const auto *bytes = reinterpret_cast<const uint8_t *>(s.data());
    const int32_t length = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) { // not UTF-8: the byte as it is
            // U8_NEXT may step over more than one byte of a broken sequence, so everything from
            // start up to the new i is copied.
            lowered.append(s, static_cast<size_t>(start), static_cast<size_t>(i - start));
            continue;
        }
        uint8_t out[U8_MAX_LENGTH];
        int32_t n = 0;
        UBool error = false;
        U8_APPEND(out, n, U8_MAX_LENGTH, u_tolower(c), error);
        if (error) // cannot happen for a code point ICU gave back; keep the input
            n = 0, lowered.append(s, static_cast<size_t>(start), static_cast<size_t>(i - start));
        // After an error n is 0, so this adds nothing to the input bytes already copied.
        lowered.append(reinterpret_cast<const char *>(out), static_cast<size_t>(n));
    }
    return lowered;
}

void addSearchMessages(t_class *c) { class_addmethod(c, zov::asMethod(&jpatcher_listfiles), "listfiles", 0); }

} // namespace zov::patcher

extern "C" {

// Returns null if any allocation fails. The text is copied, so the caller's string need not
// outlive the call; the target is only referred to.
t_jpatcher_findcontext *jpatcher_findcontext_new(t_jpatcher *target, const char *text, long flags)
{
    // The memory is cleared because the failure path below hands a partly built context to
    // jpatcher_findcontext_free, which reads all four pointers.
    auto *c = reinterpret_cast<t_jpatcher_findcontext *>(sysmem_newptrclear(sizeof(t_jpatcher_findcontext)));
    if (!c)
        return nullptr;
    c->target = target;
    c->flags = flags;
    const std::string search = searchCandidate(text, flags & JPATCHER_FIND_CASESENSITIVE);
    char *copy = sysmem_newptr(static_cast<long>(search.size() + 1));
    if (copy)
        std::memcpy(copy, search.c_str(), search.size() + 1);
    c->text = copy;
    // These must equal the sizes allocated below, as grow trusts them. othercapacity covers two
    // arrays, others and othermatches, which are indexed together.
    c->foundcapacity = c->othercapacity = 4;
    c->found = reinterpret_cast<t_object **>(sysmem_newptrclear(4 * sizeof(t_object *)));
    c->others = reinterpret_cast<t_jpatcher **>(sysmem_newptrclear(4 * sizeof(t_jpatcher *)));
    c->othermatches = reinterpret_cast<long *>(sysmem_newptrclear(4 * sizeof(long)));
    if (!copy || !c->found || !c->others || !c->othermatches) {
        jpatcher_findcontext_free(c);
        return nullptr;
    }
    return c;
}

void jpatcher_findcontext_free(t_jpatcher_findcontext *x)
{
    if (!x)
        return;
    sysmem_freeptr(const_cast<char *>(x->text));
    sysmem_freeptr(x->found);
    sysmem_freeptr(x->others);
    sysmem_freeptr(x->othermatches);
    sysmem_freeptr(x);
}

// Tests the class name, then the text, then the scripting name, each only if its flag is set and
// nothing matched before, so a box that matches in several ways counts once. Matching boxes of the
// target patcher are stored themselves; for another patcher only the number of matches is kept.
long jpatcher_find_cb(t_jpatcher_findcontext *c, t_object *box)
{
    if (!c || !box || !c->text)
        return 0;
    t_object *o = heldObject(box);
    bool found = false;
    if (c->flags & JPATCHER_FIND_CLASS)
        found = o && matches(c, object_classname(o)->s_name);
    if (!found && (c->flags & JPATCHER_FIND_TEXT)) {
        t_object *field = jbox_get_textfield(box);
        // The text field may give null; matches treats that as no match.
        found = field && matches(c, static_cast<const char *>(object_method(field, gensym("getptr"))));
    }
    if (!found && (c->flags & JPATCHER_FIND_VARNAME)) {
        t_symbol *name = jbox_get_varname(box);
        found = !isEmpty(name) && matches(c, name->s_name);
    }
    if (!found)
        return 0;
    auto *patcher = reinterpret_cast<t_jpatcher *>(jbox_get_patcher(box));
    if (patcher == c->target) {
        if (grow(&c->found, &c->foundcapacity, c->foundcount))
            c->found[c->foundcount++] = box;
        return 0;
    }
    for (long i = 0; i < c->othercount; ++i)
        if (c->others[i] == patcher) {
            ++c->othermatches[i];
            return 0;
        }
    // Both arrays share one capacity, so the first grow works on a copy. Otherwise it would raise
    // othercapacity from 4 to 8 and the second grow would see room that othermatches does not
    // have. If the second fails, othercapacity still shows the smaller size, which holds for both.
    long capacity = c->othercapacity;
    if (grow(&c->others, &capacity, c->othercount) && grow(&c->othermatches, &c->othercapacity, c->othercount)) {
        c->others[c->othercount] = patcher;
        c->othermatches[c->othercount++] = 1;
    }
    return 0;
}

// A callback for linklist_findfirst, non-zero on a match. Patchers are ruled out first, since they
// are listed by file name and not by class.
long jpatcher_findnamedextern(t_object *item, t_symbol *classname)
{
    return item && !isPatcherItem(item) && object_classname(item) == classname;
}

long jpatcher_findnamedpatcher(t_object *item, t_symbol *name)
{
    return item && isPatcherItem(item) && reinterpret_cast<t_jpatcher *>(item)->name == name;
}

// For lists made elsewhere: with no name sets passed, duplicates are found by searching the list
// itself, so the cost of each call grows with its length.
void jpatcher_checkunique(t_linklist *list, t_jpatcher *p)
{
    if (list && p)
        addUniquePatcher(list, nullptr, p);
}

void jpatcher_uniquelist(t_linklist *list, t_object *obj)
{
    if (list && obj)
        addUnique(list, nullptr, obj);
}

// Returns 1 when a goes before b, and 0 for equal items, which the stable sort needs to keep their
// order. Patchers come before externals. Within a kind the order is by byte, so "Zoom" precedes
// "abs".
long jpatcher_sortbyobjectname_cb(t_object *a, t_object *b)
{
    const bool pa = isPatcherItem(a), pb = isPatcherItem(b);
    if (pa != pb)
        return pa ? 1 : 0;
    const char *na = pa ? reinterpret_cast<t_jpatcher *>(a)->name->s_name : object_classname(a)->s_name;
    const char *nb = pb ? reinterpret_cast<t_jpatcher *>(b)->name->s_name : object_classname(b)->s_name;
    return std::strcmp(na, nb) < 0 ? 1 : 0;
}

// Measures the same text that jpatcher_postobject_cb prints, so a change to one must be made in
// the other. An external counts with its ending: "foo" is measured as "foo.zvo", 7 bytes. An item
// without a usable name or file gives -1 and leaves the maximum alone.
void jpatcher_longestobjectname_cb(t_object *item, long *longest)
{
    if (!item || !longest)
        return;
    long length = -1;
    if (isPatcherItem(item)) {
        if (t_symbol *name = patcherName(reinterpret_cast<t_jpatcher *>(item)))
            length = static_cast<long>(std::strlen(name->s_name));
    } else if (class_getpath(object_class(item))) {
        length = static_cast<long>(externName(item).size());
    }
    *longest = std::max(*longest, length);
}

void jpatcher_postobject_cb(t_object *item, t_jpatcher_listreport *report)
{
    if (!item || !report)
        return;
    std::string label, where;
    if (isPatcherItem(item)) {
        auto *p = reinterpret_cast<t_jpatcher *>(item);
        t_symbol *name = patcherName(p);
        t_symbol *path = jpatcher_getfilepath(p);
        if (!name || isEmpty(path))
            return;
        char text[MAX_PATH_CHARS];
        // The word and its spaces take 15 bytes, the width externals are padded to below, so names
        // start in the same column.
        std::snprintf(text, sizeof text, "Abstraction    %s", name->s_name);
        label = text;
        where = path->s_name;
    } else {
        t_class *c = object_class(item);
        if (!class_getpath(c))
            return;
        label = padded(str_tr(kindWord(item)), 15) + externName(item);
        char folder[MAX_PATH_CHARS] = "";
        path_topathname(class_getpath(c), "", folder);
        where = folder;
    }
    // The 19 is the 15 bytes of the kind column plus a gap of 4. With a longest name of 10, paths
    // start after 29 bytes, and the longest name still has 4 spaces behind it. A negative longest
    // counts as 0, as it would otherwise become a huge width when cast to size_t.
    emit(report, padded(label, static_cast<size_t>(std::max(report->longest, 0L) + 19)) + where + "\n");
}

void jpatcher_listfiles(t_jpatcher *x)
{
    if (!x)
        return;
    t_jpatcher_listreport report{0, nullptr};
    t_class *jed = class_findbyname(gensym("nobox"), gensym("jed"));
    if (jed)
        report.window = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jed"), 0, nullptr));
    t_symbol *name = isEmpty(x->name) ? empty() : x->name;
    if (report.window) {
        char title[MAX_PATH_CHARS];
        std::snprintf(title, sizeof title, str_tr("File List (%s)"), name->s_name);
        object_attr_setsym(report.window, gensym("title"), gensym(title));
    }
    char head[MAX_PATH_CHARS];
    std::snprintf(head, sizeof head, str_tr("Externals and subpatcher files for %s:\n"), name->s_name);
    emit(&report, head);
    t_linklist *list = linklist_new();
    if (!list)
        return;
    // The items belong to the patcher tree. With this flag, freeing the list at the end leaves
    // them alone.
    linklist_flags(list, OBJ_FLAG_REF);
    Collector collector{list, {}};
    jpatcher_iterate(x, zov::asMethod(&collect), &collector, JPATCHER_ITERATE_DESCEND, nullptr);
    std::vector<void *> items(static_cast<size_t>(linklist_getsize(list)));
    // The array shrinks to the number of items really copied; a negative result becomes 0, so no
    // null entry reaches the sort.
    items.resize(static_cast<size_t>(std::max<t_atom_long>(linklist_makearray(list, items.data(), linklist_getsize(list)), 0)));
    std::stable_sort(items.begin(), items.end(), [](void *a, void *b) {
        return jpatcher_sortbyobjectname_cb(static_cast<t_object *>(a), static_cast<t_object *>(b)) != 0;
    });
    // This pass must finish before the first line is printed, because the path column depends on
    // the widest name of the whole list.
    for (void *item : items)
        jpatcher_longestobjectname_cb(static_cast<t_object *>(item), &report.longest);
    for (void *item : items)
        jpatcher_postobject_cb(static_cast<t_object *>(item), &report);
    object_free(list);
    // Comes after the last insert, so that the generated text does not leave the window marked as
    // edited.
    if (report.window)
        object_attr_setlong(report.window, gensym("dirty"), 0);
}

} // extern "C"
