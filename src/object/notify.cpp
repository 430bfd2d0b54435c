#include "object/notify.h"

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"

using zov::object::function_cast;
using zov::store::ObexRecord;

namespace {

using NotifyMethod = void *(*)(void *client, t_symbol *name, t_symbol *message, void *sender, void *data);

bool isValid(const void *x) { return x && static_cast<const t_object *>(x)->o_magic == OBJECT_VALIDITY; }

void callNotify(void *client, t_symbol *name, t_symbol *message, void *sender, void *data)
{
    if (method m = object_obex_notify_get(client))
        function_cast<NotifyMethod>(m)(client, name, message, sender, data);
}

/* Whether the sender is still registered with this client attached. Asked only after the
   attach generation moved, so only walks disturbed by a detach or a freed store pay for it. */
bool stillAttached(t_object *sender, t_object *client)
{
    if (!zov::live_object_contains(sender) || !isValid(sender))
        return false;
    t_reg_object *r = zov::registration::recordOfServer(sender);
    t_object *present = nullptr;
    return r && r->clients &&
           hashtab_lookup(r->clients, reinterpret_cast<t_symbol *>(client), &present) == ZOV_ERR_NONE;
}

/* The walk takes the clients first, then checks each is still attached before it is told:
   a client that detaches, or is freed, during the walk hears nothing more. */
void notifyClients(t_object *sender, t_symbol *message, void *data)
{
    enum { STACK_CLIENTS = 64 };
    t_reg_object *r = zov::registration::recordOfServer(sender);
    if (!r || !r->clients)
        return;
    t_symbol *name = r->name;
    t_symbol *stack[STACK_CLIENTS];
    long count = STACK_CLIENTS;
    t_symbol **clients = stack;
    if (hashtab_getsize(r->clients) > STACK_CLIENTS) {
        count = 0;
        clients = nullptr;
    }
    uint64_t generation = zov::registration::attachGeneration();
    hashtab_getkeys(r->clients, &count, &clients);
    for (long i = 0; clients && i < count; ++i) {
        auto *client = reinterpret_cast<t_object *>(clients[i]);
        if (zov::registration::attachGeneration() != generation && !stillAttached(sender, client))
            continue;
        callNotify(client, name, message, sender, data);
    }
    if (clients != stack)
        sysmem_freeptr(clients);
}

/* A plain object inside a box passes its notifications on to the box's clients. */
void passOnToBox(t_object *sender, ObexRecord *record, t_symbol *message, void *data)
{
    t_class *c = object_class(sender);
    if (!c || !(c->c_flags & CLASS_FLAG_BOX) || (c->c_flags & CLASS_FLAG_UIOBJECT))
        return;
    if (record->box && record->box != sender)
        object_notify(record->box, message, data);
}

/* The sender's record after notify methods ran; null when a store went away meanwhile and
   the sender is no longer there (or has no store any more). */
ObexRecord *recordAfterCalls(t_object *sender, uint64_t generation)
{
    if (zov::registration::attachGeneration() == generation)
        return zov::store::recordOf(sender);
    if (!zov::live_object_contains(sender) || !isValid(sender))
        return nullptr;
    return zov::store::recordOf(sender);
}

} // namespace

extern "C" {

t_zov_err object_notify(void *sender, t_symbol *message, void *data)
{
    if (!isValid(sender))
        return ZOV_ERR_GENERIC;
    auto *x = static_cast<t_object *>(sender);
    ObexRecord *record = zov::store::recordOf(x);
    if (!record)
        return ZOV_ERR_NONE;
    uint64_t generation = zov::registration::attachGeneration();
    if (record->flags.load(std::memory_order_relaxed) & OBEX_FLAG_SELF_ATTACHED) {
        callNotify(x, record->name, message, x, data);
        if (!(record = recordAfterCalls(x, generation)))
            return ZOV_ERR_NONE;
    }
    if (record->flags.load(std::memory_order_relaxed) & OBEX_FLAG_HAS_CLIENTS) {
        notifyClients(x, message, data);
        if (!(record = recordAfterCalls(x, generation)))
            return ZOV_ERR_NONE;
    }
    passOnToBox(x, record, message, data);
    return ZOV_ERR_NONE;
}

t_zov_err object_notify_specific(void *sender, t_symbol *message, void *data, void *client)
{
    if (!isValid(sender))
        return ZOV_ERR_GENERIC;
    if (!isValid(client))
        return ZOV_ERR_NONE;
    ObexRecord *record = zov::store::recordOf(sender);
    callNotify(client, record ? record->name : nullptr, message, sender, data);
    return ZOV_ERR_NONE;
}

method object_obex_notify_get(void *x)
{
    ObexRecord *record = zov::store::recordOf(x);
    if (!record)
        return nullptr;
    method m = record->notify.load(std::memory_order_acquire);
    if (m != zov::store::notifyNotLookedUp())
        return m;
    static t_symbol *const notifySymbol = gensym("notify");
    m = object_getmethod(x, notifySymbol);
    if (m == function_cast<method>(&method_false))
        m = nullptr;
    record->notify.store(m, std::memory_order_release);
    return m;
}

} // extern "C"
