/* Dictionaries in files.

   dictionary_read answers -1 for a file that holds no value at all (empty or cut short before
   any value), and no dictionary. */
#include "files/dictionaryfiles.h"

#include <mutex>

#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

constexpr uint32_t kJsonType = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';

using YamlRead = t_zov_err (*)(t_object *, const char *, short, t_dictionary **);
using YamlWrite = t_zov_err (*)(t_object *, const t_dictionary *, const char *, short);

/* The "yaml" object and its two functions, made on first use and kept; guarded by lock. */
struct YamlBinding {
    std::mutex lock;
    t_object *object = nullptr;
    YamlRead read = nullptr;
    YamlWrite write = nullptr;
};

YamlBinding &yaml()
{
    static YamlBinding *const binding = new YamlBinding;
    return *binding;
}

/* Tries to make the object while there is none; answers the functions known now. Both
   YAML calls answer -1 unless both functions are there. */
void dictionary_yaml_init(YamlRead *read, YamlWrite *write)
{
    YamlBinding &y = yaml();
    std::lock_guard<std::mutex> hold(y.lock);
    if (!y.object) {
        y.object = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("yaml"), 0, nullptr));
        if (y.object) {
            // The methods are called with their own prototypes, not through the variadic type.
            y.read = reinterpret_cast<YamlRead>(
                reinterpret_cast<void (*)()>(zgetfn(y.object, gensym("dictionary_yamlread"))));
            y.write = reinterpret_cast<YamlWrite>(
                reinterpret_cast<void (*)()>(zgetfn(y.object, gensym("dictionary_yamlwrite"))));
        }
    }
    *read = y.read;
    *write = y.write;
}

/* The text of a whole file in a new handle; the file's error. */
t_zov_err readWholeText(const char *filename, short path, t_handle *out)
{
    t_filehandle fh = nullptr;
    t_zov_err err = path_opensysfile(filename, path, &fh, PATH_READ_PERM);
    if (err)
        return err;
    t_handle text = sysmem_newhandle(0);
    err = text ? sysfile_readtextfile(fh, text, 0, 0) : t_zov_err(ZOV_ERR_OUT_OF_MEM);
    sysfile_close(fh);
    if (err) {
        if (text)
            sysmem_freehandle(text);
        return err;
    }
    *out = text;
    return 0;
}

} // namespace

namespace zov::files {

t_zov_err writeJsonFile(t_jsonwriter *writer, const char *filename, short path)
{
    t_handle text = nullptr;
    t_zov_err err = jsonwriter_getoutput(writer, &text);
    if (!err) {
        err = writeTextFileAtomically(path, filename, kJsonType, text, TEXT_LB_NATIVE);
        if (err)
            error("error %d writing %s", static_cast<int>(err), filename);
    }
    return err;
}

} // namespace zov::files

extern "C" {

t_zov_err dictionary_read(const char *filename, short path, t_dictionary **d)
{
    if (!d)
        return -1;
    *d = nullptr;
    if (!filename)
        return -1;
    t_handle text = nullptr;
    if (t_zov_err err = readWholeText(filename, path, &text))
        return err;
    t_jsonreader *reader = jsonreader_new();
    if (!reader) {
        sysmem_freehandle(text);
        return -1;
    }
    t_atom_long length = static_cast<t_atom_long>(sysmem_handlesize(text));
    sysmem_nullterminatehandle(text);
    t_atom result;
    t_zov_err err = jsonreader_parse_len(reader, *text, length, &result);
    if (err) {
        char description[JSONREADER_ERRORSTRING_SIZE];
        jsonreader_errorstring(reader, *text, description);
        cpost("dictionary_read error in %s:\n", filename);
        cpost("%s", description);
        cpost("\n");
    } else if (result.a_type != ATOM_OBJECT || !result.a_w.w_obj) {
        err = -1; // the text ended before a value: nothing was read
    } else if (object_classname(result.a_w.w_obj) == gensym("dictionary")) {
        *d = reinterpret_cast<t_dictionary *>(result.a_w.w_obj);
    } else {
        object_free(result.a_w.w_obj); // a top-level array is no dictionary
    }
    object_free(reader);
    sysmem_freehandle(text);
    return err;
}

t_zov_err dictionary_write(t_dictionary *d, const char *filename, short path)
{
    if (!d || !filename)
        return -1;
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return ZOV_ERR_OUT_OF_MEM;
    t_zov_err err = jsonwriter_writedictionary(writer, d);
    if (!err)
        err = zov::files::writeJsonFile(writer, filename, path);
    object_free(writer);
    return err;
}

t_zov_err dictionary_read_yaml(const char *filename, short path, t_dictionary **d)
{
    YamlRead read = nullptr;
    YamlWrite write = nullptr;
    dictionary_yaml_init(&read, &write);
    if (!read || !write)
        return -1;
    return read(yaml().object, filename, path, d);
}

t_zov_err dictionary_write_yaml(const t_dictionary *d, const char *filename, short path)
{
    YamlRead read = nullptr;
    YamlWrite write = nullptr;
    dictionary_yaml_init(&read, &write);
    if (!read || !write)
        return -1;
    return write(yaml().object, d, filename, path);
}

} // extern "C"
