/* The operator boxes: + - * / % > >= < <= == != && & || | >> <<, each an integer class, the
   arithmetic and comparison ones also a float twin that a float first argument picks. Both
   classes of an operator are named by its text and share one creation routine; "box" keeps
   the integer class, so creation by name always runs that routine, which chooses the class. */
#ifndef ZOV_OBJECTS_OPERATORS_H
#define ZOV_OBJECTS_OPERATORS_H

#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the seventeen integer classes, then the eleven float twins. Start-up calls it before
   the file kinds; a second call does nothing. */
void obj2_init(void);

/* One integer class: the class record kept through c, registered in "box" under name, with
   longname as its file name, and the messages "int", "float", "bang", "set", "in1", "assist",
   "inletinfo" and "opname". */
void mkfix(t_class **c, const char *name, const char *longname, method newfn, method intfn, method bangfn,
           method floatfn);
/* One float twin: as mkfix with "ft1" in place of "in1", set by rightfn (null: the plain
   right-operand setter). Its registration in "box" is refused: the integer class has the name. */
void mkflt(t_class **c, const char *name, const char *longname, method newfn, method intfn, method bangfn,
           method floatfn, method rightfn);

/* The shared creation: the first argument (0 when there is none) picks the class. A float
   picks floatclass, or posts "int only" and answers null when the operator has none.
   floatoutlet: the float twin's outlet is typed "float" (else "int", for comparisons). */
void *binop_new(t_symbol *s, long argc, t_atom *argv, t_class *intclass, t_class *floatclass, long floatoutlet);

/* The first word of the object's box text into text (at most ASSIST_STRING_MAX bytes with its
   NUL); 0, or -1 when the object has no box or the box no text. */
long binop_opname(t_object *x, char *text);
/* Inlet and outlet descriptions: m 1 inlet, 2 outlet; a the port. */
void binop_assist(t_object *x, void *b, long m, long a, char *s);

/* The creation routines, one per operator ("thymes" is "*"). */
void *plus_new(t_symbol *s, long argc, t_atom *argv);
void *minus_new(t_symbol *s, long argc, t_atom *argv);
void *thymes_new(t_symbol *s, long argc, t_atom *argv);
void *div_new(t_symbol *s, long argc, t_atom *argv);
void *gt_new(t_symbol *s, long argc, t_atom *argv);
void *ge_new(t_symbol *s, long argc, t_atom *argv);
void *lt_new(t_symbol *s, long argc, t_atom *argv);
void *le_new(t_symbol *s, long argc, t_atom *argv);
void *ee_new(t_symbol *s, long argc, t_atom *argv);
void *ne_new(t_symbol *s, long argc, t_atom *argv);
void *la_new(t_symbol *s, long argc, t_atom *argv);
void *ba_new(t_symbol *s, long argc, t_atom *argv);
void *lo_new(t_symbol *s, long argc, t_atom *argv);
void *bo_new(t_symbol *s, long argc, t_atom *argv);
void *pc_new(t_symbol *s, long argc, t_atom *argv);
void *rs_new(t_symbol *s, long argc, t_atom *argv);
void *ls_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
