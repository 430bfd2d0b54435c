/* Two box classes that exercise the data view from a patcher: "jdatatest" (sections, every
   cell kind, a custom-painted column, a check-box column, per-cell colours) and "fcb" (a grid
   of numbers edited, selected cell by cell, grown and read out). Each owns one data view, is
   its client and shows it in every patcher view of its patcher. Main thread. */
#ifndef ZOV_TOOLKIT_BOXES_DATATEST_H
#define ZOV_TOOLKIT_BOXES_DATATEST_H

#include "box/jbox.h"
#include "kernel/types.h"

typedef struct _jdatatest {
    t_jbox d_box;
    void *d_outlet;
    t_object *d_dataview;
    long d_rowcounter;
} t_jdatatest;

typedef struct _fcb {
    t_jbox f_box;
    void *f_outlet;
    t_object *f_dataview;
    int32_t f_rows;
    int32_t f_columns;
    /* rows x columns, row-major */
    double *f_values;
    char *f_selected;
} t_fcb;

#ifdef __cplusplus
extern "C" {
#endif

/* Registers both classes ("fcb" through fcb_initclass). */
void jdatatest_initclass(void);
void fcb_initclass(void);
/* New arrays of the size: cells that existed keep value and selection, new ones are 0. A size
   below 1, above 2^24 cells or that cannot be allocated changes nothing. */
void fcb_reallocate(t_fcb *x, long rows, long columns);

#ifdef __cplusplus
}
#endif

#endif
