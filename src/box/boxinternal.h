/* What the box layer's own files share: interned names, the private bookkeeping each box
   keeps beside its record, the text-field calls and the construction cells.

   jbox_private comes from the small-block heap in 192 bytes; the record of text parked by
   another thread for the main thread is made on the first such update. */
#ifndef ZOV_BOX_BOXINTERNAL_H
#define ZOV_BOX_BOXINTERNAL_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/smallblocks.h"
#include "patcher/patcherrecord.h"

/* Kept beside the record, owned by the box. Every box has one, so it comes from the
   small-block heap beside the box's other records, in 192 bytes (three cache lines): what few
   boxes need is made on first use. */
struct jbox_private {
    /* Text converted on another thread, waiting for the main thread to set it into the field
       (which has no lock of its own). */
    struct PendingText {
        std::mutex lock; // guards text and pending
        std::string text;
        bool pending = false;
    };

    jbox_private() = default;
    ~jbox_private() { delete pendingText.load(std::memory_order_acquire); }
    jbox_private(const jbox_private &) = delete;
    jbox_private &operator=(const jbox_private &) = delete;

    static void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept
    {
        return zov::smallblocks::takeRecord(bytes);
    }
    static void operator delete(void *memory) noexcept { zov::smallblocks::giveRecord(memory, sizeof(jbox_private)); }
    static void operator delete(void *memory, const std::nothrow_t &) noexcept
    {
        zov::smallblocks::giveRecord(memory, sizeof(jbox_private));
    }

    /* The pending text's record, made by the first thread that needs it (the loser of a race
       frees its own). */
    PendingText *pendingTextMade()
    {
        PendingText *made = pendingText.load(std::memory_order_acquire);
        if (made)
            return made;
        auto *fresh = new (std::nothrow) PendingText;
        if (!fresh)
            return nullptr;
        if (pendingText.compare_exchange_strong(made, fresh, std::memory_order_acq_rel))
            return fresh;
        delete fresh;
        return made;
    }

    /* Each inlet's and outlet's x within the box, as last placed (the kernel's records have
       no field for it). */
    std::vector<std::pair<void *, short>> inletx;
    std::vector<std::pair<void *, short>> outletx;
    /* What the headless measurement answers with: the line counts the box was loaded with,
       valid while the text and the rectangle's width stay as they were. */
    long loadedLines[2] = {1, 1};
    double loadedWidth[2] = {-1, -1};
    std::string loadedText;
    std::atomic<PendingText *> pendingText{nullptr}; // null until another thread sets text
    /* The "boxtextinfo" values (fixwidth, linecount, presentation_linecount) waiting to become
       the attribute: it is made on the first ask for it or for the box's attribute names, as
       nothing else sees it. An ask from another thread waits while one is making it. */
    std::recursive_mutex textInfoLock; // guards textInfoPending; a listener may ask again while it is made
    t_atom_long textInfo[3] = {0, 1, 1};
    bool haveLoadedText = false;
    bool textInfoPending = false;
    /* Set once nothing is pending any more (made, or never asked for): every box write asks,
       and the lock alone cost a tenth of writing a box. */
    std::atomic<bool> textInfoSettled{true};
};

namespace zov::box {

struct BoxNames {
    t_symbol *empty, *patching_rect, *presentation_rect, *rect, *poundB, *poundP, *poundN, *nobox, *box,
        *textfield, *settext, *gettextptr, *textchanged, *getlayoutinfo, *isediting, *useellipsis, *ready,
        *newobj, *message, *comment, *text, *zovclass, *free, *attr_modified, *getname, *paint, *style,
        *fontname, *fontface, *fontsize, *textcolor, *textjustification, *frozen, *freezevalue, *autofrozen,
        *frozen_text, *frozen_pendingattrs, *saved_attribute_attributes, *valueof, *replaced_args,
        *instance_attributes, *frozen_box_attributes, *arguments, *jspainter, *inletoutlet, *redraw,
        *textchanged_note, *fontchanged, *measuretext, *fontfixwidth, *varname_set, *varname_unset, *color,
        *hidden, *presentation, *background, *ignoreclick, *annotation, *inlet, *outlet, *imbed,
        *connectionaccept, *oksize, *hittest, *min, *max, *patching_size, *newobject, *g_zov_newest_box,
        *bold, *italic, *bold_italic, *id, *legacydefault, *legacyexception, *legacydefaults, *instanceattr,
        *bogus, *save, *realclass, *boxtextinfo, *disabled, *linecount, *presentation_linecount, *fixwidth,
        *attributes, *attr_get, *attr_getnames, *jspainterfile,
        *dictionary, *nextfocus;
};
const BoxNames &names();

inline t_jbox *asBox(void *x) { return static_cast<t_jbox *>(x); }
inline t_jpatcher *patcherOf(const t_jbox *b) { return reinterpret_cast<t_jpatcher *>(b->b_patcher); }
inline bool isPatchingRect(t_symbol *which) { return which == names().patching_rect; }
t_rect *rectFor(t_jbox *b, t_symbol *which); /* null for another name */

/* The text field, through its messages and attributes. */
t_object *fieldNew(t_jbox *b);
void fieldSetText(t_object *field, const char *text);
std::string fieldText(t_object *field);
bool fieldFlag(t_object *field, t_symbol *attr);
void fieldTextChanged(t_object *field);
void fieldSetJustification(t_object *field, long code);
bool fieldTextColor(t_object *field, t_jrgba *c);
void fieldSetTextColor(t_object *field, const t_jrgba *c);
/* The box text atoms as text (object-box text keeps its "$" words and separators). */
std::string boxAtomsText(t_jbox *b);
/* The height-to-character-height ratio of the box's font. */
double fontHeightRatio(t_jbox *b);

/* The text laid out in the box's font at a size ("getlayoutinfo"). */
TextLayout layoutText(t_jbox *b, t_symbol *which, double width, double height);
/* Remembers the line count the box was loaded with for the headless answer. */
void rememberLoadedLines(t_jbox *b, long patchingLines, long presentationLines);

/* Sets an attribute from a dictionary's atoms (left unchanged): nested dictionaries become
   copies that the object's store owns, so no value points into the dictionary. */
void setAttributeOwningCopies(t_object *o, t_symbol *key, long argc, const t_atom *argv);

/* Gives one attribute of the object an attribute-attribute holding one long. */
void markAttribute(t_object *o, t_symbol *attr, const char *attrattr, long value);

/* The "boxtextinfo" attribute of a box whose values wait in its private record, made now; the
   class hooks "attr_get" and "attr_getnames" of every box class call it when asked. */
void makeTextInfoAttribute(t_jbox *b);
t_object *boxAttrGet(t_object *x, t_symbol *name);
t_zov_err boxAttrGetNames(t_object *x, long *argc, t_symbol ***argv);

/* What a new box takes from its patcher (step 8 of construction): the default font name,
   size and face and the text justification, each as its patcher getter answers. Read
   through the style chain once and kept (per thread) while the patcher, its font and style
   fields and the style generation stay the same. */
struct PatcherTextDefaults {
    t_symbol *fontname;
    float fontsize;
    long fontface;
    t_atom_long justification;
};
PatcherTextDefaults patcherTextDefaults(t_jpatcher *p);

/* Notifies the patcher of a change of the box ("boxnotify"); nothing without a patcher. */
void notifyPatcher(t_jbox *b, t_symbol *what);
/* The dictionary an atom holds, or null (a box constructor's first argument). */
t_dictionary *dictionaryAtom(const t_atom *a);

/* Registration steps of jbox_initclass (boxclass.cpp, boxmessages.cpp). */
void addBoxAttributes(t_class *c, long flags);
void addBoxMessages(t_class *c, long flags);
/* The drag messages and drop actions every box answers (boxdrops.cpp). */
void addBoxDropMessages(t_class *c);
void registerPlaceholders();

/* The construction cells "#P", "#B" (with the fresh mark), "#N" and the newest object, saved
   for one scope and put back on every exit path. */
class ConstructionCells {
public:
    ConstructionCells();
    ~ConstructionCells();
    ConstructionCells(const ConstructionCells &) = delete;
    ConstructionCells &operator=(const ConstructionCells &) = delete;

private:
    void *poundP_, *poundB_, *poundN_, *newest_;
    long fresh_;
};

} // namespace zov::box

#endif
