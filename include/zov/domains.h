/* Patcher domains: loadable code's own graphs beside a patcher's cords. */
#ifndef ZOV_DOMAINS_H
#define ZOV_DOMAINS_H

#include "zov/classes.h"
#include "zov/filewatching.h"
#include "zov/multigraph.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ties an object to a node in the graph of a named domain, with the graph handed back through the
   last argument. Freeing takes the object, domain and node again, so the caller keeps all three.
   The inlet and outlet helpers work on arrays that the caller holds. */
t_multinode *patcherdomain_node_new(t_object *x, t_symbol *domain, long inlets, long outlets, t_multigraph **graph);
long patcherdomain_node_free(t_object *x, t_symbol *domain, t_multinode *node);
t_multigraph *patcherdomain_graph(t_object *x, t_symbol *domain);
long patcherdomain_patchline_cmpfn(t_multiedge *a, t_multiedge *b);
long patcherdomain_simple_connectionaccept(t_object *src, t_object *dst, long outlet, long inlet);
/* Here each object is followed by its own port (src, outlet, dst, inlet), while
   patcherdomain_simple_connectionaccept takes both objects first and then both ports. */
long patcherdomain_simple_patchlineupdate(t_object *x, t_object *line, long kind, t_object *src, long outlet,
                                          t_object *dst, long inlet);
long patcherdomain_makeinlets(t_object *x, long count, void ***array, long *inletslot);
long patcherdomain_makeoutlets(t_object *x, long count, void ***array, const char *type);
/* The array carries no length, so the caller supplies oldcount; its address is passed so that the
   pointer itself can be replaced. */
long patcherdomain_inlets_resize(t_object *x, long count, void ***array, long oldcount);
long patcherdomain_outlets_resize(t_object *x, long count, void ***array, long oldcount, const char *type);
long patcherdomain_freeinlets(t_object *x, void **array);
long patcherdomain_freeoutlets(t_object *x, void **array);
t_class *patcherdomain_namespace_init(t_symbol *name_space, t_classfactory_creator creator);
long patcherdomain_class_register(t_symbol *name_space, t_class *c);

#ifdef __cplusplus
}
#endif

#endif
