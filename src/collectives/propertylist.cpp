/* Property lists through libplist, XML and binary. The library trusts its input more than a
   file from elsewhere deserves: its binary reader follows every reference again however often
   it is shared (a few hundred bytes can name billions of nodes) and recurses once per level (a
   deep list ends the stack). So the bytes are checked first, without the library: XML for
   entity declarations, element nesting and element count; binary for the shape of every
   reference the library would follow, counted as the library would count them. Only then
   does the library read them, and the tree it gives is copied into the small tree the callers
   use, dictionaries at most kMaxDepth deep (deeper ones read as Other). */

#include "collectives/propertylist.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace zov::collectives {
namespace {

constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxNodes = 1 << 16;
// Containers nested deeper than this in the bytes refuse the whole list: the library's
// readers recurse once per level.
constexpr std::size_t kMaxNesting = kMaxDepth + 2;

/* ---- XML: a scan of the tags, then the library. ---- */

bool xmlWithinBounds(std::string_view text)
{
    if (text.find("<!ENTITY") != std::string_view::npos)
        return false;
    std::size_t depth = 0, elements = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size())
            return false;
        const char next = text[at + 1];
        if (next == '?' || next == '!')
            continue;
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos)
            return false;
        if (next == '/') {
            depth -= depth > 0;
        } else if (text[close - 1] != '/') {
            if (++depth > kMaxNesting)
                return false;
        }
        if (next != '/' && ++elements > kMaxNodes)
            return false;
    }
    return true;
}

/* ---- Binary: a table of object offsets and a trailer at the end (all numbers big-endian). ---- */

std::uint64_t bigEndian(const unsigned char *at, unsigned size)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | at[i];
    return value;
}

struct BinaryShape {
    const unsigned char *bytes;
    std::size_t objectsEnd; // where the offset table starts: no object reaches past it
    unsigned offsetSize, refSize;
    std::uint64_t objectCount;

    /* The object's offset, or 0 when the reference or its offset is out of bounds. */
    std::size_t offsetOf(std::uint64_t ref) const
    {
        if (ref >= objectCount)
            return 0;
        const std::uint64_t offset = bigEndian(bytes + objectsEnd + ref * offsetSize, offsetSize);
        return offset >= 8 && offset < objectsEnd ? static_cast<std::size_t>(offset) : 0;
    }

    /* The count in a marker's low nibble, or in the integer object after it when the nibble is
       0xF; *at moves past what was read. False when it runs out of bounds. */
    bool countAt(std::size_t *at, unsigned nibble, std::uint64_t *count) const
    {
        if (nibble != 0xF) {
            *count = nibble;
            return true;
        }
        if (*at >= objectsEnd || (bytes[*at] & 0xF0) != 0x10)
            return false;
        const unsigned size = 1u << (bytes[*at] & 0x3);
        if (size > objectsEnd - *at - 1)
            return false;
        *count = bigEndian(bytes + *at + 1, size);
        *at += 1 + size;
        return true;
    }

    /* Whether the object is a text without a NUL: the library aborts on reading a key that
       holds one. */
    bool isKeyText(std::uint64_t ref) const
    {
        std::size_t at = offsetOf(ref);
        if (at == 0)
            return false;
        const unsigned marker = bytes[at++];
        std::uint64_t count = 0;
        if (((marker >> 4) != 0x5 && (marker >> 4) != 0x6) || !countAt(&at, marker & 0xF, &count))
            return false;
        const std::uint64_t unit = (marker >> 4) == 0x5 ? 1 : 2;
        if (count > (objectsEnd - at) / unit)
            return false;
        for (std::uint64_t i = 0; i < count; ++i)
            if (bigEndian(bytes + at + i * unit, static_cast<unsigned>(unit)) == 0)
                return false;
        return true;
    }

    /* Every reference from the top object, followed as often as it is made: false past
       kMaxNodes nodes or kMaxNesting levels, for a reference out of bounds, or for a key that
       is not a text without a NUL. */
    bool bounded(std::uint64_t top) const
    {
        struct Pending {
            std::uint64_t ref;
            std::size_t depth;
        };
        std::vector<Pending> stack{{top, 1}};
        std::size_t visited = 0;
        while (!stack.empty()) {
            const Pending p = stack.back();
            stack.pop_back();
            const std::size_t at = offsetOf(p.ref);
            if (++visited > kMaxNodes || at == 0)
                return false;
            const unsigned type = bytes[at] >> 4;
            // Arrays, sets and dictionaries hold references; a dictionary its keys' and values'.
            if (type != 0xA && type != 0xC && type != 0xD)
                continue;
            std::size_t refsAt = at + 1;
            std::uint64_t count = 0;
            const std::uint64_t per = type == 0xD ? 2 : 1;
            if (!countAt(&refsAt, bytes[at] & 0xF, &count) || count > (objectsEnd - refsAt) / (per * refSize))
                return false;
            if (count && p.depth >= kMaxNesting)
                return false;
            for (std::uint64_t i = 0; i < per * count; ++i) {
                const std::uint64_t ref = bigEndian(bytes + refsAt + i * refSize, refSize);
                if (type == 0xD && i < count && !isKeyText(ref))
                    return false;
                stack.push_back({ref, p.depth + 1});
            }
            if (stack.size() > kMaxNodes)
                return false;
        }
        return true;
    }
};

bool binaryWithinBounds(const unsigned char *bytes, std::size_t length)
{
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (length < kHeader + kTrailer + 1)
        return false;
    const unsigned char *trailer = bytes + length - kTrailer;
    BinaryShape shape{bytes, 0, trailer[6], trailer[7], bigEndian(trailer + 8, 8)};
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    const std::uint64_t tableAt = bigEndian(trailer + 24, 8);
    const std::size_t tableEnd = length - kTrailer;
    if (shape.offsetSize < 1 || shape.offsetSize > 8 || shape.refSize < 1 || shape.refSize > 8 ||
        shape.objectCount == 0 || top >= shape.objectCount || tableAt <= kHeader || tableAt > tableEnd ||
        shape.objectCount > (tableEnd - tableAt) / shape.offsetSize)
        return false;
    shape.objectsEnd = static_cast<std::size_t>(tableAt);
    return shape.bounded(top);
}

/* ---- The library's tree into ours. ---- */

std::unique_ptr<PlistNode> fromPlist(plist_t value, int depth)
{
    auto node = std::make_unique<PlistNode>();
    const plist_type type = plist_get_node_type(value);
    if (type == PLIST_STRING) {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(value, &length);
        node->kind = PlistNode::Kind::String;
        node->text.assign(text ? text : "", text ? static_cast<std::size_t>(length) : 0);
    } else if (type == PLIST_DICT && depth < kMaxDepth) {
        node->kind = PlistNode::Kind::Dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(value, &it);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(value, it, &key, &item);
            if (!key || !item) {
                std::free(key);
                break;
            }
            node->keys.emplace_back(key);
            std::free(key);
            node->values.push_back(fromPlist(item, depth + 1));
        }
        std::free(it);
    }
    return node;
}

} // namespace

const PlistNode *PlistNode::find(const std::string &key) const
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key)
            return values[i].get();
    return nullptr;
}

std::unique_ptr<PlistNode> plistFromBytes(const char *bytes, std::size_t length)
{
    if (!bytes || length == 0 || length > kMaxPlistBytes)
        return nullptr;
    plist_t root = nullptr;
    if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0) {
        if (!binaryWithinBounds(reinterpret_cast<const unsigned char *>(bytes), length))
            return nullptr;
        plist_from_bin(bytes, static_cast<uint32_t>(length), &root);
    } else {
        if (!xmlWithinBounds(std::string_view(bytes, length)))
            return nullptr;
        plist_from_xml(bytes, static_cast<uint32_t>(length), &root);
    }
    if (!root)
        return nullptr;
    std::unique_ptr<PlistNode> node = fromPlist(root, 0);
    plist_free(root);
    return node;
}

} // namespace zov::collectives
