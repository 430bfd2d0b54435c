/* A bundle is a folder; its code is one shared object opened by full path only, so that the
   loader never looks for it elsewhere, bound now and offered to no later library. An entry point
   counts only when it is a function defined in that object itself: a data symbol of the name
   would end the program when called, and a name found in a library the framework uses is not
   the framework's entry. The entries are found in the object's own dynamic symbol table through
   its hash table, which answers the name, its type and whether it is defined there at once:
   dlsym searches the libraries it uses as well, and telling a symbol's type after it with
   dladdr1 scans the whole table, which for some two thousand entries made the binding forty
   times slower than the loader binding the same names. */
#include "apibind/gluebinding.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "apibind/installers.h"
#include "platform/bundle.h"

/* The loaded code's dynamic symbol table, found from its dynamic section once it is loaded. */
struct SymbolTable {
    ElfW(Addr) base = 0;
    const ElfW(Sym) *symbols = nullptr;
    const char *names = nullptr;
    const uint32_t *gnuHash = nullptr;
    const ElfW(Word) *sysvHash = nullptr;
};

struct _gluebundle {
    std::string folder;
    void *code = nullptr; /* dlopen handle once loaded */
    SymbolTable table;
};

namespace zov::apibind {

namespace {

/* Main thread: start-up and shut-down. */
t_gluebundle *s_machoglue_bundle = nullptr;
std::optional<FrameworkFolders> g_foldersForTests;

bool isFolder(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/* The loader relocates the addresses of its dynamic section in place on this platform; an
   address below the load base is still an offset. */
template <typename T>
const T *tableAt(ElfW(Addr) base, ElfW(Addr) address)
{
    return reinterpret_cast<const T *>(address < base ? base + address : address);
}

SymbolTable symbolTable(void *code)
{
    SymbolTable table;
    struct link_map *map = nullptr;
    if (dlinfo(code, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld)
        return table;
    table.base = map->l_addr;
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB)
            table.symbols = tableAt<ElfW(Sym)>(table.base, d->d_un.d_ptr);
        else if (d->d_tag == DT_STRTAB)
            table.names = tableAt<char>(table.base, d->d_un.d_ptr);
        else if (d->d_tag == DT_GNU_HASH)
            table.gnuHash = tableAt<uint32_t>(table.base, d->d_un.d_ptr);
        else if (d->d_tag == DT_HASH)
            table.sysvHash = tableAt<ElfW(Word)>(table.base, d->d_un.d_ptr);
    }
    return table;
}

const ElfW(Sym) *findGnu(const SymbolTable &t, const char *name)
{
    uint32_t hash = 5381;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c)
        hash = hash * 33 + *c;
    const uint32_t buckets = t.gnuHash[0], first = t.gnuHash[1], bloomWords = t.gnuHash[2];
    if (buckets == 0)
        return nullptr;
    const auto *bucket = reinterpret_cast<const uint32_t *>(reinterpret_cast<const ElfW(Addr) *>(t.gnuHash + 4) + bloomWords);
    const uint32_t *chain = bucket + buckets;
    uint32_t index = bucket[hash % buckets];
    if (index < first)
        return nullptr;
    for (;; ++index) {
        uint32_t entry = chain[index - first];
        if ((entry | 1) == (hash | 1) && std::strcmp(name, t.names + t.symbols[index].st_name) == 0)
            return &t.symbols[index];
        if (entry & 1)
            return nullptr;
    }
}

const ElfW(Sym) *findSysv(const SymbolTable &t, const char *name)
{
    uint32_t hash = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; ++c) {
        hash = (hash << 4) + *c;
        uint32_t high = hash & 0xf0000000u;
        if (high)
            hash ^= high >> 24;
        hash &= ~high;
    }
    const ElfW(Word) buckets = t.sysvHash[0];
    if (buckets == 0)
        return nullptr;
    const ElfW(Word) *bucket = t.sysvHash + 2, *chain = bucket + buckets;
    for (ElfW(Word) i = bucket[hash % buckets]; i != STN_UNDEF; i = chain[i])
        if (std::strcmp(name, t.names + t.symbols[i].st_name) == 0)
            return &t.symbols[i];
    return nullptr;
}

bool loadCode(t_gluebundle *bundle)
{
    std::string path = bundle->folder + "/" + glueCodeName;
    bundle->code = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (bundle->code)
        bundle->table = symbolTable(bundle->code);
    return bundle->code != nullptr;
}

/* The function named so that the framework's own code defines, else null. */
void *entryPoint(t_gluebundle *bundle, const char *name)
{
    const SymbolTable &t = bundle->table;
    if (!t.symbols || !t.names)
        return nullptr;
    const ElfW(Sym) *symbol = t.gnuHash ? findGnu(t, name) : t.sysvHash ? findSysv(t, name) : nullptr;
    if (!symbol || symbol->st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol->st_info) != STT_FUNC ||
        ELF64_ST_BIND(symbol->st_info) == STB_LOCAL)
        return nullptr;
    return reinterpret_cast<void *>(t.base + symbol->st_value);
}

} // namespace

FrameworkFolders frameworkFolders()
{
    if (g_foldersForTests)
        return *g_foldersForTests;
    FrameworkFolders folders;
    std::string exe = zov::platform::executablePath();
    std::string::size_type slash = exe.rfind('/');
    if (slash != std::string::npos)
        folders.privateFolder = exe.substr(0, slash) + "/Frameworks";
    folders.systemFolder = "/usr/lib/zov/Frameworks";
    return folders;
}

void setFrameworkFoldersForTests(const FrameworkFolders *folders)
{
    if (folders)
        g_foldersForTests = *folders;
    else
        g_foldersForTests.reset();
}

std::string boundFrameworkFolder() { return s_machoglue_bundle ? s_machoglue_bundle->folder : std::string(); }

bool glueCodeLoaded() { return s_machoglue_bundle && s_machoglue_bundle->code; }

void runInstaller(int installer)
{
    if (!s_machoglue_bundle || !s_machoglue_bundle->code)
        return;
    std::size_t count = 0;
    const InstalledName *names = installedNames(&count);
    char entry[256];
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].installer != installer || !names[i].address)
            continue;
        /* the longest installed name has 48 characters: the buffer always holds it */
        std::strcpy(entry, "fset_");
        std::strncat(entry, names[i].name, sizeof entry - std::strlen(entry) - 1);
        if (auto set = reinterpret_cast<void (*)(void *)>(entryPoint(s_machoglue_bundle, entry)))
            set(names[i].address);
    }
}

} // namespace zov::apibind

using namespace zov::apibind;

extern "C" {

t_gluebundle *machoglue_get(const char *name)
{
    if (!name || !*name)
        return nullptr;
    FrameworkFolders folders = frameworkFolders();
    for (const std::string *folder : {&folders.privateFolder, &folders.systemFolder}) {
        if (folder->empty())
            continue;
        std::string path = *folder + "/" + name;
        if (isFolder(path))
            return new t_gluebundle{path, nullptr, {}};
    }
    return nullptr;
}

void machoglue_init(void)
{
    s_machoglue_bundle = machoglue_get(glueFrameworkName);
    if (!s_machoglue_bundle || !loadCode(s_machoglue_bundle))
        return;
    if (auto abiSet = reinterpret_cast<void (*)(long)>(entryPoint(s_machoglue_bundle, "abi_set")))
        abiSet(1);
#define ZOV_INSTALLER(installer) installer();
#include "apibind/installers.def"
}

void machoglue_close(void)
{
    if (!s_machoglue_bundle)
        return;
    if (s_machoglue_bundle->code)
        dlclose(s_machoglue_bundle->code);
    delete s_machoglue_bundle;
    s_machoglue_bundle = nullptr;
}

} // extern "C"
