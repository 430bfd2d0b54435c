/* A bundle's property list (Info.plist) read from its bytes, XML or binary ("bplist00"),
   through libplist. Only what bundles are asked for is kept: dictionaries and text; every other
   value (numbers, arrays, dates, data) is a node of kind Other. The bytes are outside data:
   at most 1 MB, nesting and the number of nodes read are bounded, and every offset, count and
   reference of a binary list is checked against its bytes before the library reads it. */
#ifndef ZOV_COLLECTIVES_PROPERTYLIST_H
#define ZOV_COLLECTIVES_PROPERTYLIST_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zov::collectives {

struct PlistNode {
    enum class Kind { Dict, String, Other };
    Kind kind = Kind::Other;
    std::string text;                       // a String's UTF-8 text
    std::vector<std::string> keys;          // a Dict's keys, in order
    std::vector<std::unique_ptr<PlistNode>> values; // a Dict's values, beside its keys

    /* The value of the first entry named key, or null (also when this is no Dict). */
    const PlistNode *find(const std::string &key) const;
};

constexpr std::size_t kMaxPlistBytes = 1 << 20;

/* The property list in the bytes (XML, or binary when they start with "bplist00"); null when
   they are empty, over 1 MB, or do not parse. */
std::unique_ptr<PlistNode> plistFromBytes(const char *bytes, std::size_t length);

} // namespace zov::collectives

#endif
