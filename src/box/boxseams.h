/* What the box layer needs of layers built after it: views
   (patcher view and editing), contained views (inspector), help (documentation), painting,
   menus and z-order. Each member starts with what a headless program answers; the layer that
   provides the service installs its own by changing its members of a copy and setting it
   back. A null member keeps the default. */
#ifndef ZOV_BOX_BOXSEAMS_H
#define ZOV_BOX_BOXSEAMS_H

#include "box/jbox.h"

namespace zov::box {

/* One laid-out text: the width and height it takes, its line count and the smallest size the
   text accepts. Measured by the text field ("getlayoutinfo") through the toolkit's one font
   seam (toolkit/fontmeasure.h). */
struct TextLayout {
    double width = 0;
    double height = 0;
    long lines = 0;
    double minWidth = 0;
    double minHeight = 0;
};

struct BoxServices {
    /* Views: whether a view is visible, locked, in presentation mode, and whether a box is
       selected in it. Headless there are no views: 0. */
    long (*viewIsVisible)(t_object *view) = nullptr;
    long (*viewIsLocked)(t_object *view) = nullptr;
    long (*viewIsPresentation)(t_object *view) = nullptr;
    long (*isSelectedInView)(t_jbox *box, t_object *view) = nullptr;
    /* The right edge of a view's visible canvas ("getvisiblecanvasrect"). */
    double (*visibleCanvasRight)(t_object *view) = nullptr;
    /* Contained views: whether the box can display one, caching and restoring its attributes,
       background and scroll-bar updates, freeing the record. Default: the box-view record
       (boxview.cpp). */
    long (*canDisplayContainedView)(t_jbox *box) = nullptr;
    void (*cacheContainedViewAttributes)(t_jbox *box, t_dictionary *d) = nullptr;
    void (*restoreContainedViewAttributes)(t_jbox *box) = nullptr;
    void (*containedViewBackgroundChanged)(t_jbox *box) = nullptr;
    void (*containedViewScrollBars)(t_jbox *box) = nullptr;
    void (*freeContainedView)(t_jbox *box) = nullptr;
    /* The contents drag: a cursor on a view (the drawing layer's numbers: 1 arrow, 7 dragging
       hand) and the clue window's headline and text. Default: neither is shown. */
    void (*setCursor)(t_object *view, t_object *box, int cursor) = nullptr;
    void (*writeClue)(const char *headline, const char *text) = nullptr;
    /* A box's annotation in the clue window: kind 1 user text, 0 system, below 0 the current
       kind; two empty texts clear it. Default: nothing shown. */
    void (*showClue)(long kind, const char *headline, const char *text) = nullptr;
    /* A named element's clue from the clue table (class, element id), shown when the table
       holds it. Default: nothing shown. */
    void (*writeClueMessage)(t_symbol *cls, t_symbol *element) = nullptr;
    /* Help: "help", "reference", "openquery" for an object. Default: a console line. */
    void (*openHelp)(t_object *o) = nullptr;
    void (*openReference)(t_object *o) = nullptr;
    void (*openQuery)(t_object *o) = nullptr;
    /* Z-order: moves within the patcher's box list. Default: boxzorder.cpp's moves. */
    void (*orderBefore)(t_jbox *box, t_jbox *other) = nullptr;
    void (*bringToFront)(t_jbox *box) = nullptr;
    void (*sendToBack)(t_jbox *box) = nullptr;
    /* Cords (the cord layer): the ends of a cord, and refreshing its inlet or outlet number
       after the box's inlets or outlets moved. Default: cords have no ends. */
    bool (*cordEnds)(t_object *cord, t_jbox **source, long *outlet, t_jbox **destination, long *inlet) = nullptr;
    void (*updateInletNumber)(t_object *cord) = nullptr;
    void (*updateOutletNumber)(t_object *cord) = nullptr;
    /* The locked box's menu (the drawing layer's popup menu near the box in the view): the
       items ("---" a separator) with their check flags; the chosen item's position from 1, or
       0. Default: no menu, 0. */
    long (*contextMenu)(t_jbox *box, t_object *view, long count, t_symbol **items, const char *checks) = nullptr;
    /* The parameter layer's items, first in the locked menu of a box whose object has
       "parameter_enable" set: written with their check flags into room for `room`, their count
       answered; and a chosen one of them done (its position from 0). Default: none. */
    long (*parameterMenuItems)(t_object *object, t_symbol **items, char *checks, long room) = nullptr;
    void (*parameterMenuAction)(t_object *object, long action) = nullptr;
    /* The file database: one query, or several joined by "or", filling the result's "results";
       and the tag a file gets. Default: the file layer's view of it (files/filedbservices.h),
       which the browser layer fills at start-up and which holds nothing in this program. */
    long (*databaseSearch)(t_dictionary *result, long count, t_dictionary **queries) = nullptr;
    void (*databaseTag)(t_symbol *filename, const char *kind, t_symbol *tag) = nullptr;
    /* The user history (application layer): recording a typed text, and the entries of a kind
       whose text contains a text, each handed to `found` with its recency stamp. Default: no
       history. */
    void (*historyAdd)(t_symbol *kind, t_symbol *text, t_symbol *type, t_symbol *othertext) = nullptr;
    void (*historySearch)(t_symbol *kind, const char *text, void (*found)(void *arg, t_symbol *text, t_atom_long stamp),
                          void *arg) = nullptr;
    /* Painting (the drawing layer): an inlet or outlet box's triangle and number, the index
       it shows (0 while its patcher lies in no box) and whether it is an outlet box.
       Default: nothing drawn. */
    void (*paintPortBox)(t_jbox *box, t_object *view, long index, long outlet) = nullptr;
    /* Adds a text to a list of the object collection of a class namespace and box class
       (editing layer). Default: kept nowhere. */
    void (*collectionAddText)(t_symbol *nameSpace, t_symbol *className, t_symbol *listName, t_symbol *text) = nullptr;
};
void setBoxServices(const BoxServices &services);
const BoxServices &boxServices();

/* What a view's mode decides of every box in it, read once for a walk over many boxes: the
   boxes it hides (jbox_hiddenforview) and the rectangle that places them (the presentation
   rectangle in presentation, else the patching rectangle). */
struct ViewMode {
    bool locked = false, presentation = false;
    t_symbol *rect = nullptr;
};
ViewMode viewMode(t_object *view);
bool hiddenInMode(const t_jbox *b, const ViewMode &mode);

} // namespace zov::box

#endif
