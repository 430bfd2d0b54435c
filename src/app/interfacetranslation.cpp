/* zov::app::translated gives the interface texts in the user's language. */

#include "app/interfacetranslation.h"

#include <atomic>

#include "kernel/symbols.h"

namespace zov::app {

namespace {

std::atomic<SymbolTranslator> g_translator{nullptr};

} // namespace

// The release store pairs with the acquire load in translated.
void setSymbolTranslator(SymbolTranslator translator) { g_translator.store(translator, std::memory_order_release); }

t_symbol *translated(t_symbol *text)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the translator in between.
    SymbolTranslator translator = g_translator.load(std::memory_order_acquire);
    return text && *text->s_name && translator ? translator(text) : text;
}

t_symbol *translated(const char *text) { return text ? translated(gensym(text)) : nullptr; }

} // namespace zov::app
