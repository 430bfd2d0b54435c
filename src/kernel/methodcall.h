/* Calling a method with converted arguments in the declared order: integers, symbols and
   objects as pointer-sized integer arguments, floats as double arguments. Each supported mix
   of the two kinds is a fixed call shape, chosen by the signature key of the argument list. */
#ifndef ZOV_KERNEL_METHODCALL_H
#define ZOV_KERNEL_METHODCALL_H

#include "kernel/types.h"

#ifdef __cplusplus
#include <array>
#include <cstddef>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Calls f(x, value 1, ..., value argc); an unsupported mix posts
   "%s: %d: unknown argument combination" and answers 0 without calling. */
void *ob_funcall(method f, void *x, t_symbol *s, long argc, t_atom *argv);
/* The same without the object; with no arguments f gets one null argument. */
void *funcall(method f, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

namespace zov::methodcall {

/* A fixed call shape: f(x, values of argv in order), or f(values) for the shapes without the
   object. */
using Shape = void *(*)(method f, void *x, const t_atom *argv);

namespace detail {
/* Every shape with the object, at [argc * 16 + float places]; null where no shape takes the
   mix (more than four arguments with a float, or float places past argc). */
constexpr long maxIntegerArgs = 8;
constexpr long maxMixedArgs = 4;
constexpr std::size_t mixesPerLength = 16;
extern const std::array<Shape, (maxIntegerArgs + 1) * mixesPerLength> objectShapes;
} // namespace detail

/* The shape with the object of argc (1 to 8) arguments whose float places are the set bits of
   floats; null for a mix no shape takes. Reports nothing: for callers that know the types
   already match and fall back to ob_funcall otherwise. Inline: typed dispatch asks it on
   every message. */
inline Shape objectShape(long argc, unsigned floats)
{
    return argc >= 1 && argc <= detail::maxIntegerArgs && floats < detail::mixesPerLength
               ? detail::objectShapes[argc * detail::mixesPerLength + floats]
               : nullptr;
}

} // namespace zov::methodcall
#endif

#endif
