/* A small A* search over an unbounded grid of cells, four- or eight-way, whose step cost and
   distance estimate the owner of a search may supply ("movementcost", "heuristiccost"). Cords
   route themselves with it around the boxes of their patcher. */
#ifndef ZOV_ASTAR_H
#define ZOV_ASTAR_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _astarnode {
    t_object ob;
    struct _astarnode *parent;
    t_atom_long direction; /* 0 ... 7, of the step that reached the node */
    t_atom_long x;
    t_atom_long y;
    t_atom_long f; /* g + h */
    t_atom_long g; /* cost so far */
    t_atom_long h; /* estimate to the goal */
} t_astarnode;

typedef struct _astar {
    t_object ob;
    t_object *owner;    /* asked for "movementcost" and "heuristiccost" when it has them */
    void *openlist;     /* the search's own structures: nodes waiting, by total cost */
    void *opentable;    /* open nodes by cell */
    void *closedtable;  /* expanded nodes by cell */
    t_atom_long startx;
    t_atom_long starty;
    t_atom_long goalx;
    t_atom_long goaly;
    t_atom_long fourway; /* non-zero: the four axis directions only */
    t_atom_long timelimit; /* milliseconds */
} t_astar;

/* Owner methods: (owner, search, from node, x, y, direction) and (owner, search, x, y). */
typedef t_atom_long (*t_astar_movementcostfn)(t_object *owner, t_astar *search, t_astarnode *from, t_atom_long x,
                                              t_atom_long y, t_atom_long direction);
typedef t_atom_long (*t_astar_heuristiccostfn)(t_object *owner, t_astar *search, t_atom_long x, t_atom_long y);

t_astar *astar_new(t_object *owner, t_atom_long timelimit);
/* 0 when the goal was reached; -1 when the open cells ran out or the time limit passed. */
t_atom_long astar_process(t_astar *x, t_atom_long startx, t_atom_long starty, t_atom_long goalx, t_atom_long goaly);
/* The cells from start to goal of the last search that reached it: count pairs (x, y) in a new
   array the caller frees with sysmem_freeptr; count 0 and no array otherwise. */
void astar_getpath(t_astar *x, t_atom_long *count, t_atom_long **cells);
void astar_free(t_astar *x);
/* The defaults: 14 per diagonal step, 10 per axis step; 10 per cell of Manhattan distance. */
t_atom_long astar_movementcost(t_astar *x, t_astarnode *from, t_atom_long cx, t_atom_long cy, t_atom_long direction);
t_atom_long astar_heuristiccost(t_astar *x, t_atom_long cx, t_atom_long cy);

#ifdef __cplusplus
}
#endif

#endif
