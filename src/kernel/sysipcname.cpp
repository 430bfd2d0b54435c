/* A leading "/" is added, then the name must be 1 to 250 of [A-Za-z0-9._-], and not "." or
   "..". Creating a semaphore or a block removes the name first, then makes the object with
   O_EXCL and mode 0600. */

#include "kernel/sysipcname.h"

#include <cstring>

namespace {

constexpr std::size_t kLongestName = 250;

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

namespace zov {

std::optional<std::string> ipcObjectName(const char *name)
{
    if (!name)
        return std::nullopt;
    const char *rest = name[0] == '/' ? name + 1 : name;
    std::size_t length = strnlen(rest, kLongestName + 1);
    if (length == 0 || length > kLongestName)
        return std::nullopt;
    for (std::size_t i = 0; i < length; ++i)
        if (!isNameCharacter(rest[i]))
            return std::nullopt;
    if (std::strcmp(rest, ".") == 0 || std::strcmp(rest, "..") == 0)
        return std::nullopt;
    return "/" + std::string(rest, length);
}

} // namespace zov
