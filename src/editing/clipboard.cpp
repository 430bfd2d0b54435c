/* The class "clipboard". Menu enabling asks for data types and object counts all the time:
   both come from one read of the clipboard text per change of its change count, kept for the
   whole process. Reading and writing patcher data go to the clipboard each time. */
#include "editing/clipboard.h"

#include <cstring>
#include <mutex>
#include <string>

#include "data/jsonreader.h"
#include "data/jsonwriter.h"
#include "editing/clipboardnew.h"
#include "editing/systemclip.h"
#include "files/compressedtext.h"
#include "kernel/console.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zov::editing::systemClipboardText;

// Binds the messages of the clipboard object to the system clipboard, with the text forms
// themselves judged and converted by the clipboardtext functions. Questions about types and counts
// go through summary(), while the data messages fetch the text again and pass it to a converter.
// Writers convert first and put the result on the clipboard last, so a failed conversion leaves
// the old contents in place. Instances carry no state, so the handlers ignore their object
// argument or only pass it on. clipboard_initclass must run before an instance can be made.
t_class *g_clipboardClass = nullptr;

/* What one read of the clipboard tells, and the change count it was read at. */
struct Summary {
    // Needed beside the change count: a clipboard whose count is 0 would otherwise match the
    // initial value and never be read.
    bool read = false;
    t_atom_long change = 0;
    long types = 0;
    long count = 0;
};
std::mutex g_summaryLock;
Summary g_summary; /* guarded by g_summaryLock */

// The change count is taken before the text. If the clipboard changes between the two, the newer
// text is stored under the older count, so the next call sees a difference and reads again; the
// other order could keep stale text as current. The lock is held through the read, so a second
// caller waits and reuses the result, and the return is a copy that needs no lock.
Summary summary()
{
    t_atom_long change = systemclip_changenumber();
    std::lock_guard<std::mutex> hold(g_summaryLock);
    if (!g_summary.read || g_summary.change != change) {
        const std::string text = systemClipboardText();
        g_summary.read = true;
        g_summary.change = change;
        g_summary.types = zov::editing::clipboardTypeBits(text);
        // Images have no part in the text's type bits, so this bit is added separately and can
        // stand alone when there is no text.
        if (systemclip_getimage(nullptr) == 0)
            g_summary.types |= CLIPBOARD_TYPE_IMAGE;
        g_summary.count = zov::editing::clipboardObjectCount(text);
    }
    return g_summary;
}

t_clipboard *clipboardNew()
{
    return static_cast<t_clipboard *>(object_alloc(g_clipboardClass));
}

// One shared bit is enough: for patcher text, asking for message text or patcher together answers
// 1.
long hasDataType(t_clipboard *x, long bits) { return (clipboard_datatypes(x) & bits) != 0 ? 1 : 0; }

long objectCount(t_clipboard *) { return summary().count; }

/* The reader's value when it is a dictionary; anything else is freed. Parse errors are posted. */
t_zov_err parseDictionary(const std::string &json, t_dictionary **out)
{
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return ZOV_ERR_OUT_OF_MEM;
    t_atom result{};
    t_zov_err err = jsonreader_parse_len(reader, json.data(), static_cast<t_atom_long>(json.size()), &result);
    if (err) {
        char description[JSONREADER_ERRORSTRING_SIZE];
        jsonreader_errorstring(reader, json.c_str(), description);
        error("clipboard JSON conversion");
        error("%s", description);
    }
    // Freed on both paths, but only after the error description has been taken from it.
    object_free(reader);
    if (err)
        return err;
    if (result.a_type != ATOM_OBJECT)
        return ZOV_ERR_GENERIC;
    t_object *value = result.a_w.w_obj;
    if (object_classname(value) != gensym("dictionary")) {
        zov::data::freeValueDeep(value);
        return ZOV_ERR_GENERIC;
    }
    *out = reinterpret_cast<t_dictionary *>(value);
    return ZOV_ERR_NONE;
}

t_zov_err toDictionary(t_clipboard *, t_dictionary **out)
{
    if (!out)
        return ZOV_ERR_GENERIC;
    const std::string text = systemClipboardText();
    if (text.empty())
        return ZOV_ERR_GENERIC;
    std::string json;
    // Uncompressed text passes through unchanged, so text that is no JSON is turned away by the
    // parser, not here.
    if (!zov::editing::clipboardJsonText(text, json)) {
        error("clipboard: the compressed patcher text is damaged or too large");
        return ZOV_ERR_GENERIC;
    }
    return parseDictionary(json, out);
}

// The text must be zero-terminated; the terminator is not counted in the length.
t_zov_err putHandleText(t_handle text)
{
    return systemclip_puttext(*text, std::strlen(*text));
}

t_zov_err fromDictionaryCompress(t_clipboard *, t_dictionary *d, long compress)
{
    if (!d)
        return ZOV_ERR_GENERIC;
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return ZOV_ERR_OUT_OF_MEM;
    t_handle json = nullptr;
    t_zov_err err = jsonwriter_writedictionary(writer, d);
    if (!err)
        err = jsonwriter_getoutput(writer, &json);
    if (!err && !json)
        err = ZOV_ERR_GENERIC;
    if (!err && compress) {
        t_handle packed = sysmem_newhandle(0);
        // Stands as the result if the handle could not be made; otherwise the compression's own
        // result replaces it.
        err = ZOV_ERR_OUT_OF_MEM;
        if (packed)
            err = compression_compressjson(*json, static_cast<long>(std::strlen(*json)), packed);
        if (!err)
            err = putHandleText(packed);
        if (packed)
            sysmem_freehandle(packed);
    } else if (!err) {
        err = putHandleText(json);
    }
    // Comes after the last use of json, which was obtained from this writer.
    object_free(writer);
    return err;
}

t_zov_err fromDictionary(t_clipboard *x, t_dictionary *d) { return fromDictionaryCompress(x, d, 0); }

// On entry a nonzero header asks for text lacking the "zov v2;" line to be wrapped as a whole
// patcher; on return it tells whether the text had that line.
long toBinbuf(t_clipboard *, void *b, short *header)
{
    const std::string text = systemClipboardText();
    if (!b || text.empty())
        return ZOV_ERR_GENERIC;
    return zov::editing::clipboardTextToBinbuf(text, b, header);
}

t_zov_err fromBinbuf(t_clipboard *, void *b)
{
    if (!b)
        return ZOV_ERR_GENERIC;
    t_handle text = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    t_zov_err err = ZOV_ERR_OUT_OF_MEM;
    if (text)
        err = binbuf_totext(b, text, &size);
    // Uses the size reported by the conversion, not a search for a terminator.
    if (!err)
        err = systemclip_puttext(*text, size);
    if (text)
        sysmem_freehandle(text);
    return err;
}

t_zov_err getCopyText(t_clipboard *, t_handle out)
{
    std::string copy;
    if (!out || !zov::editing::clipboardCopyText(systemClipboardText(), copy))
        return ZOV_ERR_GENERIC;
    // One byte more for the terminator: "abc" takes 4 bytes, and an empty copy text still succeeds
    // with a single zero byte.
    if (sysmem_resizehandle(out, copy.size() + 1))
        return ZOV_ERR_OUT_OF_MEM;
    std::memcpy(*out, copy.c_str(), copy.size() + 1);
    return ZOV_ERR_NONE;
}

t_zov_err clearClipboard(t_clipboard *)
{
    systemclip_clear();
    return ZOV_ERR_NONE;
}

/* The image path gives no size: an image answers 0, as no image is there. */
t_atom_long getDataSize(t_clipboard *, long type)
{
    if (type == CLIPBOARD_TYPE_IMAGE)
        return 0;
    t_ptr_uint length = 0;
    systemclip_gettext(&length, nullptr);
    return static_cast<t_atom_long>(length);
}

// For an image, h is not a text handle but the address of a surface pointer, passed through the
// same argument.
t_zov_err getData(t_clipboard *, t_handle h, long type)
{
    if (type == CLIPBOARD_TYPE_IMAGE)
        return systemclip_getimage(reinterpret_cast<struct _jsurface **>(h));
    return systemclip_gettext(nullptr, h);
}

t_zov_err setData(t_clipboard *, long length, long type, const char *text)
{
    // A negative length must stop here, as the cast below would turn it into a huge unsigned one.
    if (type == CLIPBOARD_TYPE_IMAGE || length < 0)
        return ZOV_ERR_GENERIC;
    return systemclip_puttext(text, static_cast<t_ptr_uint>(length));
}

t_zov_err getImage(t_clipboard *, struct _jsurface **image) { return systemclip_getimage(image); }

// For messages whose arguments are raw pointers and longs, which cannot be passed as atoms.
void addNative(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

} // namespace

extern "C" {

void clipboard_initclass(void)
{
    using zov::asMethod;
    if (g_clipboardClass)
        return;
    t_class *c = class_new("clipboard", asMethod(&clipboardNew), nullptr, sizeof(t_clipboard), nullptr, 0, 0);
    class_addmethod(c, asMethod(&zov::editing::newFromClipboard), "newfrom", 0);
    class_addmethod(c, asMethod(&objectCount), "objectcount", 0);
    addNative(c, asMethod(&toBinbuf), "tobinbuf");
    addNative(c, asMethod(&fromBinbuf), "frombinbuf");
    addNative(c, asMethod(&toDictionary), "todictionary");
    addNative(c, asMethod(&fromDictionary), "fromdictionary");
    addNative(c, asMethod(&fromDictionaryCompress), "fromdictionary_compress");
    addNative(c, asMethod(&getCopyText), "getcopytext");
    addNative(c, asMethod(&clearClipboard), "clear");
    addNative(c, asMethod(&hasDataType), "hasdatatype");
    addNative(c, asMethod(&clipboard_datatypes), "datatypes");
    addNative(c, asMethod(&getDataSize), "getdatasize");
    addNative(c, asMethod(&getData), "getdata");
    addNative(c, asMethod(&setData), "setdata");
    addNative(c, asMethod(&getImage), "getimage");
    class_register(gensym("nobox"), c);
    // Set last, as it is also the mark that makes later calls return early.
    g_clipboardClass = c;
}

// Answers a single form without the general text bit that clipboard_datatypes adds, and reads only
// up to the first zero byte.
long clipboard_getdatatypeforhandle(t_handle text)
{
    if (!text || !*text)
        return CLIPBOARD_TYPE_OTHERTEXT;
    return zov::editing::clipboardForm(std::string(*text));
}

long clipboard_datatypes(t_clipboard *) { return summary().types; }

// Answers 0 when no object can be made, the same as for an empty clipboard.
long jclipboard_datatypes(void)
{
    auto *x = static_cast<t_clipboard *>(object_new(gensym("nobox"), gensym("clipboard")));
    if (!x)
        return 0;
    long types = clipboard_datatypes(x);
    object_free(x);
    return types;
}

} // extern "C"
