/* Spline curves and their evaluation. An open curve of n points and degree k repeats its last
   value k - 1 times and takes k zero knots, then 1 ... n - 1, then n - 1 again, so it starts at
   the first point and ends at the last with (n - 1) x (segments + 1) samples. A closed curve
   is the periodic B-spline: coefficients wrap around the points and the knots are uniform, so
   its n intervals meet again at the start without a zero knot span. Sample counts beyond 2^24
   a dimension evaluate to nothing. */

#include "zov/sketch.h"

#include <algorithm>
#include <vector>

#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/types.h"

namespace {

// Limit on the samples of one dimension, 16777216; spline_curve_evaluate keeps the segment count
// below it too.
constexpr t_atom_long kMaxSamples = t_atom_long(1) << 24;

double *newDoubles(t_atom_long n)
{
    return reinterpret_cast<double *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n) * sizeof(double)));
}

void freePoint(t_spline_curve_point *p, void *) { spline_curve_point_free(p); }

/* The samples of one interpolated dimension, or false when they cannot be had. */
bool evaluateDimension(t_spline_curve *x, t_atom_long dimension, t_atom_long k, t_atom_long n, t_atom_long s,
                       t_spline_curve_eval_dim &out)
{
    const bool closed = x->flags & SPLINE_CURVE_CLOSED;
    const t_atom_long intervals = closed ? n : n - 1;
    if (intervals * (s + 1) > kMaxSamples)
        return false;
    // For four points of degree 3 an open curve has 3 intervals, 6 coefficients and 8 knots; a
    // closed one has 4, 7 and 9. bspl_to_points reads up to the last of each, so these sizes and
    // its index ranges must change together.
    const t_atom_long coefficients = closed ? n + k : n + k - 1;
    const t_atom_long knots = closed ? n + 2 * k - 1 : n + 2 * k - 2;
    std::vector<double> c(static_cast<size_t>(coefficients)), t(static_cast<size_t>(knots));
    std::vector<double> values(static_cast<size_t>(n));
    t_spline_curve_gather gather{dimension, n, 0, values.data()};
    linklist_funall(x->points, zov::asMethod(&spline_curve_point_iter), &gather);
    // The modulo also serves a degree above the point count: two closed points of degree 3 give p0
    // p1 p0 p1 p0.
    for (t_atom_long i = 0; i < coefficients; ++i)
        c[i] = closed ? values[i % n] : values[std::min(i, n - 1)];
    double v = 0;
    // Four points of degree 3 give 0 0 0 1 2 3 3 3 when open and 0 to 8 when closed. The test on v
    // stops the climb at n - 1, which makes the repeated end knots.
    for (t_atom_long i = 0; i < knots; ++i) {
        if (closed)
            v = static_cast<double>(i);
        else if (i >= k && v < n - 1)
            v += 1;
        t[i] = v;
    }
    // Exactly the samples the intervals give: room for more would reach gigabytes near the limit.
    const t_atom_long capacity = std::max<t_atom_long>(1, intervals * (s + 1));
    out.samples = newDoubles(capacity);
    if (!out.samples)
        return false;
    out.capacity = capacity;
    // A single open point has no interval: the call returns at once with a count of 0, which the
    // strokes take as nothing to draw.
    bspl_to_points(k, intervals, c.data(), t.data(), s, out.samples, &out.count);
    return true;
}

} // namespace

extern "C" {

t_spline_curve *spline_curve_new(t_atom_long dimcount, t_atom_long degree)
{
    dimcount = std::max<t_atom_long>(1, dimcount);
    if (dimcount > 4096)
        return nullptr;
    auto *x = reinterpret_cast<t_spline_curve *>(sysmem_newptrclear(sizeof(t_spline_curve)));
    if (!x)
        return nullptr;
    x->dimcount = dimcount;
    x->orders = reinterpret_cast<t_atom_long *>(sysmem_newptrclear(static_cast<t_ptr_uint>(dimcount) * sizeof(t_atom_long)));
    x->points = linklist_new();
    if (!x->orders || !x->points) {
        spline_curve_free(x);
        return nullptr;
    }
    // Degrees below 1 become 3 here, so a constant dimension cannot be asked for at creation: the
    // caller writes a degree of 0 or less into orders afterwards.
    std::fill(x->orders, x->orders + dimcount, degree < 1 ? 3 : degree);
    return x;
}

void spline_curve_free(t_spline_curve *x)
{
    if (!x)
        return;
    if (x->points) {
        // linklist_chuck frees the list but not its items, so the points go first.
        linklist_funall(x->points, zov::asMethod(&freePoint), nullptr);
        linklist_chuck(x->points);
    }
    sysmem_freeptr(x->orders);
    sysmem_freeptr(x);
}

t_spline_curve_point *spline_curve_point_new(t_atom_long dimcount, t_spline_curve_point *tmpl)
{
    dimcount = std::max<t_atom_long>(1, dimcount);
    auto *p = reinterpret_cast<t_spline_curve_point *>(sysmem_newptrclear(sizeof(t_spline_curve_point)));
    if (!p)
        return nullptr;
    p->values = newDoubles(dimcount);
    if (!p->values) {
        sysmem_freeptr(p);
        return nullptr;
    }
    p->count = dimcount;
    // A template with fewer values than dimcount is ignored whole: the point then keeps its zeros
    // and takes no flags.
    if (tmpl && tmpl->values && tmpl->count >= dimcount) {
        std::copy(tmpl->values, tmpl->values + dimcount, p->values);
        p->flags = tmpl->flags;
    }
    return p;
}

void spline_curve_point_free(t_spline_curve_point *x)
{
    if (!x)
        return;
    sysmem_freeptr(x->values);
    sysmem_freeptr(x);
}

// Called for each point of the list in turn. next advances even when the buffer is full, so it
// counts the points seen while writes stop at capacity; a point too short for the dimension gives
// 0.
void spline_curve_point_iter(t_spline_curve_point *point, t_spline_curve_gather *gather)
{
    if (gather->next < gather->capacity)
        gather->values[gather->next] =
            point && point->values && gather->dimension < point->count ? point->values[gather->dimension] : 0.0;
    ++gather->next;
}

// Also takes a half-built evaluation: dims is cleared at allocation, so dimensions not reached
// hold null samples.
void spline_curve_eval_free(t_spline_curve_eval *x)
{
    if (!x)
        return;
    if (x->dims)
        for (t_atom_long d = 0; d < x->dimcount; ++d)
            sysmem_freeptr(x->dims[d].samples);
    sysmem_freeptr(x->dims);
    sysmem_freeptr(x);
}

// All or nothing: *result is set only after every dimension succeeded and stays null on failure.
// The caller frees it with spline_curve_eval_free.
void spline_curve_evaluate(t_spline_curve *x, t_atom_long segments, t_spline_curve_eval **result)
{
    *result = nullptr;
    if (!x || !x->points)
        return;
    const t_atom_long s = segments < 1 ? 1 : segments;
    if (s >= kMaxSamples)
        return;
    const t_atom_long n = linklist_getsize(x->points);
    if (n < 1)
        return;
    auto *e = reinterpret_cast<t_spline_curve_eval *>(sysmem_newptrclear(sizeof(t_spline_curve_eval)));
    if (!e)
        return;
    e->dimcount = x->dimcount;
    e->dims = reinterpret_cast<t_spline_curve_eval_dim *>(
        sysmem_newptrclear(static_cast<t_ptr_uint>(x->dimcount) * sizeof(t_spline_curve_eval_dim)));
    if (!e->dims) {
        spline_curve_eval_free(e);
        return;
    }
    const auto *first = static_cast<const t_spline_curve_point *>(linklist_getindex(x->points, 0));
    for (t_atom_long d = 0; d < x->dimcount; ++d) {
        t_spline_curve_eval_dim &dim = e->dims[d];
        const t_atom_long k = std::min<t_atom_long>(x->orders[d], 64);
        // A degree of 0 or less marks a constant dimension: one sample, taken from the first
        // point, whatever later points hold.
        if (k <= 0) {
            dim.samples = newDoubles(1);
            if (!dim.samples) {
                spline_curve_eval_free(e);
                return;
            }
            dim.capacity = dim.count = 1;
            dim.samples[0] = first && first->values && d < first->count ? first->values[d] : 0.0;
        } else if (!evaluateDimension(x, d, k, n, s, dim)) {
            spline_curve_eval_free(e);
            return;
        }
    }
    *result = e;
}

// Evaluates l knot spans by de Boor's algorithm, dense + 1 samples a span with both ends included,
// so neighbouring spans both give their joint. Degree 1, coefficients 10 and 20, knots 0 and 1 and
// dense 2 give 10, 15, 20. out must have room for l x (dense + 1) values.
void bspl_to_points(t_atom_long k, t_atom_long l, const double *coefficients, const double *knots, t_atom_long dense,
                    double *out, t_atom_long *outcount)
{
    *outcount = 0;
    if (l + k - 1 < k || dense < 0 || k < 1)
        return;
    std::vector<double> a(static_cast<size_t>(l + k + 1));
    for (t_atom_long i = k - 1; i <= l + k - 2; ++i) {
        // An empty span has no samples and would divide by zero below.
        if (!(knots[i + 1] > knots[i]))
            continue;
        const double step = (knots[i + 1] - knots[i]) * (dense > 0 ? 1.0 / static_cast<double>(dense) : 0.0);
        for (t_atom_long m = 0; m <= dense; ++m) {
            const double u = static_cast<double>(m) * step + knots[i];
            // The blending overwrites a, so every sample starts again from the k + 1 coefficients
            // that act on this span.
            std::copy(coefficients + (i - k + 1), coefficients + (i + 2), a.begin() + (i - k + 1));
            // j runs downwards because a[j] needs a[j - 1] as the previous round left it.
            for (t_atom_long r = 1; r <= k; ++r)
                for (t_atom_long j = i + 1; j >= i - k + r + 1; --j) {
                    // j + k - r is at least i + 1 and j - 1 at most i, so with knots that never
                    // decrease the divisor is no smaller than the span's own positive length.
                    const double alpha = (knots[j + k - r] - u) / (knots[j + k - r] - knots[j - 1]);
                    a[j] = alpha * a[j - 1] + (1 - alpha) * a[j];
                }
            out[(*outcount)++] = a[i + 1];
        }
    }
}

} // extern "C"
