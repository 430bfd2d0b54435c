/* The patcher record and what the patcher model's own files share. External code reaches a
   patcher through the exported accessors (patcher.h), never through this record. */
#ifndef ZOV_PATCHER_PATCHERRECORD_H
#define ZOV_PATCHER_PATCHERRECORD_H

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "patcher/patchertypes.h"

typedef struct scheduler t_scheduler;

struct _jbox;

struct t_jpatcher {
    t_object ob;
    t_object *obex;
    t_linklist *boxes;          // z-order, head is the back-most box; owns its boxes
    t_linklist *lines;          // owns its cords
    t_linklist *views;          // references only
    t_object *box;              // containing box, null at top level
    t_atom_long loadpass;
    t_object *nextloadbang;
    char freebangdone;          // "freebang" was sent; it never is again
    char visited;               // the traversal-visited mark, cleared by jpatcher_traverseclear
    t_object *dspchain;         // the signal chain of its own, or null
    t_rect defrect;
    t_symbol *title;
    t_symbol *name;
    t_symbol *filename;
    t_atom_long vol;
    t_atom_long nextboxid;
    t_jrgba locked_bgcolor;
    t_object *controller;
    void *redrawq;              // "sysqelem" running jpatcher_redrawqfn
    t_hashtab *namedboxes;
    t_dictionary *renames;      // only while a dictionary is pasted
    t_linklist *newboxes;       // the new-object log, when a caller opened one
    t_object *parent;           // "#P" when constructed
    t_object *holder;           // "#B" when constructed
    double offset[2];           // placement offset of pasted boxes
    char contentsfreeing;
    char locked;
    char noedit;
    char abstraction;
    char cansave;
    char bglocked;
    char compiled;
    char freed;
    t_object *assoc;
    double gridsize[2];
    double inlettargetwidth;
    double inletscaleratio;
    double inletthird;
    t_jrgba locked_iocolor;
    t_jrgba unlocked_iocolor;
    int32_t boxanimatetime;
    char presentation;
    char enablehscroll;
    char enablevscroll;
    char openinpresentation;
    char toolbarvisible;
    t_symbol *toolbarid;
    t_symbol *fontname;
    double fontsize;
    int32_t fontface;
    t_symbol *globalpatchername;
    t_symbol *patcherid;
    t_object *collective;
    t_symbol *defaultfocusbox;
    t_jrgba editing_bgcolor;
    t_jrgba default_plcolor;
    char editedabstraction;
    char gridonopen;
    char gridsnaponopen;
    char importing;
    char oldformat;
    char save_frozen_text;
    double inletinset;
    t_jrgba default_sigplcolor;
    t_jrgba default_matrixplcolor;
    t_symbol *oldsource;        // source file of an old-format load
    t_object *savingview;
    t_rect openrect;
    t_atom_long fileversion;
    uint64_t markbit;
    double zoomfactor;
    double devicewidth;
    double deviceheight;
    t_atom_long savedserial;    // the controller's top serial at the last save
    t_symbol *classnamespace;
    char showrootpatcherontab;
    char lockededit;
    char statusbarvisible;
    t_object *project;
    char projectembedded;       // the project was made for this patcher, which frees it
    t_symbol *description;
    t_symbol *digest;
    t_symbol *tags;
    t_object *saver;
    short savingpath;
    char ishelpfile;
    char constructing;
    char newviewdisabled;
    char workspacedisabled;
    t_dictionary *snippetinfo;
    t_symbol *style;
    t_linklist *toolbarexclusions;
    t_linklist *toolbaradditions;
    char isolateaudio;
    char pinned[4];             // left, top, right, bottom
    char toolbars_unpinned_last_save;
    char tallnewobj;
    t_symbol *subpatcher_template;
    char objectsnaponopen;
    char disposepending;
    t_object *lastbox;          // the last box "newobject" made for a caller that asked
    t_object *lastline;         // the last cord jpatcher_connectobj tried to make
    long hidenext;              // old-format "hidden": the next box made is hidden
    t_linklist *pvars;          // named-value listeners
    char showcpuusage;
    char showontab;
    char hastabrecord;          // "showontab" was set once
    void *scheduler;            // "#S": the parent's, or one of its own
    char ownsscheduler;
    // What the reading stand-ins of subsystems not built yet kept, written back unchanged.
    t_dictionary *kept;
    // The old text form (patcheroldtext.cpp): the font record of "window setfont", the line
    // count of "window linecount", the factors "scale" and "scalefonts" divide by, and the
    // messages for the first view that wait until the patcher is shown.
    t_symbol *oldfontname;
    short oldfontnumber;        // 65535 (-1) none, -200 from the font map, -100 no number
    double oldfontsize;
    t_atom_long oldlinecount;
    double scalefactor[2];      // "scale", "scalefonts"
    t_linklist *pendingvis;     // invocations, made on first use
    t_object *watcher;          // the file watcher client (filewatching.cpp), or null
    t_linklist *dependencies;   // explicit dependency entries (dependencies.cpp), made on first use
    t_object *dependencylist;   // the computed dependency list, cached, or null
    t_linklist *obtrusiveerrors; // error records (errorrecords.cpp), made on first use
    t_atom_long boxorder;       // a new stamp whenever the box list changes (noteBoxOrderChanged)
    void *tabs;                 // the tab list (patchertabs.cpp), from the first tab
    struct _patchertabimpl *tabentry; // the entry showing this patcher on its parent's tabs
    // Notifications and temporary marks (patchermarks.cpp, patchertinges.cpp).
    t_linklist *boxlisteners;   // made on the first listener, freed when the last one leaves
    char dragging;              // between a view's "startdrag" and its "enddrag"
    char bulkupdate;            // between jpatcher_beginbulkupdate and jpatcher_finishbulkupdate
    t_atom_long marksrefused;   // mark levels refused past the 64th, still to be popped
    void *mixerownerq;          // "makemixerpatcherowner"'s queue element, from its first use
};

namespace zov::patcher {

struct PatcherNames {
    t_symbol *nobox, *box, *jpatcher, *empty, *poundP, *poundB, *poundPD, *poundS, *poundbox, *patcher,
        *zovclass, *replaced_args, *dictionary, *free, *patchernotify, *boxnotify, *linenotify, *title,
        *filepath, *redraw, *dirty, *loadbang, *clean, *getnextloadbang, *setnextloadbang, *appversion;
};
const PatcherNames &names();

inline t_jpatcher *asPatcher(void *x) { return static_cast<t_jpatcher *>(x); }

/* The patcher whose id this is, or null; the id table's mutex is held for the lookup. */
t_jpatcher *patcherForId(t_symbol *id);

/* Binds a symbol for one scope and restores the previous value on every exit path. */
class ScopedBinding {
public:
    ScopedBinding(t_symbol *s, void *value) : s_(s), previous_(s->s_thing) { s->s_thing = value; }
    ~ScopedBinding() { s_->s_thing = previous_; }
    ScopedBinding(const ScopedBinding &) = delete;
    ScopedBinding &operator=(const ScopedBinding &) = delete;

private:
    t_symbol *s_;
    void *previous_;
};

/* Sets the default path for one scope and restores it on every exit path. */
class ScopedDefaultPath {
public:
    explicit ScopedDefaultPath(short path);
    ~ScopedDefaultPath();
    ScopedDefaultPath(const ScopedDefaultPath &) = delete;
    ScopedDefaultPath &operator=(const ScopedDefaultPath &) = delete;

private:
    short previous_;
};

/* The bindings "#P", "#B" and "#PD" are process-wide: construction, pasting and teardown hold
   this lock (recursive, so nested loads go on) so that two threads never see each other's. */
class ConstructionLock {
public:
    ConstructionLock();
    ~ConstructionLock();
    ConstructionLock(const ConstructionLock &) = delete;
    ConstructionLock &operator=(const ConstructionLock &) = delete;
};

/* Freeing a box takes the construction lock before the box's timer region: the box's free
   function may free a patcher it holds, whose teardown takes the lock, and construction and
   teardown hold the lock while they enter timer regions. One order, lock then region, so
   that two threads never wait for each other. Installed once at start-up. */
void installBoxReleaseLock();

/* The default path while a patcher makes its boxes: its own path id, else 0 for a patcher
   with a parent, else the application's. */
short constructionPath(t_jpatcher *x);

/* The table of global patcher names: the first free name among the name and "name[1]"... */
t_zov_err setGlobalName(t_jpatcher *x, t_symbol *name);
t_jpatcher *patcherForGlobalName(t_symbol *name);
/* Patchers alive in the process. */
long livePatcherCount();

/* Walks over a patcher's boxes that survive what their callbacks do: the boxes are taken
   when the walk starts, and a box unlinked from the patcher, or the patcher itself freed,
   while the walk runs is never touched again. Walks nest (a callback may walk again). */
class BoxWalk {
public:
    explicit BoxWalk(t_jpatcher *x);
    ~BoxWalk();
    BoxWalk(const BoxWalk &) = delete;
    BoxWalk &operator=(const BoxWalk &) = delete;

    size_t size() const { return boxes_.size(); }
    /* Box i, or null when it left the patcher since the walk began. */
    t_object *box(size_t i) const;
    /* The patcher was freed: nothing of it may be read any more. */
    bool patcherGone() const { return gone_; }

private:
    friend void noteBoxUnlinked(t_jpatcher *x, t_object *box);
    friend void notePatcherFreed(t_jpatcher *x);
    t_jpatcher *patcher_;
    std::vector<t_object *> boxes_;
    std::unordered_set<t_object *> left_;
    bool gone_ = false;
    BoxWalk *outer_;
};
/* The object a box of the list holds (the box itself when it holds none). Only boxes (classes
   of the box layer) are asked; anything else linked into the list stands for itself. */
t_object *heldObject(t_object *box);
/* The object a box holds apart from itself, or null. */
inline t_object *separateObject(t_object *box)
{
    t_object *o = heldObject(box);
    return o == box ? nullptr : o;
}

/* Whether the object has a method of that name (object_getmethod answers a function that does
   nothing for a missing one). */
bool hasMethod(void *o, t_symbol *s);

/* Construction steps (patcherprototype.cpp): the extra-data prototype, the attribute definer,
   and telling the project of a patcher made inside the host sequencer. */
/* In plug context 2 the entry "defaults" is not copied. */
void takeObexPrototype(t_jpatcher *x, long plugContext);
void runAttributeDefiner(t_jpatcher *x, t_dictionary *loading);
void tellProjectOfHostedPatcher(t_jpatcher *x, t_object *project);

/* Plug-in hosts, mixers and devices (patcherdevice.cpp). The prototype table of step 5 (the
   one bound to "##nextobexprototype##", or one made for a mixer and released after the
   prototype is taken) and the plug context the scheduler runs in: 1 alone, 2 in a mixer or
   host. */
struct PlugSetup {
    t_hashtab *table = nullptr;
    bool madeTable = false;
    bool mixer = false;
    long plugContext = 1;
};
PlugSetup preparePlugInterface(t_jpatcher *x);
void runSchedulerInPlugContext(PlugSetup &setup, t_scheduler *s);
void releasePlugSetup(PlugSetup &setup);
/* The project step 14 serves: the device project made for a patcher loaded in the host
   sequencer or from a device file (embedded: the patcher frees it), else the current event's
   when a context was begun. */
t_object *constructionProject(t_jpatcher *x, t_dictionary *loading, bool beganContext);
/* A loaded device's patcher takes the device's name, its files are unfrozen later. */
void nameLoadedDevice(t_jpatcher *x, t_object *project);

/* Stores a box's pending redraw kind and, when queue is set, sets the patcher's redraw queue
   element (patcherredraw.cpp). Any thread. */
void requestBoxRedraw(t_jpatcher *x, struct _jbox *b, long kind, bool queue);

/* Gives the patcher's box list a new stamp: called when a box is linked or unlinked and when
   boxes change their order. Stamps are unique in the process, so an equal stamp means the same
   patcher with the same list, even when a freed patcher's memory is used again. */
void noteBoxOrderChanged(t_jpatcher *x);

/* Called when a box leaves a patcher's list and when a patcher is freed. */
void noteBoxUnlinked(t_jpatcher *x, t_object *box);
void notePatcherFreed(t_jpatcher *x);

/* Registration steps of the class table, in the class's order: the attributes up to
   "noedit", those after "allowedit", and the last after the style colours
   (patcherattributes.cpp); then the messages (patcherclass.cpp). */
void addPatcherAttributes(t_class *c);
void addMorePatcherAttributes(t_class *c);
void addLastPatcherAttributes(t_class *c);
void addPatcherMessages(t_class *c);
/* Makes the table of global patcher names and registers it in "nobox" as "__pattr_marker_tab". */
void makeGlobalNameTable();

/* patcher_eachdo's walk over the windows: each window's patcher and subpatchers through
   "jwind"'s "iterate" and patcher_doeachdo, marking them in visited; the stop word, 0 when the
   window class has no "iterate" (patcherclassic.cpp). */
long eachWindowDo(method fn, void *arg, t_hashtab *visited);

/* The stand-in keys the loader keeps and the writer puts back in their place. */
void keepEntries(t_jpatcher *x, t_dictionary *d, t_symbol *const *keys);
void writeKept(t_jpatcher *x, t_dictionary *d, t_symbol *const *keys);
bool keptHas(t_jpatcher *x, t_symbol *key);

} // namespace zov::patcher

#endif
