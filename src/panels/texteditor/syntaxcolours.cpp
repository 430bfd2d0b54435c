/*
 * Maps token types to colours and lets code on any thread add function names to a language's
 * lists. On the main thread syntax_addtoken inserts at once; elsewhere it packs the name and the
 * list choice into two atoms and defers them to the main thread, where both routes end in
 * addTokenNow.
 */
#include "panels/texteditor/syntaxcolours.h"

#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "panels/texteditor/codetokenisers.h"
#include "time/deferred.h"

namespace {

// Indexed by TokenType, so the order must follow that enum; a new type needs its entry at the same
// place.
const juce::uint32 kTokenColours[] = {
    0xffcc0000, 0xff0c7f3d, 0xffbe230d, 0xff000000, 0xff1b39f5, 0xff1b39f5, 0xff9a32d2,
    0xff000000, 0xff000000, 0xff000000, 0xff00009c, 0xfff2059f, 0xff006dff};

/* On the main thread: the lists are read unguarded by every editor that re-colours. */
void addTokenNow(t_symbol *syntax, const char *name, long which)
{
    using namespace zov::texteditor;
    const juce::String text = juce::String::fromUTF8(name);
    const bool second = which != 0;
    // A syntax symbol that matches none of these adds nothing.
    if (syntax == gensym(".js"))
        JSCodeTokeniser::addFunctionName(text, second);
    else if (syntax == gensym(".expr"))
        ExprCodeTokeniser::addFunctionName(text, second);
    else if (syntax == gensym(".lua"))
        LuaCodeTokeniser::addFunctionName(text, second);
}

/* The deferred form: the name travels as a symbol (its own copy), which the second atom says. */
void addTokenDeferred(void *, t_symbol *syntax, short argc, t_atom *argv)
{
    // The atoms must have the layout syntax_addtoken builds: the name symbol, then the list
    // number.
    if (argc >= 2 && argv[0].a_type == ATOM_SYMBOL)
        addTokenNow(syntax, argv[0].a_w.w_sym->s_name, atom_getlong(&argv[1]));
}

} // namespace

juce::Colour syntax_getcolor(long type)
{
    if (type < 0 || type >= static_cast<long>(std::size(kTokenColours)))
        return juce::Colours::black;
    return juce::Colour(kTokenColours[type]);
}

extern "C" void syntax_addtoken(t_symbol *syntax, const char *name, long which)
{
    if (!syntax || !name)
        return;
    if (systhread_ismainthread()) {
        addTokenNow(syntax, name, which);
        return;
    }
    t_atom argv[2];
    atom_setsym(&argv[0], gensym(name));
    atom_setlong(&argv[1], which);
    defer(nullptr, zov::asMethod(&addTokenDeferred), syntax, 2, argv);
}
