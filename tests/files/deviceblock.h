/* A block of a device file, as the suites build them by hand: tag, little-endian length, data. */
#ifndef ZOV_TESTS_FILES_DEVICEBLOCK_H
#define ZOV_TESTS_FILES_DEVICEBLOCK_H

#include <cstdint>
#include <string>

namespace zovtest {

inline std::string deviceBlock(const std::string &tag, const std::string &data)
{
    std::string b = tag;
    const auto n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((n >> (8 * i)) & 0xff);
    return b + data;
}

} // namespace zovtest

#endif
