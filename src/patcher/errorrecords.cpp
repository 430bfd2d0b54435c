/* Error records. A record is a dictionary; its "object" and "owner" are references, checked
   against the live-object registry before use, since a freed block may still carry a valid
   header word. The duplicate test is a set of texts beside the list, so that adding stays
   cheap up to the cap. Records may be raised from any thread; the views and their windows are
   the main thread's, so a record raised elsewhere waits in a queue that the main thread takes
   in (its patcher looked up again by id, its objects checked live). The lists and sets are
   guarded by one mutex, since they are read from any thread. */
#include "patcher/errorrecords.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "zov/deferred.h"
#include "zov/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherwindows.h"

using namespace zov::patcher;

namespace {

std::mutex g_errorGuard; // guards every patcher's obtrusiveerrors list and g_texts
// The messages now in each patcher's list. A text must enter and leave together with its record,
// or an error would be shown twice or be held back after its dismissal.
std::unordered_map<t_jpatcher *, std::unordered_set<std::string>> g_texts;

t_symbol *key(const char *k) { return gensym(k); }

// Gives the object only while it is still live; a missing entry and a freed object both come back
// as null.
t_object *referenceUnder(t_dictionary *record, const char *k)
{
    t_object *o = nullptr;
    if (dictionary_getobject(record, key(k), &o) != ZOV_ERR_NONE || !o || !zov::live_object_contains(o))
        return nullptr;
    return o;
}

// OBJ_FLAG_REF marks the entry as a mere reference, so freeing the record does not free the object
// it names.
void appendReference(t_dictionary *d, const char *k, t_object *o)
{
    t_atom a = zov::objectAtom(o);
    dictionary_appendatom_flags(d, key(k), &a, OBJ_FLAG_REF);
}

// Optional fields are left out when null, and jpatcher_get_obtrusiveerror turns a missing link
// text or hyperlink back into null.
t_dictionary *newRecord(t_object *obj, const char *text, t_object *owner, long param, const char *linktext,
                        const char *hyperlink, t_symbol *dontshowid)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    appendReference(d, "object", obj);
    if (owner)
        appendReference(d, "owner", owner);
    dictionary_appendlong(d, key("param"), param);
    dictionary_appendstring(d, key("message"), text);
    if (linktext)
        dictionary_appendstring(d, key("linktext"), linktext);
    if (hyperlink)
        dictionary_appendstring(d, key("hyperlink"), hyperlink);
    if (dontshowid)
        dictionary_appendsym(d, key("dontshowid"), dontshowid);
    return d;
}

const char *messageOf(t_dictionary *record)
{
    const char *text = nullptr;
    dictionary_getstring(record, key("message"), &text);
    return text;
}

void reportFromKernel(t_object *patcher, t_object *x, const char *text, t_object *owner, long param,
                      const char *linktext, const char *hyperlink, t_symbol *dontshowid)
{
    if (jpatcher_is_patcher(patcher))
        jpatcher_error_obtrusive_owner(asPatcher(patcher), x, text, owner, param, linktext, hyperlink, dontshowid);
    else
        object_error(x, "%s", text ? text : "");
}

/* An error raised on another thread, as it waits for the main thread. */
struct RaisedElsewhere {
    // The id is kept rather than the patcher's pointer, because the patcher may be freed before
    // the main thread gets here.
    t_symbol *patcherid;
    t_object *obj;
    // Copied, since the caller's text need not outlive the call that raised the error.
    std::string text;
    t_object *owner;
    long param;
    // Optional, so that a null argument stays distinct from an empty string.
    std::optional<std::string> linktext, hyperlink;
    t_symbol *dontshowid;
};

std::mutex g_raisedGuard; // guards g_raised
std::vector<RaisedElsewhere> g_raised;

const char *textOrNull(const std::optional<std::string> &t) { return t ? t->c_str() : nullptr; }

/* The main thread takes in what other threads raised, in order: a patcher gone meanwhile
   drops its records, an object gone is no longer referred to. */
void takeInRaisedElsewhere(void *, t_symbol *, long, t_atom *)
{
    std::vector<RaisedElsewhere> raised;
    {
        std::lock_guard<std::mutex> hold(g_raisedGuard);
        // The swap empties the queue under a short lock. The records are then handled without it,
        // and an error raised meanwhile finds an empty queue and schedules its own run.
        raised.swap(g_raised);
    }
    for (const RaisedElsewhere &r : raised) {
        t_jpatcher *x = patcherForId(r.patcherid);
        if (!x)
            continue;
        t_object *obj = r.obj && zov::live_object_contains(r.obj) ? r.obj : nullptr;
        t_object *owner = r.owner && zov::live_object_contains(r.owner) ? r.owner : nullptr;
        jpatcher_error_obtrusive_owner(x, obj, r.text.c_str(), owner, r.param, textOrNull(r.linktext),
                                       textOrNull(r.hyperlink), r.dontshowid);
    }
}

// Queues a copy of the error and schedules takeInRaisedElsewhere, which raises it again on the
// main thread.
void raiseOnTheMainThread(t_jpatcher *x, t_object *obj, const char *text, t_object *owner, long param,
                          const char *linktext, const char *hyperlink, t_symbol *dontshowid)
{
    RaisedElsewhere r{x->patcherid, obj, text, owner, param, std::nullopt, std::nullopt, dontshowid};
    if (linktext)
        r.linktext = linktext;
    if (hyperlink)
        r.hyperlink = hyperlink;
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(g_raisedGuard);
        // Only the error that finds the queue empty schedules a run. If three arrive before the
        // main thread comes round, the first defers and the run takes all three. The test and the
        // push share one lock, so no error is left without a run.
        first = g_raised.empty();
        g_raised.push_back(std::move(r));
    }
    if (first)
        defer(nullptr, zov::asMethod(&takeInRaisedElsewhere), nullptr, 0, nullptr);
}

} // namespace

namespace zov::patcher {

void installErrorRecords()
{
    // The current services are read first and written back with one changed, so the others keep
    // their values.
    zov::app::PatcherServices services = zov::app::patcherServices();
    services.reportInPatcher = &reportFromKernel;
    zov::app::setPatcherServices(services);
}

} // namespace zov::patcher

extern "C" {

// Adds a record to the patcher whose view can show it, then tells the patcher and the view. The
// error goes to the console instead if there is no view, if the patcher has no id to be found by
// from another thread, or if the list is full. A text already listed is dropped without any
// notice.
void jpatcher_error_obtrusive_owner(t_jpatcher *x, t_object *obj, const char *text, t_object *owner, long param,
                                    const char *linktext, const char *hyperlink, t_symbol *dontshowid)
{
    if (!x || !text)
        return;
    if (!systhread_ismainthread()) {
        if (x->patcherid)
            raiseOnTheMainThread(x, obj, text, owner, param, linktext, hyperlink, dontshowid);
        else
            object_error(obj, "%s", text);
        return;
    }
    t_jpatcher *shownIn = nullptr;
    t_object *view = findView(x, 7, &shownIn);
    if (!view) {
        object_error(obj, "%s", text);
        return;
    }
    // The error belongs to the patcher whose view was found, so the call starts over there. This
    // comes before the lock, which the second call takes itself.
    if (shownIn && shownIn != x) {
        jpatcher_error_obtrusive_owner(shownIn, obj, text, owner, param, linktext, hyperlink, dontshowid);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(g_errorGuard);
        if (!x->obtrusiveerrors) {
            x->obtrusiveerrors = linklist_new();
            if (!x->obtrusiveerrors)
                return;
        }
        std::unordered_set<std::string> &texts = g_texts[x];
        if (texts.count(text))
            return;
        // The set holds one text per record, so its size stands for the length of the list. At the
        // cap nothing is stored; obj is checked for being live because the console call below
        // still uses it.
        if (static_cast<long>(texts.size()) >= kMaxErrorRecords) {
            obj = obj && zov::live_object_contains(obj) ? obj : nullptr;
        } else {
            t_dictionary *record = newRecord(obj, text, owner, param, linktext, hyperlink, dontshowid);
            if (!record)
                return;
            texts.insert(text);
            linklist_append(x->obtrusiveerrors, record);
            obj = nullptr;
            // A null text means the record was stored; a text still set here sends the error to
            // the console once the lock is released.
            text = nullptr;
        }
    }
    if (text) { // over the cap
        object_error(obj, "%s", text);
        return;
    }
    // Sent after the lock is released: a listener that reads the list through
    // jpatcher_get_obtrusiveerror takes the same mutex, which is not recursive.
    jpatcher_patchernotify(x, gensym("obtrusiveerror"));
    object_method(view, gensym("vis"));
}

void jpatcher_error_obtrusive(t_jpatcher *x, t_object *obj, const char *text, const char *linktext,
                              const char *hyperlink, t_symbol *dontshowid)
{
    jpatcher_error_obtrusive_owner(x, obj, text, nullptr, 0, linktext, hyperlink, dontshowid);
}

// Reads one record under the lock. Each out pointer may be null if the caller does not want that
// field, and a freed object or owner is reported as null.
long jpatcher_get_obtrusiveerror(t_jpatcher *x, long index, t_object **obj, char **text, t_object **owner,
                                 long *param, char **linktext, char **hyperlink, t_symbol **dontshowid)
{
    if (obj)
        *obj = nullptr;
    if (text)
        *text = nullptr;
    if (!x || index < 0)
        return -1;
    std::lock_guard<std::mutex> hold(g_errorGuard);
    if (!x->obtrusiveerrors)
        return -1;
    auto *record = static_cast<t_dictionary *>(linklist_getindex(x->obtrusiveerrors, index));
    if (!record)
        return -1;
    if (obj) {
        *obj = referenceUnder(record, "object");
        if (owner)
            *owner = referenceUnder(record, "owner");
        if (param) {
            t_atom_long p = 0;
            dictionary_getlong(record, key("param"), &p);
            *param = static_cast<long>(p);
        }
    }
    const char *s = nullptr;
    if (text)
        *text = const_cast<char *>(messageOf(record));
    if (linktext)
        *linktext = dictionary_getstring(record, key("linktext"), &s) == ZOV_ERR_NONE ? const_cast<char *>(s) : nullptr;
    if (hyperlink)
        *hyperlink = dictionary_getstring(record, key("hyperlink"), &s) == ZOV_ERR_NONE ? const_cast<char *>(s) : nullptr;
    if (dontshowid) {
        t_symbol *id = nullptr;
        dictionary_getsym(record, key("dontshowid"), &id);
        *dontshowid = id;
    }
    return -1;
}

// Dismisses one record: it leaves the list under the lock, its owner is told, then it is freed. An
// index without a record frees nothing, though the patcher is still notified.
long jpatcher_clear_obtrusiveerror(t_jpatcher *x, long index)
{
    if (!x)
        return 0;
    t_dictionary *record = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_errorGuard);
        if (!x->obtrusiveerrors)
            return 0;
        record = static_cast<t_dictionary *>(linklist_getindex(x->obtrusiveerrors, index));
        if (record) {
            // Chucking removes the record without freeing it, so its owner and param can still be
            // read below. Its text leaves the set in the same lock, which lets the same error be
            // raised again.
            linklist_chuckindex(x->obtrusiveerrors, index);
            if (const char *text = messageOf(record))
                g_texts[x].erase(text);
        }
    }
    if (record) {
        // A gone owner hears nothing; the record is out of the list before it is told, so an
        // owner that raises the error again makes a new record.
        if (t_object *owner = referenceUnder(record, "owner")) {
            t_atom_long param = 0;
            dictionary_getlong(record, key("param"), &param);
            object_method(owner, gensym("errordismissed"), reinterpret_cast<void *>(param));
        }
        // Freed last, since the owner and param come out of the record.
        object_free(record);
    }
    // A patcher already marked as freed is not notified, so clearing can be part of its teardown.
    if (!x->freed)
        jpatcher_patchernotify(x, gensym("obtrusiveerror"));
    return 0;
}

// Dismisses the records one by one, so that each owner hears of it, then drops the list and the
// set of texts.
void jpatcher_clearall_obtrusiveerrors(t_jpatcher *x)
{
    if (!x)
        return;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(g_errorGuard);
            if (!x->obtrusiveerrors || linklist_getsize(x->obtrusiveerrors) <= 0)
                break;
        }
        // Index 0 each time, as the remaining records move down. The lock is released before the
        // call, because jpatcher_clear_obtrusiveerror takes it too.
        jpatcher_clear_obtrusiveerror(x, 0);
    }
    std::lock_guard<std::mutex> hold(g_errorGuard);
    if (x->obtrusiveerrors)
        object_free(x->obtrusiveerrors);
    x->obtrusiveerrors = nullptr;
    // The key is an address, so an entry left behind would hold back errors of a later patcher
    // created at the same place.
    g_texts.erase(x);
}

// Nonzero for an exact match of the message; a null record, message or text never matches.
long jpatcher_match_obstrusive_cb(t_dictionary *record, const char *text)
{
    const char *message = record ? messageOf(record) : nullptr;
    return message && text && std::strcmp(message, text) == 0;
}

// Handles links that start with "zov:" by sending the rest as a message to the object bound to the
// symbol "zov": "zov:abc" sends "abc", and its result is returned. Other links, a null link or no
// bound object give 1.
long jpatcher_obtrusiveerror_linkclicked(t_jpatcher *, const char *, const char *url)
{
    if (!url || std::strncmp(url, "zov:", 4) != 0)
        return 1;
    t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
    if (!app)
        return 1;
    return reinterpret_cast<t_atom_long>(object_method(app, gensym(url + 4)));
}

} // extern "C"
