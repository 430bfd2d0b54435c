/* The call shapes are produced by templates, one function per supported mix: the platform's
   calling convention puts pointer-sized integers and doubles in separate register files, so
   the callee only sees its parameters where it expects them when the call is made through a
   function type of the same shape. A shape is named by the number of arguments and a mask
   whose bit i says that argument i is a float. */
#include "kernel/methodcall.h"

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "kernel/console.h"

namespace {

using zov::methodcall::detail::maxIntegerArgs; /* only integer arguments: 1 to 8 */
using zov::methodcall::detail::maxMixedArgs;   /* any argument a float: 1 to 4 */
using zov::methodcall::detail::mixesPerLength;
using Shim = zov::methodcall::Shape;
using Shapes = std::array<Shim, (maxIntegerArgs + 1) * mixesPerLength>;

template <unsigned Mask, std::size_t I>
using ArgType = std::conditional_t<((Mask >> I) & 1u) != 0, double, t_atom_long>;

template <unsigned Mask, std::size_t I>
ArgType<Mask, I> argValue(const t_atom *argv)
{
    if constexpr (((Mask >> I) & 1u) != 0)
        return argv[I].a_w.w_float;
    else
        return argv[I].a_w.w_long;
}

template <typename Fn>
Fn shaped(method f)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(f));
}

template <unsigned Mask, std::size_t... I>
void *callWithObject(method f, void *x, const t_atom *argv, std::index_sequence<I...>)
{
    using Fn = void *(*)(void *, ArgType<Mask, I>...);
    return shaped<Fn>(f)(x, argValue<Mask, I>(argv)...);
}

template <unsigned Mask, std::size_t... I>
void *callWithoutObject(method f, void *, const t_atom *argv, std::index_sequence<I...>)
{
    using Fn = void *(*)(ArgType<Mask, I>...);
    return shaped<Fn>(f)(argValue<Mask, I>(argv)...);
}

template <std::size_t N, unsigned Mask, bool WithObject>
void *shim(method f, void *x, const t_atom *argv)
{
    if constexpr (WithObject)
        return callWithObject<Mask>(f, x, argv, std::make_index_sequence<N>{});
    else
        return callWithoutObject<Mask>(f, x, argv, std::make_index_sequence<N>{});
}

/* Every mask of N arguments, in mask order. */
template <std::size_t N, bool WithObject, unsigned... Masks>
constexpr std::array<Shim, sizeof...(Masks)> shapesOf(std::integer_sequence<unsigned, Masks...>)
{
    return {&shim<N, Masks, WithObject>...};
}

/* The shapes of n arguments, at [n * mixesPerLength + mask]. */
template <std::size_t N, bool WithObject, unsigned... Masks>
constexpr void placeShapes(Shapes &table, std::integer_sequence<unsigned, Masks...> masks)
{
    std::size_t mask = 0;
    for (Shim s : shapesOf<N, WithObject>(masks))
        table[N * mixesPerLength + mask++] = s;
}

/* Lengths 1 to 4 with every mix, then lengths 5 to 8 with integers only: 34 shapes, the rest
   of the table null. */
template <bool WithObject>
constexpr Shapes makeShapes()
{
    Shapes table{};
    placeShapes<1, WithObject>(table, std::make_integer_sequence<unsigned, 2>{});
    placeShapes<2, WithObject>(table, std::make_integer_sequence<unsigned, 4>{});
    placeShapes<3, WithObject>(table, std::make_integer_sequence<unsigned, 8>{});
    placeShapes<4, WithObject>(table, std::make_integer_sequence<unsigned, 16>{});
    placeShapes<5, WithObject>(table, std::make_integer_sequence<unsigned, 1>{});
    placeShapes<6, WithObject>(table, std::make_integer_sequence<unsigned, 1>{});
    placeShapes<7, WithObject>(table, std::make_integer_sequence<unsigned, 1>{});
    placeShapes<8, WithObject>(table, std::make_integer_sequence<unsigned, 1>{});
    return table;
}

constexpr Shapes plainShapes = makeShapes<false>();

/* The signature key: one hexadecimal digit per argument, first argument lowest; 2 for a
   float, 1 for anything else. Only the report of an unsupported mix shows it. */
long signatureKey(long argc, const t_atom *argv)
{
    long key = 0;
    for (long i = 0; i < argc && i < 16; ++i)
        key |= static_cast<long>(argv[i].a_type == ATOM_FLOAT ? 2 : 1) << (4 * i);
    return key;
}

/* Bit i set when argument i is a float; arguments past the longest supported call are not
   read (such a call is refused by its length). */
unsigned floatMask(long argc, const t_atom *argv)
{
    unsigned mask = 0;
    for (long i = 0; i < argc && i < maxIntegerArgs; ++i)
        mask |= static_cast<unsigned>(argv[i].a_type == ATOM_FLOAT) << i;
    return mask;
}

Shim shapeFor(const Shapes &shapes, long argc, const t_atom *argv, t_symbol *s)
{
    const unsigned mask = argc <= maxIntegerArgs ? floatMask(argc, argv) : 0;
    const bool supported = argc <= maxIntegerArgs && (mask == 0 || argc <= maxMixedArgs);
    if (!supported) {
        error("%s: %ld: unknown argument combination", s ? s->s_name : "", signatureKey(argc, argv));
        return nullptr;
    }
    return shapes[argc * mixesPerLength + mask];
}

} // namespace

constinit const std::array<Shim, (maxIntegerArgs + 1) * mixesPerLength> zov::methodcall::detail::objectShapes =
    makeShapes<true>();

extern "C" {

void *ob_funcall(method f, void *x, t_symbol *s, long argc, t_atom *argv)
{
    if (argc <= 0)
        return shaped<void *(*)(void *)>(f)(x);
    Shim call = shapeFor(zov::methodcall::detail::objectShapes, argc, argv, s);
    return call ? call(f, x, argv) : nullptr;
}

void *funcall(method f, t_symbol *s, long argc, t_atom *argv)
{
    if (argc <= 0)
        return shaped<void *(*)(void *)>(f)(nullptr);
    Shim call = shapeFor(plainShapes, argc, argv, s);
    return call ? call(f, nullptr, argv) : nullptr;
}

} // extern "C"
