/* Rescaling 32-bit pixel buffers with a separable filter: rows into an intermediate buffer of
   floats, then columns into the destination. The buffers belong to the caller; a filter is a
   function of the distance in source pixels, zero beyond its support. */
#ifndef ZOV_BITWRAP_H
#define ZOV_BITWRAP_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A pixel buffer the caller owns; the field order is shared with loadable code. */
typedef struct _bitwrap {
    unsigned char *data;  /* first byte of the top row */
    int32_t width;        /* pixels per row */
    int32_t height;       /* rows */
    int32_t rowstride;    /* bytes from one row to the next */
    int32_t channels;     /* bytes per pixel: 4 */
    int32_t bitsperchannel;
    int32_t flags;        /* 0 */
    void *reserved;       /* 0 */
} t_bitwrap;

typedef double (*t_bitwrap_filter)(double t);

/* 0 after filling the whole destination; -1 for buffers that are not both 4 channels of the
   same depth, null data, sides below 1, rows shorter than their width, a null filter, or a
   filter that cannot be served. The support matters only for a filter not built in. */
long bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support);

/* The built-in filters' support and table; for another filter the caller's support stays and
   *table is a new table the caller frees with sysmem_freeptr. -1 when none can be made. */
long bitwrap_filter_support(t_bitwrap_filter filter, double *support, double **table);
t_bitwrap_filter bitwrap_filter_default(void *a, void *b);

double bitwrap_filter_filter(double t);
double bitwrap_box_filter(double t);
double bitwrap_triangle_filter(double t);
double bitwrap_bell_filter(double t);
double bitwrap_bspline_filter(double t);
double bitwrap_mitchell_filter(double t);
double bitwrap_lanczos3_filter(double t);

/* Refuses always (old offscreen worlds do not exist here): -1 and an internal-error line. */
long bitwrap_wrap_gworld(void *a, void *b, void *c, void *d, void *e, void *f);

/* The built-in filters' tables, 16,384 samples a unit from 0 to the support inclusive. */
void bitwrap_init(void);
void bitwrap_quit(void);
/* trunc(16,384 x support) + 1 entries of the filter from 0 to the support; from sysmem_newptr;
   null when it cannot be allocated. */
double *bitwrap_kernelgen(t_bitwrap_filter filter, double support);

#ifdef __cplusplus
}
#endif

#endif
