/* The text field: the editable text a user-interface box owns ("textfield" in "nobox"). It
   keeps the text and the attributes that say how it is laid out and edited, measures it with
   a one-entry cache so the box can size itself, and tells its owner and the owner's patcher
   when the text or a layout attribute changes. Painting and the owner's box and patcher are
   reached through the seams below. */
#ifndef ZOV_TOOLKIT_TEXTFIELD_H
#define ZOV_TOOLKIT_TEXTFIELD_H

#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "zov/textfield.h"

#ifdef __cplusplus
extern "C" {
#endif

/* External code reads these fields directly: their order is part of the interface. */
typedef struct _textfield {
    t_object ob;
    t_object *owner;        /* the box that owns the field, never changed */
    char *text;             /* NUL-terminated UTF-8, owned by the field */
    t_atom_long capacity;   /* text bytes the block holds, the NUL not counted */
    t_jrgba textcolor;
    double textmargins[4];  /* left, top, right, bottom */
    double emwidth;         /* the letter M of the last measurement */
    double emheight;
    t_symbol *emptytext;
    t_object *editview;     /* the view editing the text, null when none */
    void *cachedfont;       /* key of the measurement cache; null: the cache is empty */
    t_atom_long cachedblanks;
    double cachedwrapwidth;
    double cachedwidth;
    double cachedheight;
    t_atom_long cachednumlines;
    double cachedonelinewidth;
    double cachedonelineheight;
    char editwhenunlocked;
    char editonclick;
    char selectallonedit;
    char noactivate;
    char readonly;
    char wordwrap;
    char useellipsis;
    char autoscroll;
    char wantsreturn;
    char wantstab;
    char autofixwidth;
    char isediting;
    char underline;
    char dontsave;
    char visible;
    char ready;
    signed char justification; /* left 1, right 2, centred 4, top 8, bottom 16, middle 32, justified 64 */
    char ownertextcolor;
} t_textfield;

/* Registers the class "textfield" in "nobox"; later calls do nothing. The box layer calls it
   at start-up before it makes any box. */
void textfield_initclass(void);

#ifdef __cplusplus
}

namespace zov::toolkit {

/* What the field needs of its owner's layers. The box layer installs these at start-up; a
   member left null keeps its default. */
struct TextFieldSeams {
    /* The owner's patcher; null (the default) when it has none. */
    t_object *(*ownerPatcher)(t_object *owner);
    /* Re-applies the owner's rectangles after a text change (the box's own setters). */
    void (*validateRects)(t_object *owner);
    /* The patcher's box notification for the owner. */
    void (*boxNotify)(t_object *patcher, t_object *owner, t_symbol *what);
    /* Whether the view is locked; unlocked views show a frozen box's frozen text. */
    long (*viewLocked)(t_object *view);
    /* Painting: builds a layout of text for view (0, or -1 with what was made in *layout);
       paints text in colour into the view's current graphics context. Headless both do
       nothing: newLayout answers -1 with a null layout. */
    t_zov_err (*newLayout)(t_textfield *field, t_object *view, const char *text, void **layout);
    void (*paintText)(t_textfield *field, t_object *view, const char *text, const t_jrgba *color);
};

TextFieldSeams defaultTextFieldSeams();
const TextFieldSeams &textFieldSeams();
void setTextFieldSeams(const TextFieldSeams &seams);

/* The box sets the field ready at the end of its construction; from then on every change is
   announced. "ready" is read-only for code and users, so this is the one way in. */
void setTextFieldReady(t_object *field, bool ready);

/* "settext" from any thread: at once on the main thread, else with a copy of the text
   queued for the main thread (the field has no lock). */
void setTextOnMainThread(t_object *field, const char *text);
/* The field's text for reading only, null when field is no text field. Unlike "gettextptr"
   and "getptr" (whose callers may write into the block) it keeps the measurement cache, so a
   writer that reads the text and then asks "getlayoutinfo" does not lay it out again. */
const char *textForReading(t_object *field);
/* The field's "dontsave": read from the record while the class's own attribute answers for
   it (no attribute of the field's own by that name, accessors as registered), else through
   the attribute system. A box write asks it of every box. */
bool dontSave(t_object *field);

} // namespace zov::toolkit
#endif

#endif
