/* One input put through the expression language every way code can reach it: as text
   compiled directly (no length limit), as atoms through expr_new and expr_eval, and as the
   text of an "if" box sent numbers, symbols and lists. The values fed in are the edge cases
   (INT64_MIN, -1, 0, NaN, infinities) chosen by a generator seeded from the input, so that a
   saved input replays. Shared by the seeded suite and the fuzz target; the expr and if classes
   must be registered. */
#ifndef ZOV_TESTS_OBJECTS_EXPREXERCISE_H
#define ZOV_TESTS_OBJECTS_EXPREXERCISE_H

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/exprlang.h"

namespace zovtest {

inline t_atom edgeAtom(std::mt19937 &rng)
{
    switch (rng() % 9) {
    case 0: return zov::longAtom(LLONG_MIN);
    case 1: return zov::longAtom(-1);
    case 2: return zov::longAtom(0);
    case 3: return zov::longAtom(static_cast<t_atom_long>(rng() % 100));
    case 4: return zov::floatAtom(std::nan(""));
    case 5: return zov::floatAtom(rng() % 2 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
    case 6: return zov::floatAtom(static_cast<double>(rng() % 1000) / 7.0 - 50.0);
    case 7: return zov::longAtom(LLONG_MAX);
    default: return zov::symbolAtom(gensym(rng() % 2 ? "" : "exprfuzz_none"));
    }
}

/* The input's words as atoms: integers, floats and symbols. */
inline std::vector<t_atom> wordsAsAtoms(const std::string &text)
{
    std::vector<t_atom> atoms;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(i, end - i);
        i = end;
        char *rest = nullptr;
        const long long n = std::strtoll(word.c_str(), &rest, 10);
        if (*rest == 0 && !word.empty() && word != "-") {
            atoms.push_back(zov::longAtom(n));
            continue;
        }
        const double f = std::strtod(word.c_str(), &rest);
        if (*rest == 0 && !word.empty())
            atoms.push_back(zov::floatAtom(f));
        else
            atoms.push_back(zov::symbolAtom(gensym(word.c_str())));
    }
    return atoms;
}

inline void exerciseExpression(const std::string &input)
{
    std::mt19937 rng(static_cast<std::mt19937::result_type>(std::hash<std::string_view>{}(input)));
    const std::string text = input.substr(0, input.find('\0'));

    auto *x = static_cast<t_expr *>(object_alloc(expr_getclass()));
    x->exp_outlet = nullptr;
    x->exp_stack = nullptr;
    for (exnode &slot : x->exp_var)
        slot = exnode{};
    x->exp_res = exnode{};
    if (ex_new(x, text.c_str()) == 0) {
        for (int round = 0; round < 4; ++round) {
            for (exnode &slot : x->exp_var) {
                const t_atom a = edgeAtom(rng);
                if (slot.ex_type == ET_FI)
                    slot.ex_cont.v_flt = atom_getfloat(&a);
                else if (slot.ex_type == ET_SI)
                    slot.ex_cont.v_sym = rng() % 3 ? gensym("exprfuzz_none") : nullptr;
                else
                    slot.ex_cont.v_int = atom_getlong(&a);
            }
            exnode r{};
            ex_eval(x, x->exp_stack, &r);
        }
    }
    freeobject(&x->exp_ob);

    std::vector<t_atom> atoms = wordsAsAtoms(text);
    const long n = static_cast<long>(atoms.size());
    t_atom types[EXPR_SLOTS];
    if (void *e = expr_new(n, atoms.data(), types)) {
        for (int round = 0; round < 4; ++round) {
            std::vector<t_atom> in(rng() % 12);
            for (t_atom &a : in)
                a = edgeAtom(rng);
            t_atom out{};
            expr_eval(e, static_cast<long>(in.size()), in.data(), &out);
        }
        freeobject(static_cast<t_object *>(e));
    }

    if (void *i = ifthen_new(gensym("if"), n, atoms.data())) {
        auto *obj = static_cast<t_object *>(i);
        for (int round = 0; round < 6; ++round) {
            std::vector<t_atom> in(1 + rng() % 12);
            for (t_atom &a : in)
                a = edgeAtom(rng);
            static const char *const selectors[] = {"int", "float", "symbol", "set", "bang", "in3", "ft2", "sm1", "in9"};
            t_symbol *s = gensym(selectors[rng() % 9]);
            typedmess(obj, s, static_cast<short>(in.size()), in.data());
        }
        freeobject(obj);
    }
}

} // namespace zovtest

#endif
