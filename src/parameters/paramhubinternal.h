/* What the hub's files share: its record and its two data sets. */
#ifndef ZOV_PARAMETERS_PARAMHUBINTERNAL_H
#define ZOV_PARAMETERS_PARAMHUBINTERNAL_H

#include <mutex>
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
};

/* Changes waiting for the next "tick"; values may arrive and ticks run on the host's threads. */
struct Change {
    t_param_object *parameter;
    char nonotify;
};
struct Pending {
    std::mutex lock;
    std::vector<Change> changes;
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
    t_hashtab *restore;   /* long name -> atomarray, between "beginrestore" and "endrestore" */
    t_hashtab *inrestore; /* the restore table while "endrestore" applies it */
    zov::parameters::Pending *pending; /* change records waiting for the next "tick"; owned */
    char *blobbuffer;     /* the last blob handed to the host; owned */
    char *savedblob;      /* the blob the host set during a restore; owned */
    long savedblobsize;
    char settingblob;
    int32_t devicestate;
    float samplerate;
    double sampleperiod;
};

void *param_hub_new_into(t_param_hub *x, t_object *patcher);

namespace zov::parameters {

/* The holder's name table, or null. */
t_hashtab *hubNameTable(t_param_hub *x);
/* A stored parameter: its value goes into the blob rather than automation. */
bool isStoredParameter(t_param_object *p);
/* True between "beginrestore" and the end of "endrestore". */
bool hubRestoring(t_param_hub *x);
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
/* The hub's JSON messages: fill a dictionary and hand back its JSON text in a new handle (text
   must be empty on entry), or read a text into a dictionary for read; -1 on any failure. */
long hubWriteJson(t_param_hub *x, t_handle *text, long (*fill)(t_param_hub *, t_dictionary *));
long hubReadJson(t_param_hub *x, const char *text, long (*read)(t_param_hub *, t_dictionary *));

} // namespace zov::parameters

#endif
