/* Message buffers in files. The compact writer builds the new file under "<name><serial>"
   beside the target (a serial whose name is taken is skipped) and renames it over the target
   once it is whole; every other write uses an exclusive temporary the same way.

   When "<name><serial>" would be 32 characters or longer, the temporary gets a unique name
   instead. The states behind the exported bf_* calls are per thread; binbuf_read, binbuf_write
   and the fast loaders (bf_fastload, bf_singlefast) use states of their own, so a load that
   evaluates a load does not disturb it. The no-unlock flag of version-3 files and the last-read
   form stay process-wide (zov::files::compactNoUnlock, binbuf_lastreadform).
   zov::files::writeTextFileAtomically writes a text handle over a file the same way.

   bf_opentowrite refuses the text mode (a bug line, no file), as writing it would replace the
   target with an empty file.

   Text files are written with line feeds. */
#include "files/messagebufferfiles.h"

#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "files/charset.h"
#include "files/fileentry.h"
#include "files/fileerrors.h"
#include "files/fileoperations.h"
#include "kernel/appservices.h"
#include "kernel/atombuf.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffercompact.h"
#include "kernel/messagebufferstorage.h"
#include "kernel/symbols.h"
#include "object/objects.h"

using zov::compact::ByteSource;
using zov::compact::Decoder;
using zov::compact::Encoder;
using namespace zov::files;

namespace {

constexpr uint32_t kCompactType = 'z' << 24 | 'o' << 16 | 'v' << 8 | 'b';
constexpr uint32_t kTextType = 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T';
constexpr size_t kWriteChunk = 16384;   /* encoded bytes gathered before they go to the file */
constexpr long kReadBatch = 4096;       /* atoms appended to a message buffer at a time */
constexpr size_t kSerialNameLimit = 32; /* "<name><serial>" this long or longer is not used */

std::atomic<long> lastReadForm{-1};
std::atomic<bool> noUnlock{false};
std::atomic<long> nextSerial{1};

/* "<name><serial>" beside the target, skipping serials whose name is taken (the caller asks
   again); a name too long for that gets a unique temporary of its own. */
std::string serialName(const std::string &target, unsigned)
{
    std::string name = lastComponent(target) + std::to_string(nextSerial.fetch_add(1));
    if (name.size() >= kSerialNameLimit)
        return besideName(target);
    return parentOf(target) + "/" + name;
}

/* A byte source over a reading tool file's window; the tool file's position follows. */
class ToolfileSource {
public:
    explicit ToolfileSource(t_toolfile *x)
    {
        source_.context = x;
        source_.next = toolfileWindow(x, &source_.end);
        source_.refill = &refill;
    }
    ~ToolfileSource() { toolfileConsumed(static_cast<t_toolfile *>(source_.context), source_.next); }
    ByteSource &bytes() { return source_; }

private:
    static bool refill(ByteSource &s)
    {
        auto *x = static_cast<t_toolfile *>(s.context);
        toolfileConsumed(x, s.next);
        toolfileRefill(x);
        s.next = toolfileWindow(x, &s.end);
        return s.next != s.end;
    }
    ByteSource source_;
};

class CompactWriter {
public:
    CompactWriter() = default;
    CompactWriter(const CompactWriter &) = delete;
    CompactWriter &operator=(const CompactWriter &) = delete;
    ~CompactWriter() { abandon(); }

    /* 0, or 1 after posting the error. */
    short open(const char *name, short path, bool compact)
    {
        abandon();
        if (!compact) {
            // Only the compact form is written this way; an empty file must not replace the target.
            bug("bf_opentowrite");
            return 1;
        }
        auto *replacement = new (std::nothrow) AtomicReplacement;
        short err = ZOV_ERR_OUT_OF_MEM;
        if (replacement && name)
            err = beginFileReplacement(path, name, kCompactType, *replacement,
                                       std::strchr(name, '/') ? nullptr : &serialName);
        else if (!name)
            err = -1;
        if (!err) {
            out_ = toolfileForReplacement(replacement, path);
            err = out_ ? 0 : ZOV_ERR_OUT_OF_MEM;
        } else {
            delete replacement;
        }
        if (err) {
            error("%s: error %d creating file", name ? name : "", err);
            return 1;
        }
        encoder_.clear();
        scratch_.clear();
        zov::compact::appendHeader(scratch_, zov::compact::kWrittenVersion);
        return 0;
    }

    bool isOpen() const { return out_ != nullptr; }

    long put(const t_atom &a)
    {
        if (!out_) {
            bug("no text yet");
            return 1;
        }
        bool written = encoder_.put(scratch_, a);
        if (scratch_.size() >= kWriteChunk)
            flush();
        return written ? 0 : 1;
    }

    void putNumber(long kind, long shortCode, long value)
    {
        if (!out_)
            return;
        Encoder::putNumber(scratch_, static_cast<unsigned char>(kind), static_cast<unsigned char>(shortCode),
                           static_cast<int32_t>(value));
    }

    long index(t_symbol *s) { return s ? encoder_.index(s, nullptr) : -1; }

    /* 0, or the code of the failed write or replacement (the target then stays as it was). */
    short close()
    {
        if (!out_)
            return -1;
        flush();
        short err = toolfileCommit(out_);
        object_free(out_);
        out_ = nullptr;
        encoder_.clear();
        return err;
    }

    void abandon()
    {
        if (!out_)
            return;
        out_->t_err = -1; // freeing it then removes the temporary instead of committing
        object_free(out_);
        out_ = nullptr;
        encoder_.clear();
    }

private:
    void flush()
    {
        if (!scratch_.empty())
            toolfile_fwrite(out_, scratch_.data(), static_cast<long>(scratch_.size()));
        scratch_.clear();
    }

    t_toolfile *out_ = nullptr;
    Encoder encoder_;
    std::string scratch_;
};

class CompactReader {
public:
    CompactReader() = default;
    CompactReader(const CompactReader &) = delete;
    CompactReader &operator=(const CompactReader &) = delete;
    ~CompactReader() { close(); }

    /* Reads and checks the header; on success the reader owns the tool file. False for a
       version other than 2 and 3. */
    bool open(t_toolfile *in, bool compact)
    {
        close();
        unsigned char header[4];
        long got = toolfile_fread(in, reinterpret_cast<char *>(header), 4);
        long version = got == 4 ? zov::compact::headerVersion(header) : -1;
        if (toolfile_check(in, version) != 0)
            return false;
        if (version == zov::compact::kNoUnlockVersion)
            noUnlock.store(true);
        in_ = in;
        compact_ = compact;
        decoder_.clear();
        return true;
    }

    t_toolfile *input() const { return in_; }

    bool next(t_atom *a)
    {
        a->a_type = ATOM_NONE;
        a->a_w.w_long = 0;
        if (!in_)
            return false;
        if (!compact_) {
            bug("no text yet");
            return false;
        }
        ToolfileSource source(in_);
        return decoder_.next(source.bytes(), a);
    }

    /* Every atom to the end atom through one window over the tool file, which a call of
       next() per atom would set up and give back each time. */
    template <typename Take>
    void readAll(Take take)
    {
        if (!in_)
            return;
        if (!compact_) {
            bug("no text yet");
            return;
        }
        ToolfileSource source(in_);
        t_atom a;
        while (decoder_.next(source.bytes(), &a))
            take(a);
    }

    void close()
    {
        if (in_)
            object_free(in_);
        in_ = nullptr;
        decoder_.clear();
    }

private:
    t_toolfile *in_ = nullptr;
    bool compact_ = false;
    Decoder decoder_;
};

/* The states of the exported calls, one set per thread. */
struct ThreadStates {
    CompactWriter writer;
    CompactReader reader;
    std::string text;
};

ThreadStates &states()
{
    thread_local ThreadStates s;
    return s;
}

/* Every atom up to the end atom; false when memory ran out. Symbols that are not valid
   UTF-8 are read as Mac Roman when asked. */
bool readAllAtoms(CompactReader &reader, std::vector<t_atom> &atoms, bool macRoman)
{
    try {
        atoms.reserve(1024);
        reader.readAll([&](t_atom a) {
            if (macRoman && (a.a_type == ATOM_SYMBOL || a.a_type == ATOM_DOLLARSYM)) {
                long ascii = 0;
                if (!charset_isvalidutf8(a.a_w.w_sym->s_name, -1, &ascii))
                    a.a_w.w_sym = charset_macromantoutf8_sym(a.a_w.w_sym);
            }
            atoms.push_back(a);
        });
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool isTableImage(std::vector<t_atom> &atoms)
{
    t_handle h = nullptr;
    long count = 0;
    long result = atombuf_gethandle(static_cast<long>(atoms.size()), atoms.data(), &h, &count, gensym("table"));
    if (h)
        sysmem_freehandle(h);
    return result != 1;
}

short readCompact(t_binbuf *b, const char *name, short path)
{
    long newForm = 0;
    t_toolfile *in = bf_chktype(name, path, &newForm);
    if (!in)
        return 1;
    if (!newForm) {
        lastReadForm.store(1);
        binbuf_oldread(b, in, name);
        object_free(in);
        return 1;
    }
    // Whole in memory first: one read instead of one per block.
    if (toolfile_burp(in) == ZOV_ERR_OUT_OF_MEM) {
        error("%s: can't load, out of memory", name);
        object_free(in);
        return 1;
    }
    CompactReader reader;
    if (!reader.open(in, true)) {
        error("%s: bad magic number", name);
        object_free(in);
        return -1;
    }
    // Every atom takes at least one byte of the file: room for that many atoms means the
    // storage never moves or grows while the file is read. Pages never written are never
    // touched, and the storage is cut to its use at the end.
    t_atom_long body = static_cast<t_atom_long>(toolfile_length(in)) - 4;
    bool reserved = zov::binbuf_reserve(b, body, body * 8);
    if (!reserved)
        sysmem_resizehandle(b->b_storage, 4096);
    std::vector<t_atom> batch(kReadBatch);
    long n = 0;
    bool failed = false;
    auto flush = [&] {
        failed = failed || (n > 0 && binbuf_insq(b, n, batch.data(), 1, 1) != 0);
        n = 0;
    };
    std::optional<zov::binbuf_detail::ReservedFill> inPlace;
    if (reserved)
        inPlace.emplace(b);
    reader.readAll([&](const t_atom &a) {
        if (inPlace && inPlace->put(a))
            return;
        inPlace.reset(); // the room was used up: the rest goes the general way
        batch[static_cast<size_t>(n++)] = a;
        if (n == kReadBatch)
            flush();
    });
    flush();
    if (failed) {
        binbuf_clear(b);
        return 1;
    }
    if (reserved)
        sysmem_resizehandle(b->b_storage, static_cast<t_ptr_uint>(b->b_size));
    lastReadForm.store(2);
    return 0;
}

short readText(t_binbuf *b, const char *name, short path)
{
    t_filehandle fh = nullptr;
    t_handle text = nullptr;
    short err = path_opensysfile(name, path, &fh, PATH_READ_PERM);
    if (!err) {
        err = static_cast<short>(sysfile_readtohandle(fh, &text));
        sysfile_close(fh);
    }
    if (err) {
        if (text)
            sysmem_freehandle(text);
        error("%s: can't load, error %d", name, err);
        return -1;
    }
    long result = binbuf_text(b, text, static_cast<long>(sysmem_handlesize(text)));
    sysmem_freehandle(text);
    if (result != 0) {
        error("%s: can't load, out of memory", name);
        return -1;
    }
    lastReadForm.store(0);
    return 0;
}

short writeCompact(t_binbuf *b, const char *name, short path)
{
    CompactWriter writer;
    if (writer.open(name, path, true) != 0)
        return 1;
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0)
        writer.put(a);
    if (short err = writer.close()) {
        error("%s: error %d writing file", name, err);
        return 1;
    }
    return 0;
}

short writeText(t_binbuf *b, const char *name, short path)
{
    t_handle text = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    if (!text || binbuf_totext(b, text, &size) != 0) {
        if (text)
            sysmem_freehandle(text);
        error("%s: out of memory before writing file", name);
        return 1;
    }
    short err = writeTextFileAtomically(path, name, kTextType, text, TEXT_LB_NATIVE);
    sysmem_freehandle(text);
    if (err) {
        error("%s: error %d creating file", name, err);
        return 1;
    }
    return 0;
}

/* The evaluation both fast loaders end with. */
void *evaluate(std::vector<t_atom> &atoms, long argc, t_atom *argv)
{
    return aeval(static_cast<long>(atoms.size()), atoms.data(), argc, argv, nullptr);
}

} // namespace

namespace zov::files {

short writeTextFileAtomically(short path, const char *name, uint32_t type, t_handle text, long flags)
{
    AtomicReplacement replacement;
    if (short err = beginFileReplacement(path, name, type, replacement))
        return err;
    t_filehandle fh = nullptr;
    t_zov_err err = openDescriptorHandle(replacement.descriptor(), FILEHANDLE_KEEPFORK, &fh);
    if (!err) {
        err = sysfile_writetextfile(fh, text, flags);
        sysfile_close(fh);
    }
    if (err)
        return static_cast<short>(err); // the replacement removes its temporary
    return fileErrorFromErrno(replacement.commit());
}

long binbuf_lastreadform()
{
    return lastReadForm.load();
}

bool compactNoUnlock()
{
    return noUnlock.load();
}

void setCompactNoUnlock(bool on)
{
    noUnlock.store(on);
}

} // namespace zov::files

extern "C" {

short bf_opentowrite(const char *name, short path, long compact)
{
    return states().writer.open(name, path, compact != 0);
}

long bf_putatom(t_atom *a, const char *)
{
    if (!a)
        return 1;
    return states().writer.put(*a);
}

void bf_putint32(long kind, long shortcode, long value)
{
    states().writer.putNumber(kind, shortcode, value);
}

long bs_index(t_symbol *s)
{
    return states().writer.index(s);
}

short bf_closewrite(void)
{
    return bs_quit(states().writer.close());
}

short bs_quit(short err)
{
    states().writer.abandon(); // after bf_closewrite nothing is left open
    return err;
}

t_toolfile *bf_chktype(const char *name, short path, long *newform)
{
    short err = 0;
    t_toolfile *x = openToolfileReader(name, path, &err);
    if (!x) {
        error("%s: error %d opening file", name ? name : "", err);
        return nullptr;
    }
    unsigned char header[4];
    if (toolfile_fread(x, reinterpret_cast<char *>(header), 4) != 4) {
        err = toolfile_error(x);
        error("%s: error %d reading file", name, err ? err : short(kFileEnd));
        object_free(x);
        return nullptr;
    }
    if (newform)
        *newform = header[3] != zov::compact::kOldFormByte;
    toolfile_seek(x, 0);
    return x;
}

short bf_newformat(const char *name, short path, long *newform)
{
    t_filehandle fh = nullptr;
    short err = name ? path_opensysfile(name, path, &fh, PATH_READ_PERM) : -1;
    if (err) {
        error("%s: error %d opening file", name ? name : "", err);
        return 1;
    }
    unsigned char header[4];
    t_ptr_uint count = 4;
    err = static_cast<short>(sysfile_read(fh, &count, header));
    sysfile_close(fh);
    if (count != 4) {
        error("%s: error %d reading file", name, err ? err : short(kFileEnd));
        return 1;
    }
    if (newform)
        *newform = header[3] != zov::compact::kOldFormByte;
    return 0;
}

long bf_openfromtoolfile(t_toolfile *x, long compact)
{
    if (!x)
        return 1;
    return states().reader.open(x, compact != 0) ? 0 : 1;
}

void bf_getatom(t_atom *a)
{
    if (a)
        states().reader.next(a);
}

t_atom_long bf_getlong(long size)
{
    t_toolfile *in = states().reader.input();
    int64_t value = 0;
    if (in) {
        ToolfileSource source(in);
        if (!Decoder::readNumber(source.bytes(), static_cast<int>(size), &value))
            value = 0;
    }
    return value;
}

t_symbol *bf_getsym(void)
{
    ThreadStates &s = states();
    t_toolfile *in = s.reader.input();
    t_symbol *sym = nullptr;
    if (in) {
        ToolfileSource source(in);
        if (!Decoder::readText(source.bytes(), s.text, &sym))
            sym = nullptr;
    }
    return sym ? sym : gensym("");
}

void bf_closeread(void)
{
    states().reader.close();
}

void *bf_fastload(const char *name, short path, long, long argc, t_atom *argv)
{
    short err = 0;
    t_toolfile *in = openToolfileReader(name, path, &err);
    if (!in) {
        error("%s: can't open, error %d", name ? name : "", err);
        return nullptr;
    }
    if (long burpErr = toolfile_burp(in)) {
        error("%s: can't open, error %ld", name, burpErr);
        object_free(in);
        return nullptr;
    }
    CompactReader reader;
    if (toolfile_seek(in, 0) != 0 || !reader.open(in, true)) {
        error("%s: can't open, bad header.", name);
        object_free(in);
        return nullptr;
    }
    std::vector<t_atom> atoms;
    if (!readAllAtoms(reader, atoms, true)) {
        error("%s: can't read, out of memory", name);
        return nullptr;
    }
    reader.close();
    lastReadForm.store(2);
    if (isTableImage(atoms))
        return nullptr;
    return evaluate(atoms, argc, argv);
}

void *bf_singlefast(t_handle h, t_ptr_int size, long argc, t_atom *argv)
{
    t_toolfile *in = toolfile_fromhandle(h, size);
    if (!in)
        return nullptr;
    CompactReader reader;
    if (!reader.open(in, true)) {
        object_free(in);
        return nullptr;
    }
    std::vector<t_atom> atoms;
    if (!readAllAtoms(reader, atoms, false))
        return nullptr;
    reader.close();
    noUnlock.store(true);
    void *result = evaluate(atoms, argc, argv);
    noUnlock.store(false);
    return result;
}

short binbuf_read(void *x, const char *name, short path, long compact)
{
    t_binbuf *b = zov::binbuf_detail::checked(x, "binbuf_read");
    if (!b || !name)
        return -1;
    binbuf_clear(b);
    return compact ? readCompact(b, name, path) : readText(b, name, path);
}

short binbuf_write(void *x, const char *name, short path, long compact)
{
    t_binbuf *b = zov::binbuf_detail::checked(x, "binbuf_write");
    if (!b || !name)
        return 1;
    return compact ? writeCompact(b, name, path) : writeText(b, name, path);
}

short binbuf_writefiletype(void *x, const char *name, short path, long compact)
{
    return binbuf_write(x, name, path, compact);
}

long binbuf_oldread(void *, t_toolfile *t, const char *name)
{
    long err = t ? toolfile_burp(t) : -1;
    if (err == ZOV_ERR_OUT_OF_MEM)
        error("%s: can't load, out of memory", name);
    else if (err)
        error("%s: error reading file", name);
    else
        error("%s: can't read old format files", name);
    return 1;
}

short readtohandle(const char *name, short path, char ***h, long *size)
{
    if (!name || !h || !size)
        return 1;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0) {
        error("%s: can't open", name);
        return 1;
    }
    uint64_t length = 0;
    sysfile_geteof_64(fh, &length);
    t_handle text = sysmem_newhandle(static_cast<t_ptr_uint>(length));
    if (!text) {
        sysfile_close(fh);
        ouchstring("Not enough memory to open %s", name);
        return 1;
    }
    t_zov_err err = sysfile_readtextfile(fh, text, 0, TEXT_LB_UNIX);
    sysfile_close(fh);
    if (err) {
        readerror(name);
        sysmem_freehandle(text);
        return 1;
    }
    *h = text;
    *size = static_cast<long>(sysmem_handlesize(text));
    return 0;
}

} // extern "C"
