/* The separable resampler. Each destination column (then row) gets a list of source indices
   and weights computed once; rows are filtered into an intermediate buffer of floats, then
   columns into bytes. Weights are not normalised, so a filter's own gain shows (the Mitchell
   filter's 8/9 at 0), and a result is rounded by adding 0.5 and truncating within 0..255.

   A side of one pixel would make a scale of 0 or infinity: such a side uses scale 1 about index
   0. Indices beyond an edge reflect (-j below 0, 2n - j - 1 at or past n) as often as needed;
   the two mirrors together repeat every 2n - 1 indices, which is how the fold is computed. */

#include "zov/bitwrap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"

namespace {

constexpr double kSamplesPerUnit = 16384.0;
constexpr long long kIntermediateLimit = 1LL << 31;

struct BuiltIn {
    t_bitwrap_filter filter;
    double support;
};

const std::array<BuiltIn, 7> &builtIns()
{
    static const std::array<BuiltIn, 7> filters{{{&bitwrap_filter_filter, 1.0},
                                                 {&bitwrap_box_filter, 0.5},
                                                 {&bitwrap_triangle_filter, 1.0},
                                                 {&bitwrap_bell_filter, 1.5},
                                                 {&bitwrap_bspline_filter, 2.0},
                                                 {&bitwrap_mitchell_filter, 2.0},
                                                 {&bitwrap_lanczos3_filter, 3.0}}};
    return filters;
}

/* The start-up tables, by the index of builtIns(); made and released on the main thread. */
std::array<double *, 7> g_tables{};

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

long reflected(long j, long n)
{
    const long period = 2 * n - 1;
    long m = j % period;
    if (m < 0)
        m += period;
    return m < n ? m : period - m;
}

/* Source indices and weights of every destination index along one direction. */
struct Contributions {
    std::vector<int> first, count, index;
    std::vector<double> weight;
};

bool contributions(long sourceSize, long destSize, t_bitwrap_filter filter, double support, Contributions &out)
{
    const double scale =
        sourceSize > 1 && destSize > 1 ? static_cast<double>(destSize - 1) / static_cast<double>(sourceSize - 1) : 1.0;
    const bool minifying = scale < 1.0;
    const double width = minifying ? support / scale : support;
    const long capacity = static_cast<long>(2.0 * width + 1.0);
    if (capacity < 0 || static_cast<double>(capacity) * destSize > 1e9)
        return false;
    out.first.resize(destSize);
    out.count.resize(destSize);
    out.index.reserve(static_cast<size_t>(capacity) * destSize);
    out.weight.reserve(static_cast<size_t>(capacity) * destSize);
    for (long i = 0; i < destSize; ++i) {
        const double centre = static_cast<double>(i) / scale;
        const long left = static_cast<long>(std::ceil(centre - width));
        const long right = static_cast<long>(std::floor(centre + width));
        out.first[i] = static_cast<int>(out.index.size());
        for (long j = left; j <= right && j - left < capacity; ++j) {
            const double w = minifying ? filter((centre - j) * scale) * scale : filter(centre - j);
            out.index.push_back(static_cast<int>(reflected(j, sourceSize)));
            out.weight.push_back(w);
        }
        out.count[i] = static_cast<int>(out.index.size()) - out.first[i];
    }
    return true;
}

bool acceptable(const t_bitwrap *b)
{
    return b && b->data && b->width >= 1 && b->height >= 1 && b->channels == 4 &&
           static_cast<long long>(b->rowstride) >= 4LL * b->width;
}

unsigned char rounded(double v)
{
    v += 0.5;
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(v);
}

} // namespace

extern "C" {

double bitwrap_filter_filter(double t)
{
    t = std::fabs(t);
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

double bitwrap_box_filter(double t) { return t > -0.5 && t <= 0.5 ? 1.0 : 0.0; }

double bitwrap_triangle_filter(double t)
{
    t = std::fabs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

double bitwrap_bell_filter(double t)
{
    t = std::fabs(t);
    if (t < 0.5)
        return 0.75 - t * t;
    if (t < 1.5) {
        t -= 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

double bitwrap_bspline_filter(double t)
{
    t = std::fabs(t);
    if (t < 1.0)
        return 0.5 * t * t * t - t * t + 2.0 / 3.0;
    if (t < 2.0) {
        t = 2.0 - t;
        return t * t * t / 6.0;
    }
    return 0.0;
}

double bitwrap_mitchell_filter(double t)
{
    t = std::fabs(t);
    const double tt = t * t;
    if (t < 1.0)
        return (7.0 * t * tt - 12.0 * tt + 16.0 / 3.0) / 6.0;
    if (t < 2.0)
        return (-(7.0 / 3.0) * t * tt + 12.0 * tt - 20.0 * t + 32.0 / 3.0) / 6.0;
    return 0.0;
}

double bitwrap_lanczos3_filter(double t)
{
    return std::fabs(t) < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
}

t_bitwrap_filter bitwrap_filter_default(void *, void *) { return &bitwrap_mitchell_filter; }

double *bitwrap_kernelgen(t_bitwrap_filter filter, double support)
{
    if (!filter || !(support >= 0.0) || support > 1024.0)
        return nullptr;
    const long n = static_cast<long>(kSamplesPerUnit * support);
    auto *table = reinterpret_cast<double *>(sysmem_newptr(static_cast<t_ptr_uint>(n + 1) * sizeof(double)));
    if (!table)
        return nullptr;
    for (long i = 0; i <= n; ++i)
        table[i] = filter(n == 0 ? 0.0 : static_cast<double>(i) * support / static_cast<double>(n));
    return table;
}

void bitwrap_init(void)
{
    for (size_t i = 0; i < g_tables.size(); ++i)
        if (!g_tables[i])
            g_tables[i] = bitwrap_kernelgen(builtIns()[i].filter, builtIns()[i].support);
}

void bitwrap_quit(void)
{
    for (double *&table : g_tables) {
        sysmem_freeptr(table);
        table = nullptr;
    }
}

/* 0: *table is a start-up table; 1: *table is new and the caller's to free; -1: none. */
long bitwrap_filter_support(t_bitwrap_filter filter, double *support, double **table)
{
    *table = nullptr;
    if (!filter)
        return -1;
    for (size_t i = 0; i < builtIns().size(); ++i)
        if (builtIns()[i].filter == filter) {
            *support = builtIns()[i].support;
            if (g_tables[i]) {
                *table = g_tables[i];
                return 0;
            }
            break; // before start-up: a table of its own for this call
        }
    *table = bitwrap_kernelgen(filter, *support);
    return *table ? 1 : -1;
}

long bitwrap_wrap_gworld(void *, void *, void *, void *, void *, void *)
{
    object_bug(nullptr, "bitwrap_wrap_gworld: not yet supported on x64");
    return -1;
}

long bitwrap_interp(t_bitwrap *src, t_bitwrap *dst, t_bitwrap_filter filter, double support)
{
    if (!acceptable(src) || !acceptable(dst) || src->bitsperchannel != dst->bitsperchannel || !filter)
        return -1;
    const long sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    if (static_cast<long long>(sh) * dw * 16 > kIntermediateLimit)
        return -1;
    double *table = nullptr;
    const long owned = bitwrap_filter_support(filter, &support, &table);
    if (owned < 0)
        return -1;
    if (owned == 1)
        sysmem_freeptr(table); // the table only proves the filter can be served
    Contributions columns, rows;
    if (!contributions(sw, dw, filter, support, columns) || !contributions(sh, dh, filter, support, rows))
        return -1;

    std::vector<float> between(static_cast<size_t>(sh) * dw * 4);
    for (long y = 0; y < sh; ++y) {
        const unsigned char *in = src->data + static_cast<size_t>(y) * src->rowstride;
        float *out = between.data() + static_cast<size_t>(y) * dw * 4;
        for (long x = 0; x < dw; ++x, out += 4) {
            double sum[4] = {0, 0, 0, 0};
            const int *index = columns.index.data() + columns.first[x];
            const double *weight = columns.weight.data() + columns.first[x];
            for (int k = 0; k < columns.count[x]; ++k) {
                const unsigned char *p = in + static_cast<size_t>(index[k]) * 4;
                for (int c = 0; c < 4; ++c)
                    sum[c] += weight[k] * p[c];
            }
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<float>(sum[c]);
        }
    }

    std::vector<double> sums(static_cast<size_t>(dw) * 4);
    for (long y = 0; y < dh; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int k = 0; k < rows.count[y]; ++k) {
            const double w = rows.weight[rows.first[y] + k];
            const float *in = between.data() + static_cast<size_t>(rows.index[rows.first[y] + k]) * dw * 4;
            for (long i = 0; i < dw * 4; ++i)
                sums[i] += w * in[i];
        }
        unsigned char *out = dst->data + static_cast<size_t>(y) * dst->rowstride;
        for (long i = 0; i < dw * 4; ++i)
            out[i] = rounded(sums[i]);
    }
    return 0;
}

} // extern "C"
