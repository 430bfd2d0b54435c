/* Property lists from XML (expat) or binary bytes. Both readers build the same small tree.
   Dictionaries deeper than kMaxDepth read as Other (XML nesting deeper still fails the read),
   and more than kMaxNodes nodes fail the read, so a list whose dictionaries name each other
   (binary) or nest without end (XML) costs a bounded amount of work and stack. */

#include "collectives/propertylist.h"

#include <expat.h>

#include <cstdint>
#include <cstring>

namespace zov::collectives {
namespace {

constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxNodes = 1 << 16;

/* ---- XML: first a bounded tree of elements, then the property list read from it. ---- */

struct Element {
    std::string name, text;
    std::vector<std::unique_ptr<Element>> children;
};

struct XmlReader {
    XML_Parser parser = nullptr;
    std::unique_ptr<Element> root;
    std::vector<Element *> open;
    std::size_t count = 0;
    bool failed = false;

    void fail()
    {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **)
{
    auto *r = static_cast<XmlReader *>(data);
    if (r->open.size() >= static_cast<std::size_t>(kMaxDepth) + 2 || ++r->count > kMaxNodes) {
        r->fail();
        return;
    }
    auto element = std::make_unique<Element>();
    element->name = name;
    Element *made = element.get();
    if (r->open.empty()) {
        if (r->root) { // a second root element
            r->fail();
            return;
        }
        r->root = std::move(element);
    } else {
        r->open.back()->children.push_back(std::move(element));
    }
    r->open.push_back(made);
}

void XMLCALL onEnd(void *data, const XML_Char *)
{
    auto *r = static_cast<XmlReader *>(data);
    if (!r->open.empty())
        r->open.pop_back();
}

void XMLCALL onText(void *data, const XML_Char *text, int length)
{
    auto *r = static_cast<XmlReader *>(data);
    if (!r->open.empty() && length > 0)
        r->open.back()->text.append(text, static_cast<std::size_t>(length));
}

// Entity declarations have no place in a bundle's description; refusing them keeps entity
// expansion out of reach.
void XMLCALL onEntity(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *, const XML_Char *,
                      const XML_Char *, const XML_Char *)
{
    static_cast<XmlReader *>(data)->fail();
}

std::unique_ptr<PlistNode> fromElement(const Element &e, int depth)
{
    auto node = std::make_unique<PlistNode>();
    if (e.name == "string") {
        node->kind = PlistNode::Kind::String;
        node->text = e.text;
    } else if (e.name == "dict" && depth < kMaxDepth) {
        node->kind = PlistNode::Kind::Dict;
        // Entries are <key> then its value; a key without a value, or a value without a key, is
        // dropped.
        for (std::size_t i = 0; i + 1 < e.children.size(); ++i) {
            if (e.children[i]->name != "key" || e.children[i + 1]->name == "key")
                continue;
            node->keys.push_back(e.children[i]->text);
            node->values.push_back(fromElement(*e.children[i + 1], depth + 1));
            ++i;
        }
    }
    return node;
}

std::unique_ptr<PlistNode> fromXml(const char *bytes, std::size_t length)
{
    XmlReader r;
    r.parser = XML_ParserCreate("UTF-8");
    if (!r.parser)
        return nullptr;
    XML_SetUserData(r.parser, &r);
    XML_SetElementHandler(r.parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(r.parser, &onText);
    XML_SetEntityDeclHandler(r.parser, &onEntity);
    const bool parsed = XML_Parse(r.parser, bytes, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(r.parser);
    if (!parsed || r.failed || !r.root)
        return nullptr;
    // The document is <plist> around one value; a bare value is read as well.
    const Element *value = r.root.get();
    if (value->name == "plist") {
        if (value->children.size() != 1)
            return nullptr;
        value = value->children.front().get();
    }
    return fromElement(*value, 0);
}

/* ---- Binary: a table of object offsets and a trailer at the end (all numbers big-endian). ---- */

struct BinaryReader {
    const unsigned char *bytes;
    std::size_t objectsEnd; // where the offset table starts: no object reaches past it
    std::size_t tableAt;
    unsigned offsetSize, refSize;
    std::uint64_t objectCount;
    std::size_t visited = 0;
    bool failed = false;

    static std::uint64_t number(const unsigned char *at, unsigned size)
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | at[i];
        return value;
    }

    /* The object's offset, or 0 when the reference or its offset is out of bounds. */
    std::size_t offsetOf(std::uint64_t ref) const
    {
        if (ref >= objectCount)
            return 0;
        const std::uint64_t offset = number(bytes + tableAt + ref * offsetSize, offsetSize);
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
        *count = number(bytes + *at + 1, size);
        *at += 1 + size;
        return true;
    }

    static void appendUtf8(std::string *out, std::uint32_t c)
    {
        if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if (c < 0x800) {
            *out += static_cast<char>(0xC0 | (c >> 6));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out += static_cast<char>(0xE0 | (c >> 12));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (c >> 18));
            *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    /* The text of a string object (ASCII or UTF-16), or false. */
    bool stringAt(std::size_t at, std::string *out) const
    {
        const unsigned marker = bytes[at++];
        std::uint64_t count = 0;
        if ((marker >> 4) != 0x5 && (marker >> 4) != 0x6)
            return false;
        if (!countAt(&at, marker & 0xF, &count))
            return false;
        const std::uint64_t unit = (marker >> 4) == 0x5 ? 1 : 2;
        if (count > (objectsEnd - at) / unit)
            return false;
        out->clear();
        if (unit == 1) {
            out->assign(reinterpret_cast<const char *>(bytes + at), static_cast<std::size_t>(count));
            return true;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint32_t c = static_cast<std::uint32_t>(number(bytes + at + 2 * i, 2));
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
                const auto low = static_cast<std::uint32_t>(number(bytes + at + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD; // an unpaired half
            appendUtf8(out, c);
        }
        return true;
    }

    std::unique_ptr<PlistNode> objectAt(std::uint64_t ref, int depth)
    {
        auto node = std::make_unique<PlistNode>();
        const std::size_t at = offsetOf(ref);
        if (++visited > kMaxNodes || at == 0) {
            failed = visited > kMaxNodes || failed;
            return node;
        }
        const unsigned type = bytes[at] >> 4;
        if (type == 0x5 || type == 0x6) {
            if (stringAt(at, &node->text))
                node->kind = PlistNode::Kind::String;
            return node;
        }
        if (type != 0xD || depth >= kMaxDepth)
            return node;
        std::size_t refsAt = at + 1;
        std::uint64_t count = 0;
        if (!countAt(&refsAt, bytes[at] & 0xF, &count) || count > (objectsEnd - refsAt) / (2 * refSize))
            return node;
        node->kind = PlistNode::Kind::Dict;
        for (std::uint64_t i = 0; i < count && !failed; ++i) {
            const std::uint64_t keyRef = number(bytes + refsAt + i * refSize, refSize);
            const std::uint64_t valueRef = number(bytes + refsAt + (count + i) * refSize, refSize);
            std::string key;
            const std::size_t keyAt = offsetOf(keyRef);
            if (keyAt == 0 || !stringAt(keyAt, &key))
                continue;
            node->keys.push_back(std::move(key));
            node->values.push_back(objectAt(valueRef, depth + 1));
        }
        return node;
    }
};

std::unique_ptr<PlistNode> fromBinary(const unsigned char *bytes, std::size_t length)
{
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (length < kHeader + kTrailer + 1)
        return nullptr;
    const unsigned char *trailer = bytes + length - kTrailer;
    BinaryReader r{bytes, 0, 0, trailer[6], trailer[7], BinaryReader::number(trailer + 8, 8)};
    const std::uint64_t top = BinaryReader::number(trailer + 16, 8);
    const std::uint64_t tableAt = BinaryReader::number(trailer + 24, 8);
    const std::size_t tableEnd = length - kTrailer;
    if (r.offsetSize < 1 || r.offsetSize > 8 || r.refSize < 1 || r.refSize > 8 || r.objectCount == 0 ||
        top >= r.objectCount || tableAt <= kHeader || tableAt > tableEnd ||
        r.objectCount > (tableEnd - tableAt) / r.offsetSize)
        return nullptr;
    r.tableAt = r.objectsEnd = static_cast<std::size_t>(tableAt);
    std::unique_ptr<PlistNode> root = r.objectAt(top, 0);
    return r.failed ? nullptr : std::move(root);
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
    if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0)
        return fromBinary(reinterpret_cast<const unsigned char *>(bytes), length);
    return fromXml(bytes, length);
}

} // namespace zov::collectives
