/* A bundle is a folder; its code is one shared object opened by full path only, so that the
   loader never looks for it elsewhere, bound now and offered to no later library. An entry point
   counts only when it is a function defined in that object itself: a data symbol of the name
   would end the program when called, and a name found in a library the framework uses is not
   the framework's entry. */
#include "apibind/gluebinding.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

#include "apibind/installers.h"
#include "platform/bundle.h"

struct _gluebundle {
    std::string folder;
    void *code = nullptr; /* dlopen handle once loaded */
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

bool loadCode(t_gluebundle *bundle)
{
    std::string path = bundle->folder + "/" + glueCodeName;
    bundle->code = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return bundle->code != nullptr;
}

/* The function named so that the framework's own code defines, else null. */
void *entryPoint(t_gluebundle *bundle, const char *name)
{
    void *address = dlsym(bundle->code, name);
    if (!address)
        return nullptr;
    Dl_info info;
    void *entry = nullptr;
    if (!dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry)
        return nullptr;
    const auto *symbol = static_cast<const ElfW(Sym) *>(entry);
    if (ELF64_ST_TYPE(symbol->st_info) != STT_FUNC || !info.dli_sname || std::strcmp(info.dli_sname, name) != 0)
        return nullptr;
    struct link_map *map = nullptr;
    if (dlinfo(bundle->code, RTLD_DI_LINKMAP, &map) != 0 || !map || !info.dli_fname ||
        std::strcmp(map->l_name, info.dli_fname) != 0)
        return nullptr;
    return address;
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
            return new t_gluebundle{path, nullptr};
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
