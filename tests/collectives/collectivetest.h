/* What the collectives suites share: writing collectives into memory or into the test world,
   reading a file's bytes, and a memory collective over an exactly-sized block. */
#ifndef ZOV_TESTS_COLLECTIVES_COLLECTIVETEST_H
#define ZOV_TESTS_COLLECTIVES_COLLECTIVETEST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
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

/* The bytes of a collective written by the writer into a memory handle; empty on failure. */
inline std::string writtenCollective(const std::vector<EntrySpec> &entries)
{
    t_handle memory = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    EXPECT_EQ(sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh), 0);
    t_xpcoll *x = nullptr;
    EXPECT_EQ(xpcoll_beginwritetofilehandle("memory.zvc", 0, fh, &x), 0);
    if (!x)
        return {};
    EXPECT_EQ(xpcoll_getvol(x), 0) << "a collective being written has no volume";
    for (const EntrySpec &e : entries) {
        t_handle data = sysmem_newhandle(static_cast<t_ptr_uint>(e.data.size()));
        if (!e.data.empty())
            std::memcpy(*data, e.data.data(), e.data.size());
        EXPECT_NE(xpcoll_addhandle(x, data, e.name.c_str(), e.type, 0, 0, e.flags, e.moddate), nullptr);
        sysmem_freehandle(data);
    }
    EXPECT_EQ(xpcoll_endwrite(x), 0);
    object_free(x);
    std::string bytes(*memory, sysmem_handlesize(memory));
    sysmem_freehandle(memory);
    return bytes;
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

} // namespace zovtest

#endif
