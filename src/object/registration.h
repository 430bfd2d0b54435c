/* Registration of objects under names in namespaces, attaching clients to registered servers,
   subscriptions that wait for a name to appear, unique names, and the reference counts of
   retained and registered objects. Notification itself is in notify.h. */
#ifndef ZOV_OBJECT_REGISTRATION_H
#define ZOV_OBJECT_REGISTRATION_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/registration.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The registration record of a name. */
typedef struct reg_object {
    t_object ob;
    t_symbol *name;
    t_object *object;      /* the registered object, the server */
    t_atom_long refcount;  /* registrations that answered this record; guarded by the global region */
    t_hashtab *clients;    /* client -> client, made on the first attach */
} t_reg_object;

t_symbol *reg_object_singlesym(t_symbol *name_space, t_symbol *s);
t_zov_err reg_object_singlesym_split(t_symbol *ss, t_symbol **name_space, t_symbol **s);
t_hashtab *reg_object_namespace_fromsym(t_symbol *name_space);
t_reg_object *reg_object_findbyptr(void *x);
void reg_object_free(t_reg_object *x);

long symbol_is_unique(t_symbol *s);

long object_release_canfree(t_object *x);
void object_decrement_registered(t_object *x);

void object_obex_autostimulate_set(void *x, long on);
void object_obex_has_clients_set(void *x, long on);
void object_obex_registered_set(void *x, long on);

#ifdef __cplusplus
}

#include <cstdint>

namespace zov::store {
struct ObexRecord;
}

namespace zov::registration {

/* A private flag of the store's record: the object subscribed to a name, and its
   subscriptions are dropped when it is freed. */
constexpr t_atom_long OBEX_FLAG_SUBSCRIBED = 0x1000;

/* Takes a server off a client's server list (guarded by the global critical region). */
void removeServer(store::ObexRecord *client, t_object *server);

/* Forgets every subscription of an object that is being freed. */
void dropSubscriptionsOf(t_object *x);

/* Raised whenever a client leaves a server or a store goes away: a notification walk whose
   figure is unchanged knows every client it took is still there. */
uint64_t attachGeneration();
void storeWentAway();

/* True while some registered object has no store (it is found through the pointer map
   only); the release sequence then cannot take an object's lack of a store for a lack of
   registration. */
bool anyStorelessRegistered();

/* The registration record of a server, or null (inside the global critical region when the
   answer is used for more than a glance). */
t_reg_object *recordOfServer(t_object *server);

/* The registration's classes, the store, the release sequence's registration steps and the
   registration seams of typed dispatch; a start-up step of the object system. */
void registration_startup();

} // namespace zov::registration
#endif

#endif
