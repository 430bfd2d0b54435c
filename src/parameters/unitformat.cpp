/* "sprintf" in "box": the formatter of custom parameter units. It reads a printf-style format
   (the units come from patcher files, so it parses the format itself) into argument slots,
   answers them to "getargs" and writes the formatted text to "eval". Accepted: the
   conversions d i u f F e E g G s c and "%%", with flags, a width and a precision of at most
   two digits each and the length "l" or "ll"; at most 16 slots. Any other conversion ("%n",
   "*", a long width...) makes the whole format give no slots, so that the caller falls back to
   appending the units as text. Each slot is formatted by snprintf into the 4,096-byte text. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "parameters/paraminternal.h"

using zov::asMethod;

namespace {

enum { kMaxSlots = 16, kEvalSize = 4096 };

struct Piece {
    std::string literal; /* text before the conversion, "%%" already reduced to "%" */
    std::string spec;    /* the conversion as snprintf takes it, empty for the tail */
    char kind = 0;       /* 'l' integer, 'f' float, 's' text, 0 for the tail */
};

struct Formatter {
    t_object ob;
    std::vector<Piece> *pieces; /* null when the format has no usable slots */
};

t_class *g_formatterClass = nullptr;

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

/* Parses the format; false when it holds a conversion outside the accepted set. */
bool parse(const char *format, std::vector<Piece> &out)
{
    Piece piece;
    for (const char *p = format; *p;) {
        if (*p != '%') {
            piece.literal += *p++;
            continue;
        }
        if (p[1] == '%') {
            piece.literal += '%';
            p += 2;
            continue;
        }
        const char *start = p++;
        while (isFlag(*p))
            ++p;
        int digits = 0;
        while (*p >= '0' && *p <= '9' && digits <= 2)
            ++p, ++digits;
        if (digits > 2)
            return false;
        if (*p == '.') {
            ++p;
            digits = 0;
            while (*p >= '0' && *p <= '9' && digits <= 2)
                ++p, ++digits;
            if (digits > 2)
                return false;
        }
        const char *lengthStart = p;
        if (*p == 'l')
            ++p;
        if (*p == 'l')
            ++p;
        const char conv = *p;
        if (!conv || !std::strchr("diufFeEgGsc", conv))
            return false;
        std::string body(start, lengthStart); // '%', flags, width, precision
        if (std::strchr("diuc", conv)) {
            piece.kind = 'l';
            piece.spec = body + (conv == 'c' ? "c" : std::string("ll") + conv);
        } else if (conv == 's') {
            piece.kind = 's';
            piece.spec = body + "s";
        } else {
            if (p != lengthStart)
                return false; // "lf" and the like are not float conversions here
            piece.kind = 'f';
            piece.spec = body + conv;
        }
        ++p;
        out.push_back(piece);
        piece = Piece();
        if (out.size() > kMaxSlots)
            return false;
    }
    out.push_back(piece);
    return out.size() > 1;
}

void *formatterNew(t_symbol *, long ac, t_atom *av)
{
    auto *x = static_cast<Formatter *>(object_alloc(g_formatterClass));
    if (!x)
        return nullptr;
    x->pieces = nullptr;
    std::string format;
    for (long i = 0; i < ac; ++i) {
        if (i)
            format += ' ';
        if (av[i].a_type == ATOM_SYMBOL)
            format += atom_getsym(av + i)->s_name;
    }
    auto *pieces = new std::vector<Piece>();
    if (parse(format.c_str(), *pieces))
        x->pieces = pieces;
    else
        delete pieces;
    return x;
}

void formatterFree(Formatter *x)
{
    delete x->pieces;
    x->pieces = nullptr;
}

/* "getargs": one atom per slot, typed as the slot expects; the caller frees the atoms. */
void formatterGetargs(Formatter *x, long *count, t_atom **atoms)
{
    *count = 0;
    *atoms = nullptr;
    if (!x->pieces)
        return;
    const long n = static_cast<long>(x->pieces->size()) - 1;
    auto *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(n * static_cast<long>(sizeof(t_atom))));
    if (!av)
        return;
    for (long i = 0; i < n; ++i) {
        const char kind = (*x->pieces)[static_cast<size_t>(i)].kind;
        if (kind == 's')
            atom_setsym(av + i, gensym(""));
        else if (kind == 'f')
            atom_setfloat(av + i, 0);
        else
            atom_setlong(av + i, 0);
    }
    *count = n;
    *atoms = av;
}

/* "eval": the format filled from the slots, into text (kEvalSize bytes). */
void formatterEval(Formatter *x, char *text, long count, t_atom *slots)
{
    if (!text)
        return;
    text[0] = '\0';
    if (!x->pieces)
        return;
    size_t used = 0;
    auto add = [&](const char *s) {
        const size_t room = kEvalSize - used;
        if (room <= 1)
            return;
        zov::parameters::copyText(text + used, room, s);
        used += std::strlen(text + used);
    };
    char buffer[kEvalSize];
    long slot = 0;
    for (const Piece &piece : *x->pieces) {
        add(piece.literal.c_str());
        if (!piece.kind)
            continue;
        const t_atom *a = slot < count ? slots + slot : nullptr;
        ++slot;
        buffer[0] = '\0';
        if (piece.kind == 's')
            std::snprintf(buffer, sizeof buffer, piece.spec.c_str(), a && a->a_type == ATOM_SYMBOL ? atom_getsym(a)->s_name : "");
        else if (piece.kind == 'f')
            std::snprintf(buffer, sizeof buffer, piece.spec.c_str(), a ? atom_getfloat(a) : 0.0);
        else if (piece.spec.back() == 'c')
            std::snprintf(buffer, sizeof buffer, piece.spec.c_str(), static_cast<int>(a ? atom_getlong(a) & 0x7f : 0));
        else
            std::snprintf(buffer, sizeof buffer, piece.spec.c_str(), static_cast<long long>(a ? atom_getlong(a) : 0));
        add(buffer);
    }
}

} // namespace

namespace zov::parameters {

void registerUnitFormatter()
{
    if (class_findbyname(gensym("box"), gensym("sprintf")))
        return;
    t_class *c = class_new("sprintf", asMethod(&formatterNew), asMethod(&formatterFree), sizeof(Formatter), nullptr,
                           ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&formatterGetargs), "getargs", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&formatterEval), "eval", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    g_formatterClass = c;
}

} // namespace zov::parameters
