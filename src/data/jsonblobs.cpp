/* The blob forms of dictionaries and atom arrays, and the JSON classes' place in start-up. */
#include "data/jsonblobs.h"

#include <utility>

#include "data/dictionaryinternals.h"
#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "data/stringobject.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"

namespace {

/* The writer's text for one value, handed to the caller. */
template <typename Write>
t_zov_err serialize(t_handle *blob, Write write)
{
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return ZOV_ERR_OUT_OF_MEM;
    t_zov_err err = write(writer);
    t_handle text = nullptr;
    if (err == ZOV_ERR_NONE)
        err = jsonwriter_getoutput(writer, &text);
    if (err == ZOV_ERR_NONE) {
        // Detaching must come before the writer is freed: from here the handle belongs to the
        // caller. The blob is set on this path alone, so a failed write leaves it as it was.
        jsonwriter_detachoutput(writer, 1);
        *blob = text;
    }
    object_free(writer);
    return err;
}

/* The value parsed from exactly length bytes, or the parse's error. */
t_zov_err parse(const char *text, long length, t_object **value)
{
    *value = nullptr;
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return ZOV_ERR_OUT_OF_MEM;
    t_atom result{};
    t_zov_err err = jsonreader_parse_len(reader, text, length, &result);
    object_free(reader);
    // The reader accepts only a brace or a bracket as the first mark, so a finished parse yields a
    // dictionary or an array. Blank text gives an empty atom and no error, which callers see as a
    // null value with a zero result.
    if (err == ZOV_ERR_NONE && result.a_type == ATOM_OBJECT)
        *value = result.a_w.w_obj;
    return err;
}

bool holdsObjects(const t_atomarray *a)
{
    for (t_atom_long i = 0; i < a->ac; ++i)
        if (a->av[i].a_type == ATOM_OBJECT)
            return true;
    return false;
}

// Looks both classes up by name; one that is not registered is passed over, without its messages.
void addBlobMessages()
{
    t_symbol *nobox = gensym("nobox");
    if (t_class *c = class_findbyname(nobox, gensym("dictionary"))) {
        class_addmethod(c, zov::asMethod(&dictionary_serializeblob), "serializeblob", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&dictionary_deserializeblob), "deserializeblob", ATOM_NOTCALLABLE, 0);
    }
    if (t_class *c = class_findbyname(nobox, gensym("atomarray"))) {
        class_addmethod(c, zov::asMethod(&atomarray_serializeblob), "serializeblob", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&atomarray_deserializeblob), "deserializeblob", ATOM_NOTCALLABLE, 0);
    }
}

void startJson()
{
    // Initialising the reader also runs dictionary_initclass, so the dictionary class is set up
    // before addBlobMessages looks for it by name.
    jsonreader_initclass();
    jsonwriter_initclass();
    addBlobMessages();
}

} // namespace

namespace zov::data {

void addJsonStartup() { obex_add_registration_step(zov::ObexStep::Dictionaries, &startJson); }

} // namespace zov::data

extern "C" {

t_zov_err dictionary_serializeblob(t_dictionary *d, t_handle *blob)
{
    if (!d || !blob)
        return ZOV_ERR_GENERIC;
    return serialize(blob, [d](t_jsonwriter *w) { return jsonwriter_writedictionary(w, d); });
}

t_zov_err dictionary_deserializeblob(t_dictionary *d, long size, const char *text)
{
    if (!d || !text)
        return ZOV_ERR_GENERIC;
    t_object *value = nullptr;
    t_zov_err err = parse(text, size, &value);
    if (!value)
        return err;
    // A top-level array is valid JSON but no dictionary: it is freed, the given dictionary stays
    // as it was, and the result is still the parse's.
    if (object_classname(value) != zov::data::dictionaryNames().dictionary) {
        zov::data::freeValueDeep(value);
        return err;
    }
    /* The parsed containers come unlocked; the dictionary keeps the locking it had. */
    auto *parsed = reinterpret_cast<t_dictionary *>(value);
    // The flag sits on the linked list, which the swap below moves to the other dictionary, so it
    // has to be read first.
    const long wasReadonly = d->d_linklist && d->d_linklist->readonly ? 1 : 0;
    std::swap(d->d_hashtab, parsed->d_hashtab);
    std::swap(d->d_linklist, parsed->d_linklist);
    dictionary_readonly(d, wasReadonly);
    // The parsed object now holds the old contents; it is set unlocked again because freeing it is
    // all that remains.
    dictionary_readonly(parsed, 1);
    zov::data::freeValueDeep(value);
    return err;
}

t_zov_err atomarray_serializeblob(t_atomarray *x, t_handle *blob)
{
    if (!x || !blob)
        return ZOV_ERR_GENERIC;
    return serialize(blob, [x](t_jsonwriter *w) { return jsonwriter_writeatomarray(w, x); });
}

t_zov_err atomarray_deserializeblob(t_atomarray *x, long length, const char *text)
{
    if (!x || !text)
        return ZOV_ERR_GENERIC;
    t_object *value = nullptr;
    t_zov_err err = parse(text, length, &value);
    if (!value)
        return err;
    if (object_classname(value) != zov::data::dictionaryNames().atomarray) {
        zov::data::freeValueDeep(value);
        return err;
    }
    /* The old atoms go with the parsed array, which lets them go as this array would have;
       this array now owns the containers the parse made. */
    auto *parsed = reinterpret_cast<t_atomarray *>(value);
    // Swapping count and vector together keeps them matched, and x itself stays at its address for
    // whoever holds it.
    std::swap(x->ac, parsed->ac);
    std::swap(x->av, parsed->av);
    atomarray_flags(parsed, atomarray_getflags(x));
    // Done before the ownership check, since a string still held as an object would count as one
    // there: [1, "a"] becomes a long and a symbol and leaves the flags alone, while [1, {}] sets
    // FREECHILDREN.
    for (t_atom_long i = 0; i < x->ac; ++i)
        string_toatom(x->av + i);
    if (holdsObjects(x))
        atomarray_flags(x, atomarray_getflags(x) | ATOMARRAY_FLAG_FREECHILDREN);
    zov::data::freeValueDeep(value);
    return err;
}

} // extern "C"
