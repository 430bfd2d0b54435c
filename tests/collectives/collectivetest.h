/* What the collectives suites share: writing collectives into memory or into the test world,
   reading a file's bytes, and a memory collective over an exactly-sized block. */
#ifndef ZOV_TESTS_COLLECTIVES_COLLECTIVETEST_H
#define ZOV_TESTS_COLLECTIVES_COLLECTIVETEST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "collectives/collective.h"
#include "files/filestest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zovtest {

struct EntrySpec {
    std::string name;
    std::string data;
    uint32_t type;
    long flags = 0;
    uint32_t moddate = 0;
};

/* A collective being written by the writer into a growable memory handle. */
struct MemoryWriter {
    explicit MemoryWriter(const char *name = "memory.zvc") : memory(sysmem_newhandle(0))
    {
        t_filehandle fh = nullptr;
        EXPECT_EQ(sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh), 0);
        EXPECT_EQ(xpcoll_beginwritetofilehandle(name, 0, fh, &x), 0);
    }
    ~MemoryWriter()
    {
        if (x)
            object_free(x);
        sysmem_freehandle(memory);
    }
    MemoryWriter(const MemoryWriter &) = delete;
    MemoryWriter &operator=(const MemoryWriter &) = delete;

    /* Writes the directory and answers the collective's bytes. */
    std::string end()
    {
        EXPECT_EQ(xpcoll_endwrite(x), 0);
        object_free(x);
        x = nullptr;
        return std::string(*memory, sysmem_handlesize(memory));
    }

    t_handle memory;
    t_xpcoll *x = nullptr;
};

/* The bytes of a collective written by the writer into a memory handle; empty on failure. */
inline std::string writtenCollective(const std::vector<EntrySpec> &entries)
{
    MemoryWriter w;
    if (!w.x)
        return {};
    EXPECT_EQ(xpcoll_getvol(w.x), 0) << "a collective being written has no volume";
    for (const EntrySpec &e : entries) {
        t_handle data = sysmem_newhandle(static_cast<t_ptr_uint>(e.data.size()));
        if (!e.data.empty())
            std::memcpy(*data, e.data.data(), e.data.size());
        EXPECT_NE(xpcoll_addhandle(w.x, data, e.name.c_str(), e.type, 0, 0, e.flags, e.moddate), nullptr);
        sysmem_freehandle(data);
    }
    return w.end();
}

/* A memory collective over a copy of the bytes in a block of exactly their size (so that a read
   past them shows under the address sanitizer); the block lives as long as the holder. */
struct MemoryCollective {
    explicit MemoryCollective(const std::string &bytes, const char *name = "memory.zvc", uint32_t type = 0)
        : block(bytes.size())
    {
        if (!bytes.empty())
            std::memcpy(block.data(), bytes.data(), bytes.size());
        EXPECT_EQ(sysfile_openptrsize(block.empty() ? nullptr : block.data(), block.size(), 0, &fh), 0);
        x = xpcoll_opensysfile(name, type ? type : code("zv@c"), fh, 0, 0, nullptr);
        if (!x)
            sysfile_close(fh); // a refused directory leaves the handle with its caller
        else
            xpcoll_reference(x);
    }
    ~MemoryCollective()
    {
        if (x)
            xpcoll_dereference(x);
    }
    MemoryCollective(const MemoryCollective &) = delete;
    MemoryCollective &operator=(const MemoryCollective &) = delete;

    std::vector<char> block;
    t_filehandle fh = nullptr;
    t_xpcoll *x = nullptr;
};

/* The whole content of an entry, or "<unopened>". */
inline std::string entryBytes(t_xpcoll *x, t_xpcentry *e)
{
    t_filehandle fh = nullptr;
    if (xpcoll_openentry(x, e, &fh) != 0)
        return "<unopened>";
    std::string out;
    char buffer[4096];
    for (;;) {
        t_ptr_uint count = sizeof buffer;
        sysfile_read(fh, &count, buffer);
        if (count == 0)
            break;
        out.append(buffer, count);
    }
    sysfile_close(fh);
    return out;
}

inline std::vector<t_xpcentry *> entriesOf(t_xpcoll *x)
{
    std::vector<t_xpcentry *> out;
    for (t_atom_long i = 0, n = linklist_getsize(x->c_entries); i < n; ++i)
        out.push_back(static_cast<t_xpcentry *>(linklist_getindex(x->c_entries, i)));
    return out;
}

/* Every path below the folder, relative to it and sorted; empty when it cannot be listed. */
inline std::vector<std::string> listing(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        names.push_back(it->path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

/* Big-endian bytes and chunks, to build containers by hand. */
inline std::string be32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

inline std::string chunk(const char *type, const std::string &data)
{
    return std::string(type, 4) + be32(static_cast<uint32_t>(8 + data.size())) + data;
}

/* A property-list value for binaryPlist: text, a number, or a dictionary (keys beside values). */
struct PlistSpec {
    enum Kind { Text, Number, Dict } kind = Text;
    std::string text;
    long long number = 0;
    std::vector<std::string> keys;
    std::vector<PlistSpec> values;
};

inline PlistSpec plistText(const std::string &text) { return {PlistSpec::Text, text, 0, {}, {}}; }
inline PlistSpec plistNumber(long long n) { return {PlistSpec::Number, {}, n, {}, {}}; }
inline PlistSpec plistDict(std::vector<std::pair<std::string, PlistSpec>> entries)
{
    PlistSpec d{PlistSpec::Dict, {}, 0, {}, {}};
    for (auto &[key, value] : entries) {
        d.keys.push_back(key);
        d.values.push_back(std::move(value));
    }
    return d;
}

/* The bytes of a binary property list ("bplist00") holding the value: ASCII text as one-byte
   strings, other text as UTF-16 (two-byte units for the ones below U+10000, surrogate pairs
   above), two-byte object references and four-byte offsets. */
inline std::string binaryPlist(const PlistSpec &root)
{
    std::vector<std::string> objects;
    auto marker = [](unsigned type, std::size_t count) {
        std::string s;
        if (count < 15)
            return s + static_cast<char>((type << 4) | count);
        s += static_cast<char>((type << 4) | 0xF);
        s += '\x11';
        return s + static_cast<char>(count >> 8) + static_cast<char>(count & 0xFF);
    };
    auto ref = [](std::size_t r) { return std::string{static_cast<char>(r >> 8), static_cast<char>(r & 0xFF)}; };
    auto text = [&](const std::string &t) {
        const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            return marker(5, t.size()) + t;
        std::string units;
        for (std::size_t i = 0; i < t.size();) {
            const auto c0 = static_cast<unsigned char>(t[i]);
            const int n = c0 >= 0xF0 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC0 ? 2 : 1;
            uint32_t c = n == 1 ? c0 : c0 & (0x7F >> n);
            for (int k = 1; k < n && i + k < t.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
            i += n;
            auto unit = [&](uint32_t u) { units += static_cast<char>(u >> 8), units += static_cast<char>(u & 0xFF); };
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return marker(6, units.size() / 2) + units;
    };
    std::function<std::size_t(const PlistSpec &)> add = [&](const PlistSpec &v) -> std::size_t {
        const std::size_t index = objects.size();
        objects.emplace_back();
        if (v.kind == PlistSpec::Text) {
            objects[index] = text(v.text);
        } else if (v.kind == PlistSpec::Number) {
            objects[index] = std::string(1, '\x13') + be32(static_cast<uint32_t>(v.number >> 32)) +
                             be32(static_cast<uint32_t>(v.number));
        } else {
            std::string keyRefs, valueRefs;
            for (std::size_t i = 0; i < v.keys.size(); ++i) {
                objects.push_back(text(v.keys[i]));
                keyRefs += ref(objects.size() - 1);
                valueRefs += ref(add(v.values[i]));
            }
            objects[index] = marker(0xD, v.keys.size()) + keyRefs + valueRefs;
        }
        return index;
    };
    add(root);
    std::string out = "bplist00", table;
    for (const std::string &o : objects) {
        table += be32(static_cast<uint32_t>(out.size()));
        out += o;
    }
    const std::size_t tableAt = out.size();
    out += table;
    out += std::string(6, '\0') + '\x04' + '\x02';
    out += be32(0) + be32(static_cast<uint32_t>(objects.size())) + be32(0) + be32(0) + be32(0) +
           be32(static_cast<uint32_t>(tableAt));
    return out;
}

} // namespace zovtest

#endif
