/* Reading device files and building their patcher.

   A block longer than what remains of its file is damage, never allocated. A collective inside a
   device file (a frozen device) is opened from a copy of its bytes and its first file is the
   patcher, which gets the collective's volume and the collective itself as prototype
   attributes. Device patchers get no object prototype until the patcher layer has
   jpatcher_setobexprototype. */
#include "files/devicefiles.h"

#include <cstring>
#include <string>

#include "data/jsonreader.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/loaderstate.h"
#include "files/patcherload.h"
#include "files/projectservices.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

using zov::files::typeCode;

bool readExactly(t_filehandle fh, void *buffer, t_ptr_uint count)
{
    t_ptr_uint got = count;
    return sysfile_read(fh, &got, buffer) == 0 && got == count;
}

bool readTag(t_filehandle fh, uint32_t *tag)
{
    unsigned char b[4];
    if (!readExactly(fh, b, 4))
        return false;
    *tag = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

bool readLength(t_filehandle fh, uint32_t *length)
{
    unsigned char b[4];
    if (!readExactly(fh, b, 4))
        return false;
    *length = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

/* The bytes left after the current position: a length beyond them is a damaged block, and
   allocating it first would let a 12-byte file ask for 4 GB. */
uint64_t bytesLeft(t_filehandle fh)
{
    uint64_t eof = 0, position = 0;
    if (sysfile_geteof_64(fh, &eof) || sysfile_getpos_64(fh, &position) || position > eof)
        return 0;
    return eof - position;
}

t_dictionary *deviceLoadDictionary()
{
    for (t_eventcontext *ec = eventcontext_get(); ec; ec = ec->ec_previous)
        if (ec->ec_class == EVENTCONTEXT_CLASS_LOADING && ec->ec_variant == EVENTCONTEXT_VARIANT_AZVD)
            return reinterpret_cast<t_dictionary *>(ec->ec_object);
    return nullptr;
}

/* The application object's version check, a native message asked with the saved major
   version (5.1.8 when the patcher records none); 0 (accepted) when there is no application
   object or it lacks the check. */
long checkVersion(t_dictionary *outer)
{
    t_object *inner = nullptr;
    if (!outer || dictionary_getdictionary(outer, gensym("patcher"), &inner) || !inner)
        return 0;
    t_atom_long major = 5;
    t_object *version = nullptr;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(inner), gensym("appversion"), &version) == 0 &&
        version)
        dictionary_getdeflong(reinterpret_cast<t_dictionary *>(version), gensym("major"), &major, 5);
    t_object *app = zov::symbol_bound_object(gensym("zov"));
    if (!app || !object_getmethod(app, gensym("checkpatcherversion")))
        return 0;
    return reinterpret_cast<t_atom_long>(
        object_method(app, gensym("checkpatcherversion"), reinterpret_cast<void *>(major)));
}

/* Parses the patcher text for its saved version and asks the application's check; true when
   the device is refused. */
bool refusedByVersion(const char *data, t_ptr_int length)
{
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return true;
    t_atom parsed;
    atom_setlong(&parsed, 0);
    jsonreader_parse_len(reader, data, length, &parsed);
    object_free(reader); // jsonreader_free is the class's free method, not the release
    t_object *top = atom_gettype(&parsed) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&parsed)) : nullptr;
    const long refused =
        top && object_classname(top) == gensym("dictionary") ? checkVersion(reinterpret_cast<t_dictionary *>(top)) : 0;
    if (top)
        zov::data::freeValueDeep(top);
    return refused != 0;
}

/* A collective patcher block: opened from a copy of its bytes (the collective keeps its
   container), held by one reference the caller gives back, and its first file read whole. */
bool openDeviceCollective(const char *name, const char *data, t_ptr_int length, t_xpcoll **collective,
                          std::string *text)
{
    t_handle copy = sysmem_newhandle(length);
    t_filehandle fh = nullptr;
    if (!copy)
        return false;
    std::memcpy(*copy, data, static_cast<std::size_t>(length));
    if (sysfile_openhandle(copy, FILEHANDLE_FREEMEMORY, &fh) || !fh) {
        sysmem_freehandle(copy);
        return false;
    }
    t_xpcoll *x = xpcoll_opensysfile(name, typeCode("zv@c"), fh, 0, 0, nullptr);
    if (!x) {
        sysfile_close(fh); // a directory that did not read leaves the handle with its caller
        return false;
    }
    xpcoll_reference(x);
    t_filehandle first = nullptr;
    if (zov::files::collectiveOpenFirstEntry(x, &first) || !first) {
        xpcoll_dereference(x);
        return false;
    }
    char buffer[65536];
    for (;;) {
        t_ptr_uint count = sizeof buffer;
        sysfile_read(first, &count, buffer);
        if (count == 0)
            break;
        text->append(buffer, count);
    }
    sysfile_close(first);
    if (text->empty()) {
        xpcoll_dereference(x);
        return false;
    }
    *collective = x;
    return true;
}

} // namespace

extern "C" {

long loader_loadazvd_nextblock_oftype(t_filehandle fh, uint32_t *tag, uint32_t *length, t_handle *data)
{
    const uint32_t wanted = tag ? *tag : 0;
    auto fail = [&] {
        if (tag)
            *tag = 0;
        if (length)
            *length = 0;
        if (data)
            *data = nullptr;
        return -1L;
    };
    uint32_t found = 0, size = 0;
    if (!fh || !readTag(fh, &found))
        return fail();
    for (;;) {
        if (!readLength(fh, &size) || size > bytesLeft(fh))
            return fail();
        if (wanted == 0 || found == wanted)
            break;
        if (sysfile_setpos_64(fh, SYSFILE_FROMMARK, size) || !readTag(fh, &found))
            return fail();
    }
    t_handle h = sysmem_newhandle(size);
    if (!h || (size && !readExactly(fh, *h, size))) {
        if (h)
            sysmem_freehandle(h);
        return fail();
    }
    if (tag)
        *tag = found;
    if (length)
        *length = size;
    if (data)
        *data = h;
    else
        sysmem_freehandle(h);
    return 0;
}

long loader_loadazvd_tohandle(const char *name, short path, t_handle *data)
{
    if (data)
        *data = nullptr;
    t_filehandle fh = nullptr;
    if (!name || path_opensysfile(name, path, &fh, PATH_READ_PERM) || !fh)
        return -1;
    uint32_t tag = typeCode("ampf"), length = 0;
    t_handle block = nullptr;
    bool sawKind = false;
    if (loader_loadazvd_nextblock_oftype(fh, &tag, &length, &block) == 0) {
        sawKind = true;
        if (length >= 4) {
            const char *k = *block;
            const bool known = k[0] == k[1] && k[1] == k[2] && k[2] == k[3] && (k[0] == 'a' || k[0] == 'i' || k[0] == 'm');
            if (t_dictionary *info = deviceLoadDictionary(); known && info)
                dictionary_appendlong(info, gensym("azvdtype"), 0x01010101L * static_cast<unsigned char>(k[0]));
        }
        sysmem_freehandle(block);
    }
    long result = -1;
    if (sawKind) {
        tag = typeCode("ptch");
        if (loader_loadazvd_nextblock_oftype(fh, &tag, &length, &block) == 0) {
            if (data)
                *data = block;
            else
                sysmem_freehandle(block);
            result = 0;
        }
    }
    sysfile_close(fh);
    return result;
}

t_object *lowload_jpatcher_fromazvd_data(const char *name, const char *data, t_ptr_int length, t_hashtab *attributes)
{
    if (!data || length <= 0)
        return nullptr;
    uint32_t kind = 0;
    fileformat_sniffdata(data, static_cast<t_ptr_uint>(length), &kind, nullptr, 0);
    t_xpcoll *collective = nullptr;
    std::string text;
    if (kind == typeCode("zv@c")) {
        if (!openDeviceCollective(name, data, length, &collective, &text))
            return nullptr;
        data = text.data();
        length = static_cast<t_ptr_int>(text.size());
    }
    t_object *made = nullptr;
    t_hashtab *table = attributes ? attributes : hashtab_new(0);
    if (table && !refusedByVersion(data, length)) {
        if (collective) {
            hashtab_storeflags(table, gensym("vol"), reinterpret_cast<t_object *>(t_ptr_int(xpcoll_getvol(collective))),
                               OBJ_FLAG_DATA);
            hashtab_storeflags(table, gensym("collective"), reinterpret_cast<t_object *>(collective), OBJ_FLAG_REF);
            if (t_dictionary *info = deviceLoadDictionary())
                dictionary_appendobject_flags(info, gensym("collective"), reinterpret_cast<t_object *>(collective),
                                              DICTIONARY_ENTRY_NOT_OWNED);
        }
        made = lowload_jpatcher_frombuffer_withobexprototype(data, length, table);
        if (t_dictionary *info = deviceLoadDictionary(); info && made)
            dictionary_appendobject_flags(info, gensym("patcher"), made, DICTIONARY_ENTRY_NOT_OWNED);
    }
    if (!attributes && table)
        hashtab_chuck(table);
    if (collective)
        xpcoll_dereference(collective);
    return made;
}

long fileutils_is_lowload_azvd(void) { return deviceLoadDictionary() ? 1 : 0; }

t_dictionary *fileutils_get_azvd_info(void) { return deviceLoadDictionary(); }

} // extern "C"

namespace zov::files {

t_object *loadDeviceFile(const char *name, short path)
{
    t_dictionary *info = dictionary_new();
    if (!info)
        return nullptr;
    dictionary_appendsym(info, gensym("name"), gensym(name));
    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, EVENTCONTEXT_VARIANT_AZVD, 0, reinterpret_cast<t_object *>(info));
    t_handle block = nullptr;
    t_object *made = nullptr;
    if (loader_loadazvd_tohandle(name, path, &block) == 0 && block) {
        t_hashtab *table = hashtab_new(0);
        hashtab_storeflags(table, gensym("###pluginvol###"), reinterpret_cast<t_object *>(t_ptr_int(path)),
                           OBJ_FLAG_DATA);
        hashtab_storeflags(table, gensym("###pluginfilename###"), reinterpret_cast<t_object *>(gensym(name)),
                           OBJ_FLAG_DATA);
        // The device project the patcher embeds is named after the device.
        hashtab_storeflags(table, gensym("##devicename##"), reinterpret_cast<t_object *>(gensym(name)), OBJ_FLAG_DATA);
        hashtab_storeflags(table, gensym("##attributedefiner##"), nullptr, OBJ_FLAG_DATA);
        made = lowload_jpatcher_fromazvd_data(name, *block, static_cast<t_ptr_int>(sysmem_handlesize(block)), table);
        hashtab_chuck(table);
        sysmem_freehandle(block);
    }
    eventcontext_end();
    object_free(info);
    return made;
}

} // namespace zov::files
