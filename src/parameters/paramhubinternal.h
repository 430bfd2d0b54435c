/* What the hub's files share: its record and its two data sets. */
#ifndef ZOV_PARAMETERS_PARAMHUBINTERNAL_H
#define ZOV_PARAMETERS_PARAMHUBINTERNAL_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "object/classes.h"
#include "parameters/paramhub.h"
#include "time/mainqueue.h"

namespace zov::parameters {

struct DataSet {
    std::vector<t_param_object *> parameters; /* in parameter order */
    bool hasList = false;
    std::vector<t_param_object *> index; /* the automatable parameters by index */
    long count = -1;                     /* -1: never gathered */
    bool attached = false;
    std::vector<t_object *> remotes;         /* the remote objects by remote index */
    long remoteCount = -1;                   /* -1: never gathered */
    std::vector<t_param_object *> filerefs; /* the File parameters, by position */
    long filerefCount = -1;                  /* -1: never gathered */
    /* The parameters list by long name, so that a newcomer finds a namesake without walking
       the list; made when first needed, then kept by the list's changes and by every write of
       a listed parameter's long name (setLongname). */
    std::unordered_multimap<t_symbol *, t_param_object *> byName;
    bool byNameMade = false;
};

/* Changes waiting for the next "tick"; values may arrive and ticks run on the host's threads. */
struct Change {
    t_param_object *parameter;
    char nonotify;
};
/* A tick's working lists. They keep their room from tick to tick, so that a tick on the
   host's thread allocates nothing once they have grown to the number of changes. */
struct TickKey {
    Change change;
    t_atom_long order;
    t_symbol *name;
    size_t at; /* the place among the taken changes: equal keys keep their order */
};
struct TickLists {
    std::vector<Change> taken;
    std::vector<t_param_object *> inUse;
    std::vector<TickKey> keyed;
};
struct Pending {
    std::mutex lock;
    std::vector<Change> changes;
    /* One tick at a time works in the kept lists; a tick that meets another (on a second host
       thread, or from inside an output) works in lists of its own. */
    std::atomic<bool> working{false};
    TickLists work;
};

/* What the host's threads share with the main thread: which set is current, its index table and
   counts, the restore table's existence, and the parameters a host thread is working on. The
   main thread changes these under the lock; a host thread reads them under it and marks the
   parameter it goes on to work on as in use, so that its free waits until the host is done.
   The lock is the innermost one: nothing else is locked or called while it is held (only the
   pending changes' lock, after it), so a host thread that holds a parameter's lock may take it. */
struct HostShare {
    std::mutex lock;
    std::condition_variable released;
    std::vector<std::pair<t_param_object *, std::thread::id>> inUse;
};

} // namespace zov::parameters

struct _param_hub {
    t_object ob;
    t_object *patcher;   /* the hub holder */
    t_dictionary *saved; /* the file's "parameters", owned; entries leave as they are used */
    t_symbol *registry;  /* "__parameter_%p" of the holder */
    zov::parameters::DataSet *sets;       /* two, owned */
    zov::parameters::DataSet *current;    /* one of them, or null */
    t_object *interface; /* the host interface when its "plugcontext" is 1 */
    t_object *device;
    t_param_object *selected;
    char holderFreed;
    char highlanderScheduled;
    t_qelem *highlanderq;
    t_qelem *autostateq; /* the automation-state walk a swap queues; freed with the hub */
    t_hashtab *restore;   /* long name -> atomarray, between "beginrestore" and "endrestore" */
    t_hashtab *inrestore; /* the restore table while "endrestore" applies it */
    zov::parameters::Pending *pending; /* change records waiting for the next "tick"; owned */
    zov::parameters::HostShare *host;  /* owned */
    char *blobbuffer;     /* the last blob handed to the host; owned */
    char *savedblob;      /* the blob the host set during a restore; owned */
    long savedblobsize;
    char settingblob;
    int32_t devicestate;
    float samplerate;
    double sampleperiod;
    t_object *window; /* the Parameters window object, freed with the hub */
};

void *param_hub_new_into(t_param_hub *x, t_object *patcher);

namespace zov::parameters {

/* The list's name index: forgotten when the list is replaced, made again when needed. */
void dropNameIndex(DataSet *set);
/* Takes p out of the list and the index of set (every place it holds). */
void eraseFromList(DataSet *set, t_param_object *p);

/* The holder's name table, or null. */
t_hashtab *hubNameTable(t_param_hub *x);
/* A stored parameter: its value goes into the blob rather than automation. */
bool isStoredParameter(t_param_object *p);
/* True between "beginrestore" and the end of "endrestore". */
bool hubRestoring(t_param_hub *x);
/* The restore table's life, under x's lock (a host thread may store into it). */
bool hubRestoreTableExists(t_param_hub *x);
void setRestoreTable(t_param_hub *x, t_hashtab *table);
void restoreTableInUse(t_param_hub *x); /* "endrestore" takes it over */
void takeRestoreTables(t_param_hub *x); /* frees both */
/* The slot of an automation index of the current set, or null; x's lock held. */
t_param_object *slotOf(t_param_hub *x, long index);
/* Adds the saving and restoring messages to the hub's class. */
void addRestoreMethods(t_class *c);
/* Gathers the remotes into the target set. */
void gatherRemotes(t_param_hub *x, DataSet *target, bool toplevel);
/* Numbers the remotes of a set that becomes current. */
void attachRemotes(t_param_hub *x, DataSet *set);
void detachRemotes(t_param_hub *x, DataSet *set);
/* Adds the remote messages to the hub's class. */
void addRemoteMethods(t_class *c);
/* Gathers the File parameters of the target set. */
void gatherFilerefs(DataSet *target);
/* Frees the blob buffers. */
void freeBlobs(t_param_hub *x, bool saved);
/* Adds the host-facing messages to the hub's class. */
void addHostMethods(t_class *c);
/* A parameter that goes away leaves the pending changes. */
void forgetPending(t_param_hub *x, t_param_object *p);

/* The parameter at an automation index of the current set, marked in use by this thread, or
   null; released when this goes. */
class InUse {
public:
    InUse(t_param_hub *x, long index);
    ~InUse();
    InUse(const InUse &) = delete;
    InUse &operator=(const InUse &) = delete;
    t_param_object *get() const { return p_; }

private:
    t_param_hub *x_;
    t_param_object *p_ = nullptr;
};
/* Marks parameters in use (x's lock held) and releases them; releasing allocates nothing, as
   a host thread does it on every value it sets. */
void markInUse(t_param_hub *x, t_param_object *p);
void releaseInUse(t_param_hub *x, t_param_object *const *parameters, size_t count);
/* Waits, x's lock held through guard, until no other thread has p in use. */
void waitUntilReleased(t_param_hub *x, std::unique_lock<std::mutex> &guard, t_param_object *p);
/* The hub's JSON messages: fill a dictionary and hand back its JSON text in a new handle (text
   must be empty on entry), or read a text into a dictionary for read; -1 on any failure. */
long hubWriteJson(t_param_hub *x, t_handle *text, long (*fill)(t_param_hub *, t_dictionary *));
long hubReadJson(t_param_hub *x, const char *text, long (*read)(t_param_hub *, t_dictionary *));

} // namespace zov::parameters

#endif
