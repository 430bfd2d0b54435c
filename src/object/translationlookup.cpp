/* The lookups of interface texts. The table is published once, whole and read-only (see
   publishTranslationTable), so a lookup is one acquire load and a lock-free hash lookup. */
#include "object/translationlookup.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/symbols.h"
#include "object/translationstring.h"

namespace zov {

namespace {

std::atomic<t_hashtab *> g_table{nullptr}; /* written once at start-up, then only read */

const char *translatedFormat(const char *format)
{
    return g_table.load(std::memory_order_acquire) ? str_tr(format) : format;
}

} // namespace

void publishTranslationTable(t_hashtab *table)
{
    if (table)
        hashtab_readonly(table, 1);
    g_table.store(table, std::memory_order_release);
}

t_hashtab *translationTable() { return g_table.load(std::memory_order_acquire); }

int snprintf_tr(char *out, size_t size, const char *format, ...)
{
    if (!format)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, translatedFormat(format), args);
    va_end(args);
    return n;
}

} // namespace zov

extern "C" {

t_symbol *symbol_tr(t_symbol *text)
{
    t_hashtab *table = zov::translationTable();
    if (!text || !table)
        return text;
    t_object *found = nullptr;
    if (hashtab_lookup(table, text, &found) == ZOV_ERR_NONE && found)
        return reinterpret_cast<t_symbol *>(found);
    return text;
}

t_symbol *gensym_tr(const char *text)
{
    if (!text)
        return nullptr;
    t_symbol *s = gensym(text);
    return zov::translationTable() ? symbol_tr(s) : s;
}

const char *str_tr(const char *text)
{
    if (!text || !zov::translationTable())
        return text;
    return gensym_tr(text)->s_name;
}

/* Exported for externals that size the buffer themselves; translations whose arguments
   differ from the English are refused at load, so the translated format takes the same
   arguments the caller passes. */
long sprintf_tr(char *out, const char *format, ...)
{
    if (!out || !format)
        return -1;
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(out, zov::translatedFormat(format), args);
    va_end(args);
    return n;
}

const char *mayquote(const char *text)
{
    if (!text)
        return text;
    size_t length = std::strlen(text);
    bool quoted = length >= 2 && text[0] == '"' && text[length - 1] == '"';
    if (quoted || !std::strchr(text, ' '))
        return text;
    thread_local std::string buffer;
    buffer.assign(1, '"');
    buffer.append(text, length);
    buffer.push_back('"');
    return buffer.c_str();
}

} // extern "C"

juce::String String_tr(const char *text)
{
    t_symbol *s = gensym_tr(text);
    return s ? juce::String::fromUTF8(s->s_name) : juce::String();
}
