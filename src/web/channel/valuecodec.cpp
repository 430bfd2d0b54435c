/* Encoding and decoding of the value containers (valuecodec.h). */
#include "web/channel/valuecodec.h"

#include <cstring>
#include <vector>

namespace zov::web {
namespace {

// Writes value trees as bytes and reads them back. Each value is a type byte and then its payload;
// numbers go lowest byte first, and strings, keys and containers are led by a 32-bit length or
// count. The encoder recurses from container to slot and back, and ValueReader mirrors it, with
// one cursor that moves forward through the input. Both sides count depth from 0 at the root and
// put null in place of a container at the limit, which bounds the recursion.
void putU32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The length goes first, so the bytes may hold zeros: "ab" becomes 2, 0, 0, 0, 'a', 'b'.
void putBytes(std::string &out, const void *bytes, std::size_t n)
{
    putU32(out, static_cast<uint32_t>(n));
    out.append(static_cast<const char *>(bytes), n);
}

void encodeSlot(const CefValueSlot &slot, std::string &out, int depth);

void encodeListAt(const CefListValue &list, std::string &out, int depth)
{
    out.push_back(static_cast<char>(VTYPE_LIST));
    putU32(out, static_cast<uint32_t>(list.GetSize()));
    for (std::size_t i = 0; i < list.GetSize(); ++i)
        encodeSlot(list.slot(i), out, depth + 1);
}

void encodeDictionaryAt(const CefDictionaryValue &dictionary, std::string &out, int depth)
{
    out.push_back(static_cast<char>(VTYPE_DICTIONARY));
    putU32(out, static_cast<uint32_t>(dictionary.GetSize()));
    for (const auto &[key, slot] : dictionary.entries()) {
        putBytes(out, key.data(), key.size());
        encodeSlot(slot, out, depth + 1);
    }
}

void encodeSlot(const CefValueSlot &slot, std::string &out, int depth)
{
    const CefValueType type = slot.type();
    const bool container = type == VTYPE_LIST || type == VTYPE_DICTIONARY;
    // Only the null type byte is written, with no count or content, so the reader has nothing to
    // skip and the parent's count still holds.
    if (container && depth >= kMaxValueDepth) {
        out.push_back(static_cast<char>(VTYPE_NULL));
        return;
    }
    switch (type) {
    case VTYPE_BOOL:
        out.push_back(static_cast<char>(VTYPE_BOOL));
        out.push_back(std::get<bool>(slot.value) ? 1 : 0);
        break;
    case VTYPE_INT:
        out.push_back(static_cast<char>(VTYPE_INT));
        putU32(out, static_cast<uint32_t>(std::get<int32_t>(slot.value)));
        break;
    case VTYPE_DOUBLE: {
        out.push_back(static_cast<char>(VTYPE_DOUBLE));
        uint64_t bits = 0;
        const double d = std::get<double>(slot.value);
        // The bit pattern is copied, not converted, so the value comes back exactly; the low half
        // goes first, as payload expects.
        std::memcpy(&bits, &d, sizeof bits);
        putU32(out, static_cast<uint32_t>(bits));
        putU32(out, static_cast<uint32_t>(bits >> 32));
        break;
    }
    case VTYPE_STRING: {
        const std::string &s = std::get<std::string>(slot.value);
        out.push_back(static_cast<char>(VTYPE_STRING));
        putBytes(out, s.data(), s.size());
        break;
    }
    case VTYPE_BINARY: {
        const auto &b = std::get<std::vector<uint8_t>>(slot.value);
        out.push_back(static_cast<char>(VTYPE_BINARY));
        putBytes(out, b.data(), b.size());
        break;
    }
    case VTYPE_DICTIONARY:
        encodeDictionaryAt(*std::get<CefRefPtr<CefDictionaryValue>>(slot.value), out, depth);
        break;
    case VTYPE_LIST: encodeListAt(*std::get<CefRefPtr<CefListValue>>(slot.value), out, depth); break;
    // A type without a case still has to fill its place, or the count already written would be too
    // high and the reader would take the next bytes as this slot.
    default: out.push_back(static_cast<char>(VTYPE_NULL)); break;
    }
}

class ValueReader {
public:
    ValueReader(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::size_t used() const { return at_; }
    // Cannot wrap below zero: each read checks this before it moves at_, so at_ stays at or under
    // size_.
    std::size_t left() const { return size_ - at_; }

    bool byte(uint8_t &v)
    {
        if (left() < 1)
            return false;
        v = data_[at_++];
        return true;
    }

    bool u32(uint32_t &v)
    {
        if (left() < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(data_[at_ + i]) << (8 * i);
        at_ += 4;
        return true;
    }

    bool bytes(std::size_t n, const uint8_t *&p)
    {
        // Compares n with what is left instead of adding it to at_, a sum that could overflow.
        if (left() < n)
            return false;
        // Points into the input, not to a copy, so callers must copy what they keep.
        p = data_ + at_;
        at_ += n;
        return true;
    }

    /* A value's payload after its type byte; containers past the depth limit are walked and
       dropped without recursion. */
    bool slot(CefValueSlot &slot, int depth)
    {
        uint8_t type = 0;
        if (!byte(type))
            return false;
        return payload(type, slot, depth);
    }

    bool list(CefListValue &list, int depth)
    {
        uint32_t count = 0;
        // A value takes at least its type byte, so a count above the bytes left cannot be met.
        // Checking first keeps SetSize from allocating for it: a count of 4000000000 with 10 bytes
        // left fails here.
        if (!u32(count) || count > left())
            return false;
        list.SetSize(count);
        for (uint32_t i = 0; i < count; ++i)
            if (!slot(list.slotForWriting(i), depth + 1))
                return false;
        return true;
    }

    bool dictionary(CefDictionaryValue &dictionary, int depth)
    {
        uint32_t count = 0;
        // An entry takes at least five bytes, four for the key's length and one for the value's
        // type; with 14 bytes left, a count of 3 is refused.
        if (!u32(count) || count > left() / 5)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t length = 0;
            const uint8_t *key = nullptr;
            if (!u32(length) || !bytes(length, key))
                return false;
            CefValueSlot value;
            if (!slot(value, depth + 1))
                return false;
            dictionary.slotForWriting(std::string(reinterpret_cast<const char *>(key), length)) = std::move(value);
        }
        return true;
    }

private:
    // Reads what follows the type byte. False means the input ended early or held an unknown type
    // or a bad bool, and the callers pass it up, so one bad value fails the whole decode.
    bool payload(uint8_t type, CefValueSlot &slot, int depth)
    {
        switch (type) {
        case VTYPE_NULL: slot.value = std::monostate{}; return true;
        case VTYPE_BOOL: {
            uint8_t b = 0;
            if (!byte(b) || b > 1)
                return false;
            slot.value = b == 1;
            return true;
        }
        case VTYPE_INT: {
            uint32_t v = 0;
            if (!u32(v))
                return false;
            slot.value = static_cast<int32_t>(v);
            return true;
        }
        case VTYPE_DOUBLE: {
            uint32_t lo = 0, hi = 0;
            if (!u32(lo) || !u32(hi))
                return false;
            const uint64_t bits = (static_cast<uint64_t>(hi) << 32) | lo;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            slot.value = d;
            return true;
        }
        case VTYPE_STRING:
        case VTYPE_BINARY: {
            uint32_t length = 0;
            const uint8_t *p = nullptr;
            if (!u32(length) || !bytes(length, p))
                return false;
            if (type == VTYPE_STRING)
                slot.value = std::string(reinterpret_cast<const char *>(p), length);
            else
                slot.value = std::vector<uint8_t>(p, p + length);
            return true;
        }
        case VTYPE_LIST:
        case VTYPE_DICTIONARY:
            // The container is replaced by null, but its bytes must still be consumed, or the next
            // value would be read from the middle of it.
            if (depth >= kMaxValueDepth) {
                slot.value = std::monostate{};
                return skipContainer(type);
            }
            if (type == VTYPE_LIST) {
                auto inner = CefListValue::Create();
                if (!list(*inner, depth))
                    return false;
                slot.value = std::move(inner);
            } else {
                auto inner = CefDictionaryValue::Create();
                if (!dictionary(*inner, depth))
                    return false;
                slot.value = std::move(inner);
            }
            return true;
        default: return false;
        }
    }

    /* Walks a container without building it: a stack of values still to read per level, each
       level noting whether its values carry keys. */
    bool skipContainer(uint8_t type)
    {
        struct Level {
            uint64_t left;
            bool keyed;
        };
        std::vector<Level> levels;
        auto open = [&](uint8_t t) {
            uint32_t count = 0;
            // Each level costs at least its count's four bytes, so the stack cannot outgrow the
            // input.
            if (!u32(count) || count > left())
                return false;
            levels.push_back({count, t == VTYPE_DICTIONARY});
            return true;
        };
        if (!open(type))
            return false;
        while (!levels.empty()) {
            // Empty containers end here too, on the pass after they were opened.
            if (levels.back().left == 0) {
                levels.pop_back();
                continue;
            }
            // Counted before open, which pushes a level: afterwards back() would be the inner
            // container, and the reference could have moved.
            --levels.back().left;
            if (levels.back().keyed) {
                uint32_t length = 0;
                const uint8_t *key = nullptr;
                if (!u32(length) || !bytes(length, key))
                    return false;
            }
            uint8_t t = 0;
            if (!byte(t))
                return false;
            if (t == VTYPE_LIST || t == VTYPE_DICTIONARY) {
                if (!open(t))
                    return false;
            } else {
                CefValueSlot ignored;
                // Containers were taken by the branch above, so this cannot recurse, and the depth
                // of 0 has no effect. The value is still checked as usual.
                if (!payload(t, ignored, 0))
                    return false;
            }
        }
        return true;
    }

    const uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

void encodeList(const CefListValue &list, std::string &out) { encodeListAt(list, out, 0); }

void encodeDictionary(const CefDictionaryValue &dictionary, std::string &out)
{
    encodeDictionaryAt(dictionary, out, 0);
}

// Null when the bytes do not begin with a whole list. Bytes after it are no error here; a caller
// that wants none compares used with the size, as decodeMessage does.
CefRefPtr<CefListValue> decodeList(const uint8_t *data, std::size_t size, std::size_t *used)
{
    ValueReader reader(data, size);
    uint8_t type = 0;
    auto list = CefListValue::Create();
    if (!reader.byte(type) || type != VTYPE_LIST || !reader.list(*list, 0))
        return nullptr;
    // Added, not assigned, so a caller can keep a running offset; it is left alone on failure.
    if (used)
        *used += reader.used();
    return list;
}

// Follows decodeList's rules, with a dictionary as the root.
CefRefPtr<CefDictionaryValue> decodeDictionary(const uint8_t *data, std::size_t size, std::size_t *used)
{
    ValueReader reader(data, size);
    uint8_t type = 0;
    auto dictionary = CefDictionaryValue::Create();
    if (!reader.byte(type) || type != VTYPE_DICTIONARY || !reader.dictionary(*dictionary, 0))
        return nullptr;
    if (used)
        *used += reader.used();
    return dictionary;
}

} // namespace zov::web
