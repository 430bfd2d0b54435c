/* Whole-file reads and text files: line-break conversion and the encoding step. */
#include <cstring>
#include <new>
#include <string>

#include "files/charset.h"
#include "files/fileerrors.h"
#include "files/filehandle.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

using zov::files::kFileEnd;

namespace {

constexpr size_t kChunk = 4096;

/* The chosen break of the text flags, or null when no break flag is set. */
const char *chosenBreak(long flags)
{
    if (flags & TEXT_LB_NATIVE)
        return "\n";
    if (flags & TEXT_LB_MAC)
        return "\r";
    if (flags & TEXT_LB_PC)
        return "\r\n";
    if (flags & TEXT_LB_UNIX)
        return "\n";
    return nullptr;
}

/* Turns every CR, LF and CR LF pair into the break; a CR at the end of one chunk and an LF at
   the start of the next are still one pair, through afterCR. */
void convertBreaks(const char *in, size_t n, const char *lineBreak, bool &afterCR, std::string &out)
{
    for (size_t i = 0; i < n; ++i) {
        char c = in[i];
        if (c == '\r') {
            out += lineBreak;
            afterCR = true;
            continue;
        }
        if (c == '\n') {
            if (!afterCR)
                out += lineBreak;
        } else {
            out.push_back(c);
        }
        afterCR = false;
    }
}

/* Puts the bytes (from outside the handle, or its own first n) into the handle, plus a zero
   byte when asked; -1 when it cannot grow. */
t_zov_err fillHandle(t_handle h, const char *data, size_t n, bool terminate)
{
    bool own = data == *h;
    if (sysmem_resizehandle(h, n + (terminate ? 1 : 0)) != 0)
        return -1;
    if (n && !own)
        std::memcpy(*h, data, n);
    if (terminate)
        (*h)[n] = '\0';
    return 0;
}

/* Reads up to limit bytes (0: no limit) from the position, in chunks; the read's code, end of
   file counting as success. */
t_zov_err readAll(t_filehandle f, uint64_t limit, const char *lineBreak, std::string &out)
{
    char chunk[kChunk];
    bool afterCR = false;
    uint64_t total = 0;
    for (;;) {
        t_ptr_uint count = kChunk;
        if (limit && limit - total < count)
            count = static_cast<t_ptr_uint>(limit - total);
        if (count == 0)
            return 0;
        t_zov_err err = sysfile_read(f, &count, chunk);
        if (err != 0 && err != kFileEnd)
            return err;
        if (count == 0)
            return 0;
        total += count;
        if (lineBreak)
            convertBreaks(chunk, count, lineBreak, afterCR, out);
        else
            out.append(chunk, count);
    }
}

/* The handle's text converted to UTF-8 from its detected encoding. */
t_zov_err convertToUtf8(t_handle h, size_t length, bool terminate)
{
    long ascii = 0;
    t_symbol *encoding = charset_whichencoding(*h, static_cast<long>(length), &ascii);
    if (encoding == gensym("binary"))
        return -1;
    if (encoding == gensym("utf-8")) {
        if (length >= 3 && std::memcmp(*h, "\xEF\xBB\xBF", 3) == 0) {
            // Moved down before the handle shrinks: resizing may move the block.
            std::memmove(*h, *h + 3, length - 3);
            return fillHandle(h, *h, length - 3, terminate);
        }
        return 0;
    }
    auto *converter = static_cast<t_charset_converter *>(
        object_new(gensym("nobox"), gensym("charset_converter"), encoding, gensym("utf-8")));
    if (!converter)
        return -1;
    char *converted = nullptr;
    long convertedLength = 0;
    t_zov_err err = charset_converter_convert(converter, *h, static_cast<long>(length), &converted, &convertedLength);
    object_free(converter);
    if (err)
        return -1;
    const char *text = converted;
    size_t n = static_cast<size_t>(convertedLength);
    if (n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        n -= 3;
    }
    err = fillHandle(h, text, n, terminate);
    sysmem_freeptr(converted);
    return err;
}

t_zov_err writeAll(t_filehandle f, const char *data, size_t n)
{
    t_ptr_uint count = n;
    t_zov_err err = sysfile_write(f, &count, data);
    if (err == 0 && count < n)
        err = -1;
    return err;
}

} // namespace

extern "C" {

t_zov_err sysfile_readtohandle(t_filehandle f, char ***h)
{
    if (!f || !h)
        return ZOV_ERR_INVALID_PTR;
    uint64_t size = 0, at = 0;
    sysfile_geteof_64(f, &size);
    sysfile_getpos_64(f, &at);
    t_ptr_uint count = size > at ? static_cast<t_ptr_uint>(size - at) : 0;
    t_handle handle = sysmem_newhandle(count);
    if (!handle)
        return -1;
    t_zov_err err = sysfile_read(f, &count, *handle);
    sysmem_resizehandle(handle, count);
    *h = handle;
    return err;
}

t_zov_err sysfile_readtoptr(t_filehandle f, char **p)
{
    if (!f || !p)
        return ZOV_ERR_INVALID_PTR;
    uint64_t size = 0, at = 0;
    sysfile_geteof_64(f, &size);
    sysfile_getpos_64(f, &at);
    t_ptr_uint count = size > at ? static_cast<t_ptr_uint>(size - at) : 0;
    char *block = count ? sysmem_newptr(count) : nullptr;
    if (!block)
        return -1;
    t_zov_err err = sysfile_read(f, &count, block);
    if (count == 0) {
        sysmem_freeptr(block);
        return err ? err : -1;
    }
    char *shrunk = sysmem_resizeptr(block, count);
    *p = shrunk ? shrunk : block;
    return err;
}

t_zov_err sysfile_readtextfile_low(t_filehandle f, t_handle h, t_ptr_uint maxlength, long flags)
{
    if (!f || !h)
        return ZOV_ERR_INVALID_PTR;
    std::string text;
    try {
        if (t_zov_err err = readAll(f, maxlength, chosenBreak(flags), text))
            return err;
    } catch (const std::bad_alloc &) {
        return -1; // as a failed resize of the handle
    }
    return fillHandle(h, text.data(), text.size(), (flags & TEXT_NULL_TERMINATE) != 0);
}

t_zov_err sysfile_readtextfile(t_filehandle f, t_handle h, t_ptr_uint maxlength, long flags)
{
    t_zov_err err = sysfile_readtextfile_low(f, h, maxlength, flags);
    if (err || (flags & TEXT_ENCODING_USE_FILE))
        return err;
    bool terminate = (flags & TEXT_NULL_TERMINATE) != 0;
    size_t length = sysmem_handlesize(h) - (terminate ? 1 : 0);
    return convertToUtf8(h, length, terminate);
}

t_zov_err sysfile_writetextfile(t_filehandle f, t_handle h, long flags)
{
    if (!f || !h)
        return ZOV_ERR_INVALID_PTR;
    size_t n = sysmem_handlesize(h);
    const char *text = *h;
    if (n && text[n - 1] == '\0')
        --n;
    const char *lineBreak = chosenBreak(flags);
    t_zov_err err = 0;
    if (!lineBreak) {
        err = writeAll(f, text, n);
    } else {
        std::string buffer;
        buffer.reserve(kChunk + 2);
        bool afterCR = false;
        for (size_t i = 0; i < n && !err; ++i) {
            convertBreaks(text + i, 1, lineBreak, afterCR, buffer);
            if (buffer.size() >= kChunk) {
                err = writeAll(f, buffer.data(), buffer.size());
                buffer.clear();
            }
        }
        if (!err && !buffer.empty())
            err = writeAll(f, buffer.data(), buffer.size());
    }
    if (err)
        return err;
    uint64_t at = 0;
    err = sysfile_getpos_64(f, &at);
    return err ? err : sysfile_seteof_64(f, at);
}

} // extern "C"
