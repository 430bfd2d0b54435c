/* External bundle properties and the factory version check.

   A bundle describes itself in "Contents/Info.plist" (XML or binary, read by propertylist.h): its
   dictionary "OSTObjectProperties" of text keys and values, and its "CFBundleVersion". The
   plist is outside bytes: files over 1 MB are not read, keys over 255 bytes and values over
   511 are dropped. A file name's properties are read once, on the first question, and kept
   for the run whatever folder later questions name. */

#include "collectives/bundleproperties.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "collectives/collectiveinternal.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"

namespace zov::collectives {
namespace {

constexpr std::size_t kMaxKeyBytes = 255;
constexpr std::size_t kMaxValueBytes = 511;
constexpr unsigned kProgramVersion = 7 * 256 + 0 * 16 + 6;

t_hashtab *cache()
{
    static t_hashtab *table = [] {
        t_hashtab *t = hashtab_new(0);
        hashtab_flags(t, OBJ_FLAG_REF);
        return t;
    }();
    return table;
}

/* The bundle's Info.plist, parsed; null when it cannot be read. */
std::unique_ptr<PlistNode> readInfo(const char *name, short path)
{
    char folder[4096];
    if (!name || path_toabsolutesystempath(path, name, folder))
        return nullptr;
    std::ifstream in(std::string(folder) + "/Contents/Info.plist", std::ios::binary);
    if (!in)
        return nullptr;
    std::string bytes;
    bytes.resize(kMaxPlistBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty() || bytes.size() > kMaxPlistBytes)
        return nullptr;
    return plistFromBytes(bytes.data(), bytes.size());
}

std::string stringOf(const PlistNode *node)
{
    return node && node->kind == PlistNode::Kind::String ? node->text : std::string();
}

/* The file's table, read on the first question; null when it is not (yet) readable. */
t_hashtab *propertiesOf(const char *filename, short path)
{
    if (!filename)
        return nullptr;
    t_object *held = nullptr;
    if (hashtab_lookup(cache(), gensym(filename), &held) == 0)
        return reinterpret_cast<t_hashtab *>(held);
    t_hashtab *table = hashtab_new(0);
    hashtab_flags(table, OBJ_FLAG_DATA);
    if (classfilename_readproperties(filename, path, table)) {
        hashtab_chuck(table);
        return nullptr;
    }
    hashtab_store(cache(), gensym(filename), reinterpret_cast<t_object *>(table));
    return table;
}

/* Up to three decimal numbers separated by "."; missing ones are 0. */
void parseVersion(const std::string &text, unsigned parts[3])
{
    parts[0] = parts[1] = parts[2] = 0;
    std::size_t at = 0;
    for (int i = 0; i < 3 && at < text.size(); ++i) {
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            if (value > 0xFFFFFF)
                value = 0xFFFFFF; // a longer number only has to stay large, not exact
            ++at;
        }
        parts[i] = value;
        if (at >= text.size() || text[at] != '.')
            break;
        ++at;
    }
}

} // namespace

long readObjectProperties(const PlistNode *root, t_hashtab *table)
{
    if (!root || root->kind != PlistNode::Kind::Dict || !table)
        return -1;
    const PlistNode *properties = root->find("OSTObjectProperties");
    if (!properties || properties->kind != PlistNode::Kind::Dict)
        return 0;
    for (std::size_t i = 0; i < properties->keys.size(); ++i) {
        const std::string &key = properties->keys[i];
        const PlistNode *value = properties->values[i].get();
        if (key.size() <= kMaxKeyBytes && value->kind == PlistNode::Kind::String && value->text.size() <= kMaxValueBytes)
            hashtab_store(table, gensym(key.c_str()), reinterpret_cast<t_object *>(gensym(value->text.c_str())));
    }
    return 0;
}

std::string bundleVersion(const PlistNode *root)
{
    if (!root || root->kind != PlistNode::Kind::Dict)
        return {};
    return stringOf(root->find("CFBundleVersion"));
}

long compareWithProgram(const std::string &version, unsigned parts[3])
{
    parseVersion(version, parts);
    const unsigned value = parts[0] * 256 + parts[1] * 16 + parts[2];
    return value == kProgramVersion ? 0 : value > kProgramVersion ? 1 : -1;
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

long classfilename_doreadproperties(const char *name, short path, t_hashtab *table)
{
    const std::unique_ptr<PlistNode> root = readInfo(name, path);
    return root ? readObjectProperties(root.get(), table) : -1;
}

long classfilename_readproperties(const char *filename, short path, t_hashtab *table)
{
    if (!filename || std::strlen(filename) >= 2048)
        return -1;
    char located[2048];
    std::strcpy(located, filename);
    if (!path) {
        const uint32_t types[] = {fourcc("iLaX")};
        uint32_t type = 0;
        if (locatefile_extended(located, &path, &type, types, 1))
            return -1;
    }
    return classfilename_doreadproperties(located, path, table);
}

t_symbol *classfilename_getproperty_forfile(const char *filename, short path, t_symbol *property)
{
    t_hashtab *table = property ? propertiesOf(filename, path) : nullptr;
    t_object *value = nullptr;
    if (!table || hashtab_lookup(table, property, &value))
        return nullptr;
    return reinterpret_cast<t_symbol *>(value);
}

t_symbol *classfilename_getproperty(const char *filename, t_symbol *property)
{
    return classfilename_getproperty_forfile(filename, 0, property);
}

t_symbol *class_getproperty(t_class *c, t_symbol *property)
{
    if (!c || !c->c_filename)
        return nullptr;
    const std::string bundle = std::string(c->c_filename->s_name) + ".zvo";
    return classfilename_getproperty(bundle.c_str(), property);
}

// No system bundle objects exist here: bundles are plain folders read by path.
void *classfilename_loadbundle(const char *, short) { return nullptr; }

} // extern "C"

namespace zov::collectives {

long verifyVersion(const char *name, short path, const char *classname, long report)
{
    if (!path || !name)
        return 0;
    t_symbol *factory = classfilename_getproperty_forfile(name, path, gensym("ostfactoryexternal"));
    if (factory != gensym("yes"))
        return 0;
    const std::string version = bundleVersion(readInfo(name, path).get());
    if (version.empty())
        return 0;
    unsigned parts[3];
    const long result = compareWithProgram(version, parts);
    if (result && report) {
        bug("You are using %s version of '%s' (%u.%u.%u) than was shipped with Zov %d.%d.%d.",
            result > 0 ? "a newer" : "an older", classname ? classname : "", parts[0], parts[1], parts[2], 7, 0, 6);
        bug("Please verify your installation and your search paths.");
    }
    return result;
}

} // namespace zov::collectives
