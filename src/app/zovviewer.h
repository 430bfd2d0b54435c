/* The console's viewer ("zovviewer" in "nobox"): the row list and the client of the console's
   data view, which answers its cells, colours, custom painting and hover, and frees the rows
   the view deletes. Main thread. */
#ifndef ZOV_APP_ZOVVIEWER_H
#define ZOV_APP_ZOVVIEWER_H

#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/consolerows.h"
#include "patcher/patchertypes.h"

struct t_zovviewer {
    t_object ob;
    t_object *dv;                     /* the data view, owned */
    double rowheight;
    t_jrgba rowcolor1, rowcolor2, errorbackground, warningtext, bugtext, selection, posttext, postobject,
        hovered, errortext;
    std::vector<t_postrow *> *rows;   /* in posting order; owned */
    /* Guards rows and each row's object against an object freed on another thread; with the
       rows per posting object, so a freed object that has none costs no walk. */
    std::mutex *rowslock;
    std::unordered_map<t_object *, long> *objects;
    t_postrow *hover;                 /* the row whose name is under the mouse, or null */
    const char *showonlyerrors;       /* the console's flag */
    t_object *dropreceiver;           /* the object that takes drops on the list */
    long hoverredraws;                /* cells redrawn for hover changes */
};

namespace zov::app {

/* The colours of one row: background, text and name. */
struct RowColours {
    t_jrgba background, text, name;
};

void zovviewer_initclass();
/* A viewer with its data view in the console font; flag is the console's show-only-errors. */
t_zovviewer *zovviewer_new(const char *showonlyerrors, t_object *dropreceiver);
RowColours zovviewer_getrowcolor(t_zovviewer *x, const t_postrow *row, bool odd, bool selected);
/* Takes rows the drain made (the console's row output). */
void zovviewer_takerows(t_zovviewer *x, t_postrow **rows, long count);
/* Rebuilds the view from the row list: with show-only-errors, posts are left out. */
void zovviewer_rebuild(t_zovviewer *x);
/* Empties the row list and the view, freeing every row. */
void zovviewer_clearall(t_zovviewer *x);
/* A row's posting object while it exists, else null. */
t_object *zovviewer_rowobject(t_zovviewer *x, const t_postrow *row);
/* Rows of a freed object forget it; any thread. */
void zovviewer_objectgone(t_zovviewer *x, t_object *object);
/* Hover tracking of the message column: x between 2 and the row's name width. */
void zovviewer_trackmouse(t_zovviewer *x, t_postrow *row, long mousex);
/* The console font applied to the data view, the row height 1.5 line heights. */
void zovviewer_applyfont(t_zovviewer *x, t_symbol *name, double size);
/* Bounded text of a cell: cut at a UTF-8 boundary to size - 1 bytes; the row keeps its own. */
void copyCellText(const char *text, char *buffer, long size);

} // namespace zov::app

#endif
