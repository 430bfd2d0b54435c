/*
 * Escapes in a single pass over the input, so the ampersands it writes are not themselves escaped
 * again.
 */
#include "docs/markup/text/markuptext.h"

#include <cstring>
#include <string>

#include "kernel/memory.h"

extern "C" void markup_escapedtext_util(const char *text, char **out)
{
    if (!out)
        return;
    std::string escaped;
    for (const char *p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': escaped += "&#0038;"; break;
        case '<': escaped += "&#0060;"; break;
        case '>': escaped += "&#0062;"; break;
        case '"': escaped += "&#0034;"; break;
        default: escaped += *p;
        }
    }
    *out = sysmem_newptr(escaped.size() + 1);
    // The copied size includes the terminating zero; a failed allocation leaves null in the
    // caller's pointer.
    if (*out)
        std::memcpy(*out, escaped.c_str(), escaped.size() + 1);
}
