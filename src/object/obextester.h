/* The demonstration classes "obex_tester" and "obex_tester_subclass" ("nobox"): they exercise
   typed dispatch, attributes, sticky attribute-attributes and subclassing, and post what each
   of their messages receives. The program never makes them itself. */
#ifndef ZOV_OBJECT_OBEXTESTER_H
#define ZOV_OBJECT_OBEXTESTER_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { OBEX_TESTER_ARRAY_SIZE = 4 };

typedef struct obex_tester {
    t_object ob;
    void *obex;
    char attrchar;
    t_atom_long attrint;
    float attrfloat;
    t_symbol *attrsym;
    long attrintarraycount;
    t_atom_long attrintarray[OBEX_TESTER_ARRAY_SIZE];
    long attratomarraycount;
    t_atom attratomarray[OBEX_TESTER_ARRAY_SIZE];
} t_obex_tester;

typedef struct obex_tester_subclass {
    t_obex_tester base;
    t_atom_long own;            /* 93 once the constructor ran */
    t_atom_long anotherattrint;
} t_obex_tester_subclass;

/* Registers both classes; a registration step of the object system's start-up. */
void obex_tester_init(void);

/* Answers null unless the first atom holds a dictionary, whose attributes it then applies. */
void *obex_tester_new(t_symbol *s, long argc, t_atom *argv);
void *obex_tester_subclass_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
