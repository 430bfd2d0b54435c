/* Loading patcher files: a file name becomes a loaded document or object. The low-level load
   classifies a file by its type (JSON patcher text, message text, the compact form, device
   files), guards against a patcher that contains itself, keeps each file's parsed JSON for the
   length of an outermost load, and sends "loadbang" at the end of the outermost load only.
   Above it: the top-level opening calls, abstractions and objects whose class is not loaded
   (newload), and the queue of files handed over before start-up is complete. Main thread. */
#ifndef ZOV_FILES_PATCHERLOAD_H
#define ZOV_FILES_PATCHERLOAD_H

#include <stdint.h>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/patcherload.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loader state read by the patcher model. */
extern char g_loader_inlowload;
extern int64_t g_jpatcher_loaddepth;
extern short g_zov_no_unlock;
extern short g_zov_hidethisobject;
extern t_atom_long g_zov_dollzerocount;

/* Opening documents at top level: the patcher or other object made, or null. */
void *fileload_unique(const char *name, short path, uint32_t type, long unique);
void *stringload_unique(const char *name, long unique);
void *primload(const char *name, short path);
void *primload_type(const char *name, short path, uint32_t type);
long startupfile(const char *name, short path, uint32_t type);
void menuload(void);
void *menuload_doload(const char *name, short path, uint32_t chosentype, uint32_t filetype);
void *loader_findtoplevelwindow(const char *name, short path);
long loader_findtlw_cb(t_object *window, void *data);

/* Files dropped on the application or named on the command line: queued until start-up is
   complete, then opened in the order they came. */
long dropload(const char *name, short path);
void dropload_markready(void);
void dropload_enqueue(const char *name, short path);
void dropload_list_fun(void *record);

/* Objects from files. */
void *intload_type(const char *name, short path, uint32_t type, t_symbol *s, short argc, t_atom *argv,
                   short opentext);
void *extload(const char *filename, short path, t_symbol *objectname, short argc, t_atom *argv);
void *newload(t_symbol *name, short argc, t_atom *argv);
void *newload_internal(t_symbol *name, short argc, t_atom *argv, long setclass);

/* Low level. */
void *lowload_type(const char *name, short path, uint32_t type, short argc, t_atom *argv, short opentext);
long lowload_preload(short path);
void lowload_postload(void *patcher, long wasnested);
void loader_startrecursecheck(void);
long loader_checkrecurse(const char *name);
void loader_collapserecurse(void);
long loader_findrecurse(void *a, void *b);
long loader_setdisablesetoldreadatom(long on);

/* JSON patcher files. */
long jpatcher_dictionaryfile_isjpatcher(const char *name, short path);

#ifdef __cplusplus
}

namespace zov::files {

/* What the loader needs of the patcher layer above it; jpatcher_api_init installs the
   patcher layer's. Until then nothing is sent and nothing is handed on. A member left null
   keeps its default. */
struct LoaderSeams {
    /* loadbang_patcher: "loadbang" through a newly loaded patcher and what it holds. */
    void (*loadbangPatcher)(t_object *patcher);
    /* loadbang_clearqueue and loadbang_dequeue: the queue of patchers made during loads. */
    void (*clearLoadbangQueue)();
    void (*dequeueLoadbangs)();
    /* jpatcher_setobexprototype: attributes handed to the next patcher made. */
    void (*setObexPrototype)(t_hashtab *prototype);
    /* opened_load: offers a file no loader took, with its type, to the objects waiting for
       opened files; 1 when one of them took it. */
    long (*openedLoad)(const char *name, short path, uint32_t type);
    /* Evaluates an old message-text file's buffer (binbuf_loadeval's result rule); the patcher
       layer keeps a record of what the evaluation opens. Default: binbuf_loadeval. */
    void *(*evaluateMessageText)(void *binbuf, long argc, t_atom *argv);
    /* Names a patcher made from a message-text or compact file after its file (the private
       "filename"). Default: nothing. */
    void (*nameAfterFile)(void *made, const char *name, short path);
};
LoaderSeams defaultLoaderSeams();
void setLoaderSeams(const LoaderSeams &seams);
const LoaderSeams &loaderSeams();

/* Patcher construction nests at most 256 deep and never within 128 KB of the end of the
   thread's stack. A scope counts one level on this thread; when it is not allowed it has
   posted "patcher nesting too deep: %s" with the file being loaded, and the caller makes
   nothing. */
class PatcherNesting {
public:
    PatcherNesting();
    ~PatcherNesting();
    PatcherNesting(const PatcherNesting &) = delete;
    PatcherNesting &operator=(const PatcherNesting &) = delete;
    bool allowed() const { return allowed_; }

private:
    bool allowed_;
};
constexpr int kMaxPatcherNesting = 256;

/* Whether d is the patcher dictionary of a file this thread's loader parsed and frees when
   its load ends, kept nowhere else (not in the cache of parsed files). The patcher made from
   it may then free each box's and cord's dictionary as soon as that element is built, while
   it is still in the processor's cache, instead of in one cold pass after the load. True at
   most once per parsed file: only the first reader consumes it. */
bool takeDisposableTree(t_dictionary *d);

/* Installs newload_internal as the kernel's loader of objects by name (start_files). */
void installLoaderAsNewload();

} // namespace zov::files
#endif

#endif
