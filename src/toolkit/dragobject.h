/* The drag object ("jdrag" in "nobox"): the one description of whatever is being dragged inside
   the program or into it. The toolkit's drag carries only a text naming it ("%p" of its
   address); a drop target resolves that text back to the live object, learns the dragged items
   and their roles from it, and offers drop actions into it. Its items are "dragitem" objects
   (the dragged thing and who owns it), its actions "dropaction" objects (the message the target
   receives when the action is chosen, and the text of a menu item). In inquiry mode the drag
   offers nothing: it records which roles a target asks for and with which action it answers.
   Main thread only. */
#ifndef ZOV_TOOLKIT_DRAGOBJECT_H
#define ZOV_TOOLKIT_DRAGOBJECT_H

#include <string>
#include <vector>

#include "kernel/types.h"
#include "zov/jdrag.h"
#include "zov/linklist.h"

extern "C" {

/* External code reads these fields directly: their order is part of the interface. */
typedef struct _jdrag {
    t_object ob;
    t_linklist *items;      /* "dragitem" objects, freed with the list */
    t_linklist *actions;    /* "dropaction" objects offered by the current target */
    int32_t globalX;        /* the drop point on the screen */
    int32_t globalY;
    int32_t dropX;          /* the drop point in canvas units, rounded */
    int32_t dropY;
    long selectDropped;     /* boxes made by the drop are selected */
    t_object *dropBox;      /* the box dropped on, or null */
    t_linklist *inquiries;  /* inquiry records; non-null is inquiry mode */
    int32_t inquiriesCompleted;
    t_symbol *hash;         /* what is dragged, for drags keyed by it */
    char forcemenu;         /* always offer the choice menu */
} t_jdrag;

/* Item kinds: bits 0 and 1 leave the source alone; otherwise bit 2 frees it as plain memory,
   and without it the source is freed as an object. */
typedef struct _dragitem {
    t_object ob;
    void *source;
    method getter;
    long kind;
} t_dragitem;

typedef struct _dropaction {
    t_object ob;
    t_jdrag *drag;
    char *description;
    t_symbol *message;
    t_object *receiverObject;
    void *extra;
} t_dropaction;

t_jdrag *jdrag_new(void);
t_jdrag *jdrag_newhash(t_symbol *hash, long *isnew);
void jdrag_addsource(t_object *drag, void *source, method getter);
/* The item appended with its kind (see t_dragitem). */
void jdrag_additem(t_object *drag, void *source, long kind);
const char *jdrag_tostring(t_object *drag);
t_jdrag *jdrag_fromstring(const char *text);
void jdrag_clearactions(t_object *drag);
long jdrag_actioncount(t_object *drag);
t_symbol *jdrag_getitemsymbol(t_object *drag, long index);
void jdrag_attribute_getnames(t_object *drag, long *count, t_atom **atoms);
void jdrag_completeinquiry(t_object *drag, t_symbol *message);
}

namespace juce {
class Image;
}

namespace zov::toolkit {

/* Whether a live object answers the message (the object system answers a stand-in method for
   one it does not understand). */
bool understands(t_object *o, t_symbol *message);

/* The drag object of the process, or null before the first drag. */
t_jdrag *currentDrag();
t_dropaction *dragAction(t_object *drag, long index);
/* The name an item's source answers to "getname", or null (plain memory is never asked). */
t_symbol *dragItemName(t_object *drag, long index);
/* The source of item n when it is a live object, else null. */
t_object *dragItemObject(t_object *drag, long index);

/* Inquiry mode: a fresh record list (the drag's, freed with the next drag); each record the
   role asked for and the message that answered it (the empty symbol until answered). */
void beginInquiry(t_object *drag);
struct Inquiry {
    t_symbol *role;
    t_symbol *message;
};
std::vector<Inquiry> inquiries(t_object *drag);

/* The action's 10 x 10 menu icon: a colour action's colour, else transparent. */
void jdrag_makecoloricon(t_dropaction *action, juce::Image &image);

/* While a target is asked again, the previous actions are kept aside: restored when it
   accepts nothing, discarded when it accepts. */
class DragActionStash {
public:
    explicit DragActionStash(t_jdrag *drag);
    ~DragActionStash();
    void accepted() { accepted_ = true; }

private:
    t_jdrag *drag_;
    t_linklist *previous_;
    bool accepted_ = false;
};

/* What the drop asks of the user and of the application. Defaults: the Alt key (the toolkit's
   modifiers), the toolkit's pop-up menu at the screen point, and no clue window. */
struct DropSeams {
    bool (*optionKeyDown)() = nullptr;
    /* The chosen index into texts, or -1 when the menu is dismissed. */
    int (*chooseAction)(const std::vector<std::string> &texts, const std::vector<t_dropaction *> &actions, int x,
                        int y) = nullptr;
    void (*clearClue)() = nullptr;
    /* The mouse on the screen, for the hover timer. */
    void (*mousePosition)(int *x, int *y) = nullptr;
};
/* A null member keeps the default. */
void setDropSeams(const DropSeams &seams);
const DropSeams &dropSeams();

} // namespace zov::toolkit

#endif
