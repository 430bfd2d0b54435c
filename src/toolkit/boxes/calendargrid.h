/* "calendargrid": one month as seven columns by seven rows (a title row with arrows to the
   months before and after, then 42 day cells), between January 2009 and the month the box was
   made in. A model object (attribute "model") says which days are marked and hands out a menu
   for a marked day. */
#ifndef ZOV_TOOLKIT_BOXES_CALENDARGRID_H
#define ZOV_TOOLKIT_BOXES_CALENDARGRID_H

#include <memory>

#include "box/jbox.h"
#include "graphics/jgraphics.h"

/* What the grid hands its model with "calendarmenu". */
typedef struct _calendardate {
    int32_t year;
    int32_t month; /* 1 to 12 */
    int32_t day;   /* 1 to 31 */
} t_calendardate;

typedef struct _calendargrid {
    t_jbox c_box;
    t_jrgba c_bgcolor;
    t_jrgba c_color;
    t_jrgba c_elementcolor;
    t_atom_long c_year;
    t_atom_long c_month;
    t_atom_long c_limityear;
    t_atom_long c_limitmonth;
    t_atom_long c_pressed; /* the cell whose menu is open, -1 when none */
    t_rect c_prevbutton;   /* the arrows of the last paint */
    t_rect c_nextbutton;
    t_object *c_model;
    char c_firstweekday; /* 1 Sunday, 2 Monday, ... */
    char c_menushown;
    char c_prevenabled;
    char c_nextenabled;
    /* Expires when the box is freed: a model that frees the grid from one of its answers ends
       the click there. */
    std::shared_ptr<char> c_alive;
} t_calendargrid;

extern "C" {
void calendargrid_initclass(void);
/* The weekday of the month's first day (0 Sunday to 6 Saturday), the length of the month
   before and of the month, in the Gregorian calendar. */
void calendargrid_firstdayofmonth(t_atom_long year, t_atom_long month, t_atom_long *firstweekday,
                                  t_atom_long *previouslength, t_atom_long *length);
/* Cell 0 to 41 of the displayed month: its day, the model's state for it (0 outside the
   month), whether it is today and whether it lies in the month. */
void calendargrid_getstate(t_calendargrid *x, t_atom_long cell, t_atom_long *day, t_atom_long *state,
                           t_atom_long *istoday, t_atom_long *inmonth);
}

#endif
