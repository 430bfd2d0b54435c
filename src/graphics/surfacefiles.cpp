/* Surfaces from image files, memory, Base64 text and bundle resources, and surfaces written
   as PNG or JPEG files, memory and Base64 text. Every byte read goes through this layer's own
   decoders (imagecodecs.h). A file is written beside its target and renamed over it, so a
   failed encode or a full disk leaves the old file. */

#include "graphics/graphicsinternal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "data/base64.h"
#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/loaderstate.h"
#include "files/pathnames.h"
#include "graphics/imagecodecs.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "platform/bundle.h"

namespace {

/* Names longer than this are not found, never cut into another file's name. */
constexpr size_t kMaxFileName = 2047;

using zov::files::typeCode;
// The length 34 is repeated by hand in jgraphics_getfiletypes, so adding or removing an entry
// means changing both places. 'FLI ' stands in the table twice, so 34 counts entries and not
// distinct types.
const uint32_t kFileTypes[34] = {
    typeCode("MooV"), typeCode("sooV"), typeCode("TVex"), typeCode("MPG "), typeCode("MPEG"), typeCode("VfW "),
    typeCode("dvc!"), typeCode("FLI "), typeCode("GIFf"), typeCode("BINA"), typeCode("qmed"), typeCode("Cach"),
    typeCode("SWFL"), typeCode("RTSP"), typeCode("SDP "), typeCode("SwaT"), typeCode(".SMI"), typeCode("JPEG"),
    typeCode("3DMF"), typeCode("MPGv"), typeCode("MPGx"), typeCode("BMP "), typeCode("8BPS"), typeCode("PNGf"),
    typeCode("PNG "), typeCode("qdgx"), typeCode("qtif"), typeCode("SGI "), typeCode("TPIC"), typeCode("TIFF"),
    typeCode("FLI "), typeCode("PICS"), typeCode("PICT"), typeCode("svg ")};

// True means that bytes holds the whole file and at least one byte, since an empty file counts as
// a failure. After false the vector may already be resized, so its contents must not be used.
bool readWholeFile(const std::string &real, std::vector<char> &bytes)
{
    // A folder opens as a stream too, and reports a size near 2^63.
    std::error_code error;
    if (!std::filesystem::is_regular_file(real, error))
        return false;
    // Opening at the end lets tellg give the size without a second call; the read position has to
    // go back to 0 before reading.
    std::ifstream in(real, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // This covers both an empty file and the -1 that tellg gives when it fails, which would turn
    // into a huge number in the cast below.
    if (size <= 0)
        return false;
    // A file too large to allocate becomes an ordinary failure here, because the exception would
    // otherwise travel out through the C interface functions.
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc &) {
        return false;
    }
    in.seekg(0);
    // read sets the fail state when fewer than size bytes arrive, so a file that shrank after it
    // was measured is refused rather than returned with a tail of zeros.
    return static_cast<bool>(in.read(bytes.data(), size));
}

// Each decoding route ends here, so a failed decode, which arrives as an invalid image, becomes a
// null surface in one place.
t_jsurface *surfaceOf(juce::Image image)
{
    return image.isValid() ? zov::graphics::makeSurface(std::move(image)) : nullptr;
}

/* Files decode to ARGB surfaces. */
t_jsurface *decodeFile(const std::string &real)
{
    std::vector<char> bytes;
    if (!readWholeFile(real, bytes))
        return nullptr;
    juce::Image image = zov::graphics::decodeImage(bytes.data(), bytes.size());
    // An invalid image reports an unknown format, so a failed decode skips the conversion and
    // reaches surfaceOf as it is. Only RGB is converted; a single-channel image would keep its
    // format.
    if (image.getFormat() == juce::Image::RGB)
        image = image.convertedToFormat(juce::Image::ARGB);
    return surfaceOf(std::move(image));
}

/* The system's path of an existing file (path, name). */
bool realPathOf(short path, const char *name, std::string &real)
{
    char full[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(path, name, full) != 0)
        return false;
    real = full;
    return true;
}

using Loader = t_jsurface *(*)(const char *, int);
// Null means not found yet, not absent for good. The pointer is atomic because surfaces may be
// loaded on several threads, and two that search at once each store what they found.
std::atomic<Loader> g_loader{nullptr}; // kept once found; nothing ever unbinds it

Loader outsideLoader()
{
    Loader found = g_loader.load();
    if (!found) {
        // The symbol's object pointer is taken as a function address, so whatever binds this
        // symbol must put a function of exactly the Loader signature there. As long as it is
        // unbound the lookup is repeated on each call, so a loader bound late is still picked up.
        found = reinterpret_cast<Loader>(gensym("qtimage_image_surface_create_from_qtfile")->s_thing);
        if (found)
            g_loader.store(found);
    }
    return found;
}

/* Straight colour bytes by premultiplied byte and alpha, min(255, c * 255 / a) as the
   toolkit's unpremultiply gives them (0 for alpha 0): a division per channel made a 2,048
   square image's conversion cost as much as its JPEG encoding. */
const std::array<std::array<uint8_t, 256>, 256> &unpremultiplied()
{
    // The language runs this initialiser once even when several threads arrive together. The table
    // takes 65,536 bytes and is indexed by alpha first, then by colour.
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        // Starting at 1 leaves row 0 all zero and avoids dividing by it. For alpha 128 a stored 64
        // gives 64 * 255 / 128 = 127; for alpha 100 a stored 200 would give 510 and is held at
        // 255.
        for (unsigned a = 1; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                t[a][c] = static_cast<uint8_t>(std::min(255u, c * 255u / a));
        return t;
    }();
    return table;
}

/* The unpremultiplied colours of an ARGB image as RGB: the bytes the toolkit's JPEG writer
   takes from an ARGB image pixel by pixel, handed over in the form it reads row by row. */
juce::Image straightRgb(const juce::Image &argb)
{
    // The image is not cleared, which is fine only because the loops below write every pixel.
    juce::Image rgb(juce::Image::RGB, argb.getWidth(), argb.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData from(argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(rgb, juce::Image::BitmapData::writeOnly);
    const auto &straight = unpremultiplied();
    for (int y = 0; y < from.height; ++y) {
        const auto *in = reinterpret_cast<const juce::PixelARGB *>(from.getLinePointer(y));
        auto *out = reinterpret_cast<juce::PixelRGB *>(to.getLinePointer(y));
        for (int x = 0; x < from.width; ++x) {
            // The row for this pixel's alpha is chosen once and then serves all three colours.
            const std::array<uint8_t, 256> &row = straight[in[x].getAlpha()];
            out[x].setARGB(255, row[in[x].getRed()], row[in[x].getGreen()], row[in[x].getBlue()]);
        }
    }
    return rgb;
}

// Format 0 is PNG and 1 is JPEG; other numbers fail. bytes is replaced only on success. The JPEG
// writer keeps its default quality here, while jgraphics_image_surface_writejpeg sets the highest.
bool encode(t_jsurface *s, long format, std::vector<char> &bytes)
{
    if (!s || !s->image.isValid() || (format != 0 && format != 1))
        return false;
    juce::MemoryOutputStream out(1024);
    bool written = false;
    if (format == 0) {
        zov::graphics::PNGImageFormat png;
        written = png.writeImageToStream(s->image, out);
    } else {
        juce::JPEGImageFormat jpeg;
        const bool argb = s->image.getFormat() == juce::Image::ARGB;
        // Only ARGB needs the colours divided by alpha; RGB and single-channel images go to the
        // writer unchanged.
        written = jpeg.writeImageToStream(argb ? straightRgb(s->image) : s->image, out);
    }
    if (!written)
        return false;
    bytes.assign(static_cast<const char *>(out.getData()), static_cast<const char *>(out.getData()) + out.getDataSize());
    return true;
}

// One write may take only part of the data, so the loop goes on from where it stopped: if 4 of 10
// bytes are taken, the next call gets the remaining 6. Size 0 succeeds without a call.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // A signal that arrives before any byte is written is no error, so the same write is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, otherwise the loop could spin without making
        // progress.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Returns 0 when the new file is in place and -1 otherwise.
long writeFile(const std::vector<char> &bytes, const char *name, short path)
{
    zov::files::AtomicReplacement replacement;
    if (zov::files::beginFileReplacement(path, name, 0, replacement) != 0)
        return -1;
    // The order matters: commit puts the new file in the target's place, so it may run only after
    // every byte is written. The || skips it after a failed write, and both failures end in
    // abandon.
    if (!writeAll(replacement.descriptor(), bytes.data(), bytes.size()) || replacement.commit() != 0) {
        replacement.abandon();
        return -1;
    }
    return 0;
}

/* A resource name is one plain file name inside the bundle's resources. */
bool plainName(const std::string &name)
{
    // Only the exact names "." and ".." are refused, as they mean folders; a name such as "a..b"
    // passes. Any slash is refused, so the result stays directly inside the resources folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

// Calls read with a name and path id under which the file can be opened, and returns whether the
// file was found, not whether read could use it. For a collective that file is a temporary copy,
// deleted before this returns, so read must finish with it and keep neither the name nor the path.
bool zov::graphics::readImageFile(const char *filename, short path,
                                  const std::function<void(const char *name, short path)> &read)
{
    if (!filename || std::strlen(filename) > kMaxFileName)
        return false;
    char name[MAX_PATH_CHARS];
    strncpy_zero(name, filename, sizeof name);
    short readPath = path;
    char copy[MAX_PATH_CHARS] = "";
    /* A positive id is a collective, whose files have no path of their own until copied. */
    const bool copied = path > 0;
    if (copied) {
        short tempPath = 0;
        if (path_copytotempfile(path, name, &tempPath, copy) != 0) {
            error("jgraphics_image_surface_create_from_file: unable to write temp file");
            return false;
        }
        readPath = tempPath;
    }
    // Both buffers live in this call's frame, so the pointer given to read is valid only during
    // the callback.
    const char *readName = copied ? copy : name;
    char full[MAX_PATH_CHARS];
    const bool found = path_topathname(readPath, readName, full) == 0; // missing files: not a word
    if (found)
        read(readName, readPath);
    // The copy is removed whether or not its path could be resolved, so this must stay outside the
    // test above.
    if (copied)
        path_deletefile(copy, readPath);
    return found;
}

extern "C" {

// The layer's own decoders go first; the outside loader is asked only when they give nothing. Both
// tries happen inside the callback because a collective's temporary copy exists only that long. A
// file that is not found leaves the result null.
t_jsurface *jgraphics_image_surface_create_from_file(const char *filename, short path)
{
    t_jsurface *s = nullptr;
    zov::graphics::readImageFile(filename, path, [&](const char *readName, short readPath) {
        std::string real;
        s = realPathOf(readPath, readName, real) ? decodeFile(real) : nullptr;
        if (!s)
            s = jgraphics_image_surface_create_from_qtfile(readName, readPath);
    });
    return s;
}

t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, unsigned long datalen)
{
    if (!data || datalen == 0)
        return nullptr;
    // Unlike decodeFile this does not convert, so an image decoded as RGB stays RGB. Callers that
    // need alpha must look at the format.
    return surfaceOf(zov::graphics::decodeImage(data, datalen));
}

// Text that is not valid Base64 gives null, while text that decodes to bytes no decoder accepts
// gives the placeholder picture.
t_jsurface *jgraphics_image_surface_create_from_base64(const char *base64, unsigned long datalen)
{
    // The limit is the largest signed 32-bit number, so the cast to long cannot turn negative even
    // where long has 32 bits.
    if (!base64 || datalen > 0x7fffffffUL)
        return nullptr;
    char *bytes = nullptr;
    long size = 0;
    if (b64_unencode_nonl(base64, static_cast<long>(datalen), &bytes, &size) != 0)
        return nullptr;
    t_jsurface *s = jgraphics_image_surface_create_from_filedata(bytes, static_cast<unsigned long>(size));
    // The decoded bytes belong to this function and are released before the result is tested, so
    // both outcomes free them.
    sysmem_freeptr(bytes);
    if (s)
        return s;
    /* Decoded once: every surface gets pixels of its own, as it is drawn into like any other. */
    static const juce::Image placeholder = [] {
        const char *text = zov::graphics::kPlaceholderBase64;
        char *decoded = nullptr;
        long decodedSize = 0;
        // The initialiser runs once, so a failure here is kept as an invalid image and later calls
        // then return null instead of trying again.
        if (b64_unencode_nonl(text, static_cast<long>(std::strlen(text)), &decoded, &decodedSize) != 0)
            return juce::Image();
        juce::Image image = zov::graphics::decodeImage(decoded, static_cast<size_t>(decodedSize));
        sysmem_freeptr(decoded);
        return image;
    }();
    return placeholder.isValid() ? surfaceOf(placeholder.createCopy()) : nullptr;
}

// Returns 0 on every path, so the result says nothing about success. Callers must set *data to
// null beforehand and test it afterwards. On success they own the block and release it with
// sysmem_freeptr.
long jgraphics_get_resource_data(const void *bundle, const char *name, long numtypes, t_atom *typelist, void **data,
                                 unsigned long *datasize)
{
    if (!bundle || !name || !data || !datasize || !plainName(name))
        return 0;
    const std::string folder =
        zov::platform::bundleFolder(static_cast<const zov::platform::Bundle *>(bundle)) + "/Contents/Resources/";
    std::vector<std::string> candidates;
    // Candidates follow the order of the type list and the bare name comes last. For "logo" with
    // types png and jpg they are logo.png, logo.jpg and logo. Empty type symbols are skipped, and
    // a null list leaves just the bare name.
    for (long i = 0; typelist && i < numtypes; ++i) {
        t_symbol *type = atom_getsym(typelist + i);
        if (type && *type->s_name)
            candidates.push_back(folder + name + "." + type->s_name);
    }
    candidates.push_back(folder + name);
    for (const std::string &real : candidates) {
        std::vector<char> bytes;
        // A missing, empty or unreadable file only moves the search on to the next candidate.
        if (!readWholeFile(real, bytes))
            continue;
        void *block = sysmem_newptr(static_cast<long>(bytes.size()));
        // Running out of memory ends the search, and the outputs keep the values the caller gave
        // them.
        if (!block)
            return 0;
        std::memcpy(block, bytes.data(), bytes.size());
        *data = block;
        *datasize = bytes.size();
        return 0;
    }
    return 0;
}

t_jsurface *jgraphics_image_surface_create_from_resource(const void *bundle, const char *resname)
{
    // The order decides when both files exist: the png is taken before the jpg.
    t_atom types[2];
    atom_setsym(types, gensym("png"));
    atom_setsym(types + 1, gensym("jpg"));
    // This must start as null, since a null pointer is the one sign that no resource was found.
    void *data = nullptr;
    unsigned long size = 0;
    jgraphics_get_resource_data(bundle, resname, 2, types, &data, &size);
    if (!data)
        return nullptr;
    t_jsurface *s = jgraphics_image_surface_create_from_filedata(data, size);
    sysmem_freeptr(data);
    return s;
}

t_jsurface *jgraphics_image_surface_create_from_qtfile(const char *filename, short path)
{
    Loader loader = outsideLoader();
    // Without a bound loader this gives null, which makes it a harmless last resort for
    // jgraphics_image_surface_create_from_file.
    return loader && filename ? loader(filename, path) : nullptr;
}

long jgraphics_image_file_supported(const char *filename)
{
    // With an outside loader present every name counts as supported, even a null one, because what
    // that loader reads is not known here.
    if (outsideLoader())
        return 1;
    // The answer is the masked flag itself, so a supported file gives 2 and not 1; callers should
    // test for nonzero.
    return filename ? static_cast<long>(fileformat_getflags(filename) & 2) : 0;
}

// Each output is optional. The array handed out is the constant table itself, with const cast away
// only to fit the signature, so callers must neither write to it nor free it.
void jgraphics_getfiletypes(void *, long *count, uint32_t **filetypes, char *alloc)
{
    if (count)
        *count = 34;
    if (filetypes)
        *filetypes = const_cast<uint32_t *>(kFileTypes);
    if (alloc)
        *alloc = 0;
}

long jgraphics_image_surface_writepng(t_jsurface *surface, const char *filename, short path, long dpi)
{
    if (!surface || !surface->image.isValid() || !filename || std::strlen(filename) > kMaxFileName)
        return -1;
    juce::MemoryOutputStream out(32768);
    zov::graphics::PNGImageFormat png;
    // The value is clamped before narrowing to int: -5 becomes 0 and 3,000,000,000 becomes
    // 2,147,483,647, where a plain cast could give a negative number.
    png.setDotsPerInch(static_cast<int>(dpi < 0 ? 0 : (dpi > 0x7fffffffL ? 0x7fffffffL : dpi)));
    if (!png.writeImageToStream(surface->image, out))
        return -1;
    const char *bytes = static_cast<const char *>(out.getData());
    // The picture is complete in memory by now, so nothing is created on disk for an encode that
    // failed.
    return writeFile(std::vector<char>(bytes, bytes + out.getDataSize()), filename, path);
}

long jgraphics_image_surface_writejpeg(t_jsurface *surface, const char *filename, short path)
{
    if (!surface || !surface->image.isValid() || !filename || std::strlen(filename) > kMaxFileName)
        return -1;
    // This path uses the toolkit's conversion and not straightRgb, so translucent pixels need not
    // get the same colours here as in a JPEG made by encode.
    const juce::Image rgb = surface->image.getFormat() == juce::Image::RGB
                                ? surface->image
                                : surface->image.convertedToFormat(juce::Image::RGB);
    juce::MemoryOutputStream out(32768);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(1.0f);
    if (!jpeg.writeImageToStream(rgb, out))
        return -1;
    const char *bytes = static_cast<const char *>(out.getData());
    return writeFile(std::vector<char>(bytes, bytes + out.getDataSize()), filename, path);
}

// *data is written only on success, so callers tell failure by a *size of 0. The block is
// allocated with sysmem_newptr and passes to the caller.
void jgraphics_write_image_surface_to_filedata(t_jsurface *surf, long fmt, void **data, long *size)
{
    // The size is cleared before the other arguments are checked, so it is 0 on every failure,
    // even when data is null.
    if (size)
        *size = 0;
    if (!data || !size)
        return;
    std::vector<char> bytes;
    if (!encode(surf, fmt, bytes) || bytes.empty())
        return;
    void *block = sysmem_newptr(static_cast<long>(bytes.size()));
    if (!block)
        return;
    std::memcpy(block, bytes.data(), bytes.size());
    *data = block;
    *size = static_cast<long>(bytes.size());
}

void jgraphics_write_image_surface_to_base64(t_jsurface *surf, long fmt, char **base64, long *size)
{
    // The outputs are cleared only after this check, so a call with a null surface leaves them as
    // the caller set them.
    if (!surf || !base64 || !size)
        return;
    *base64 = nullptr;
    *size = 0;
    std::vector<char> bytes;
    if (!encode(surf, fmt, bytes) || bytes.empty())
        return;
    char *text = nullptr;
    long length = 0;
    // Three bytes such as "abc" encode to the four characters "YWJj"; the encoder reports 5 and
    // the caller receives 4. The text block passes to the caller.
    if (b64_encode_nonl(bytes.data(), static_cast<long>(bytes.size()), &text, &length) != 0)
        return;
    *base64 = text;
    *size = length - 1; // the encoder counts its terminator
}

} // extern "C"

namespace zov::graphics {

void installPictureSuffixes()
{
    /* The suffixes of the pictures this layer's decoders read count as image files (the flag
       `jgraphics_image_file_supported` answers), unless one was registered before:
       without them no picture of the user's is a result of the images browser. */
    const struct {
        const char *suffix, *type, *description;
    } pictures[] = {{".png", "PNG ", "PNG Image"}, {".jpg", "JPEG", "JPEG Image"},
                    {".jpeg", "JPEG", "JPEG Image"}, {".gif", "GIFf", "GIF Image"}};
    // Only the suffix is tested. One that was registered earlier keeps its own type and flags, and
    // jgraphics_image_file_supported then answers by those. The flag 2 given here must match the
    // mask in that function.
    for (const auto &p : pictures)
        if (fileformat_suffixtotype(p.suffix) == 0)
            fileformat_add(gensym(p.suffix), gensym(p.type), 2, gensym(p.description), gensym("image"));
}

} // namespace zov::graphics
