/* The formats registry and the sniffers. Records and sniffers are only added while the
   program runs, so a record's address stays valid until shut-down; one reader-writer lock
   lets other threads classify files while the application object registers more.

   Sniffing reads at most 256 bytes and only from regular files (opened non-blocking). 'TEXT' is
   locale-free: printable ASCII, the six white-space bytes, valid UTF-8 (a sequence cut at the
   end allowed); 'JPEG' is FF D8 FF; 'zovb' needs two bytes. Where a file carries no type
   (tmpfs, symlinks), the registry and the sniffers decide. */
#include "files/fileformats.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "files/fileentry.h"
#include "files/filekinds.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/symbols.h"

using namespace zov::files;

namespace {

// Turns file names and file contents into four-character type codes. A classification looks the
// name's suffix up among the records, and reads the file only if sniffing was asked for and the
// suffix is missing, unknown or shared by several types. Functions that call ensureInit fill the
// registry on first use; those that only test made find nothing until then. The lock is not
// recursive, so code running under it must not call a function that takes it again.
constexpr std::size_t kSuffixBytes = 255;
// Arrays passed to the type-to-suffix queries need room for this many entries, since the listing
// is given no length and stops only here.
constexpr long kMaxListed = 64;

// One content test for one type. count is how many leading bytes the test may see; an empty
// pattern reaches the test as a null pointer.
struct Sniffer {
    uint32_t type;
    long count;
    t_fileformat_sniffer test;
    std::vector<unsigned short> pattern;
};

// Records are held by pointer, so growth of the vector leaves each t_fileformat at its address.
// Sniffers are held by value and may move, so use them only under the lock.
struct Registry {
    std::shared_mutex lock; // guards made, records and sniffers
    bool made = false;
    std::vector<std::unique_ptr<t_fileformat>> records;
    std::vector<Sniffer> sniffers;
};

// Allocated once and never deleted, so the registry and its lock still exist while static objects
// are destroyed at exit.
Registry &registry()
{
    static Registry *const r = new Registry;
    return *r;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string text)
{
    for (char &c : text)
        c = asciiLower(c);
    return text;
}

/* Suffixes compare without regard to ASCII case, whatever the locale. */
bool sameSuffix(const t_fileformat &f, const std::string &lowerSuffix)
{
    const char *a = f.suffix->s_name;
    std::size_t i = 0;
    for (; a[i] && i < lowerSuffix.size(); i++)
        if (asciiLower(a[i]) != lowerSuffix[i])
            return false;
    // Both must end together, so '.pat' does not match '.patch'. lowerSuffix has to come from
    // lowered(), as only the record's side is folded here.
    return !a[i] && i == lowerSuffix.size();
}

/* Caller holds the lock. */
const t_fileformat *firstWithSuffix(Registry &r, const std::string &suffix)
{
    // Registration order decides between records that share a suffix: '.pat' yields the 'zovb'
    // record, not the 'TEXT' one added after it.
    std::string lower = lowered(suffix);
    for (auto &f : r.records)
        if (sameSuffix(*f, lower))
            return f.get();
    return nullptr;
}

// Looks at every record with the suffix, not just the first, so '.pat' passes for 'TEXT' as well
// as for 'zovb'. The caller holds the lock.
bool registeredFor(Registry &r, const std::string &suffix, const uint32_t *types, long count)
{
    std::string lower = lowered(suffix);
    for (auto &f : r.records)
        if (sameSuffix(*f, lower))
            for (long i = 0; i < count; i++)
                if (f->type == types[i])
                    return true;
    return false;
}

// Packs four characters with the first in the high byte. Shorter text is padded with spaces and
// longer text is cut: 'GIF' becomes 0x47494620. Null gives four spaces.
uint32_t codeOf(const char *text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) {
        unsigned char c = text && *text ? static_cast<unsigned char>(*text++) : ' ';
        code = (code << 8) | c;
    }
    return code;
}

// The suffix from the last '.', or empty; a suffix too long for the caller's buffer is none.
std::string suffixOf(const char *name)
{
    if (!name)
        return {};
    // Only the last dot counts, so 'a.tar.gz' gives '.gz'. A name that is all suffix, such as
    // '.txt', still yields it here, unlike in fileformat_divide.
    const char *dot = std::strrchr(name, '.');
    if (!dot || std::strlen(dot) > kSuffixBytes)
        return {};
    return dot;
}

// Copies the terminator too, so a suffix of 255 bytes fills its 256-byte buffer. A null out means
// the caller does not want the result.
void copyOut(char *out, const std::string &text)
{
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
}

/* One UTF-8 sequence starting at data[i]: its length, 0 when invalid; a sequence cut by the
   end of the examined bytes counts as valid. */
long utf8Length(const unsigned char *data, long i, long count)
{
    unsigned char c = data[i];
    long need;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        need = 1;
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        // The narrowed range for the second byte shuts out overlong forms after 0xE0 and the
        // surrogates U+D800 to U+DFFF after 0xED.
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F would
        // pass U+10FFFF, the last code point.
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else
        return 0;
    long j = 1;
    for (; j <= need && i + j < count; j++) {
        unsigned char b = data[i + j];
        if (j == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
            return 0;
    }
    // j counts the bytes present, the lead included. E2 82 AC gives 3; E2 82 at the very end gives
    // 2, so the caller's index lands exactly on count.
    return j;
}

// Steps through whole characters and fails at the first byte that is neither text nor the start of
// valid UTF-8, such as a zero byte. No bytes at all count as text.
long textSniffer(const unsigned char *data, long count, uint64_t, const unsigned short *)
{
    for (long i = 0; i < count;) {
        unsigned char c = data[i];
        if ((c >= 0x20 && c < 0x7F) || c == ' ' || (c >= '\t' && c <= '\r')) {
            i++;
            continue;
        }
        long n = utf8Length(data, i, count);
        if (!n)
            return 0;
        i += n;
    }
    return 1;
}

long zovbSniffer(const unsigned char *data, long count, uint64_t, const unsigned short *)
{
    return count >= 2 && (data[0] == 2 || data[0] == 3) && data[1] == 0;
}

// 0xFFFF marks a position that matches anything; it cannot collide with a real value, as data
// holds single bytes. The pattern needs at least count entries, which trySniffer ensures by
// passing no more than the sniffer's own count.
long patternSniffer(const unsigned char *data, long count, uint64_t, const unsigned short *pattern)
{
    for (long i = 0; i < count; i++)
        if (pattern[i] != 0xFFFF && pattern[i] != data[i])
            return 0;
    return 1;
}

/* Head bytes, gap bytes that match anything, tail bytes. */
std::vector<unsigned short> patternOf(const char *head, int gap = 0, const char *tail = "")
{
    // patternOf("RIFF", 4, "WAVE") gives twelve entries: four letters, four wildcards, four
    // letters. Head and tail end at their first zero byte, so a pattern containing one cannot be
    // built here.
    std::vector<unsigned short> p;
    for (const char *c = head; *c; c++)
        p.push_back(static_cast<unsigned char>(*c));
    p.insert(p.end(), static_cast<std::size_t>(gap), 0xFFFF);
    for (const char *c = tail; *c; c++)
        p.push_back(static_cast<unsigned char>(*c));
    return p;
}

/* Caller holds the write lock. */
void installLocked(Registry &r, uint32_t type, t_fileformat_sniffer fn, long count, const unsigned short *pattern)
{
    // The first sniffer for a type stays. A later one is dropped without notice, so a built-in
    // test cannot be replaced.
    for (auto &s : r.sniffers)
        if (s.type == type)
            return;
    if (count > FILEFORMAT_SNIFFBYTES)
        count = FILEFORMAT_SNIFFBYTES;
    if (count < 0)
        count = 0;
    // Without a function the pattern test is used, and then a null pattern means nothing is
    // installed. The pattern is copied, so the caller's array may go away after the call.
    Sniffer s{type, count, fn ? fn : patternSniffer, {}};
    if (pattern)
        s.pattern.assign(pattern, pattern + count);
    else if (!fn)
        return;
    r.sniffers.push_back(std::move(s));
}

void installPattern(Registry &r, const char *type, const std::vector<unsigned short> &p)
{
    installLocked(r, codeOf(type), patternSniffer, static_cast<long>(p.size()), p.data());
}

struct Builtin {
    const char *suffix, *type;
    long flags;
    const char *description, *kind;
};

// Order carries meaning: the first record for a suffix is the answer when content does not decide,
// and the first for a type is what fileformat_typetofirstsuffix returns. So '.pat' and '.help'
// lead with 'zovb', and 'TEXT' gives '.txt'.
constexpr Builtin kBuiltins[] = {
    {".txt", "TEXT", 0, "", "textfile"},
    {".zvo", "iLaX", 0, "", "object"},
    {".app", "APPL", 0, "Application", "application"},
    {".pat", "zovb", 0, "", "patcher"},
    {".zvb", "zovb", 0, "", "patcher"},
    {".pat", "TEXT", 0, "", "patcher"},
    {".zvf", "zv@c", 0, "Collective", "collective"},
    {".help", "zovb", 1, "", "helpfile"},
    {".help", "TEXT", 1, "", "helpfile"},
    {".zovpat", "JSON", 0, "Zov 5 patcher", "patcher"},
    {".zovhelp", "JSON", 1, "Zov 5 help file", "helpfile"},
    {".zovproto", "JSON", 0, "Zov object prototype", "prototype"},
    {".strings", "TEXT", 0, "", "stringsfile"},
    {".azvd", "azvd", 0, "Zov for Uvra device", "zovforuvra"},
    {".zovsnap", "zv@s", 0, "Zov Snapshot", "zovsnapshot"},
};

// Without a list of wanted types sniffLocked takes the first match in this order, so text is tried
// before the patterns. The caller holds the write lock, as installLocked needs.
void installBuiltinSniffers(Registry &r)
{
    installLocked(r, codeOf("TEXT"), textSniffer, 16, nullptr);
    installLocked(r, codeOf("zovb"), zovbSniffer, 16, nullptr);
    installPattern(r, "zv@c", patternOf("zv@c"));
    installPattern(r, "AIFF", patternOf("FORM", 4, "AIF"));
    installPattern(r, "NxTS", patternOf(".snd"));
    installPattern(r, "WAVE", patternOf("RIFF", 4, "WAVE"));
    installPattern(r, "Midi", patternOf("MThd"));
    installPattern(r, "GIFf", patternOf("GIF"));
    installPattern(r, "MooV", patternOf("", 4, "moov"));
    installPattern(r, "JPEG", {0xFF, 0xD8, 0xFF});
}

/* The bytes a sniff examines: from memory, or up to 256 read from a regular file. */
struct SniffData {
    unsigned char bytes[FILEFORMAT_SNIFFBYTES];
    long count = 0;
    uint64_t length = 0;
};

bool readSniffData(const std::string *real, SniffData &d)
{
    if (!real)
        return false;
    // Non-blocking, so that a FIFO named like a patcher never holds the caller.
    int fd = open(real->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor and not on the path, so the file tested is the very one read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        d.length = static_cast<uint64_t>(st.st_size);
        ssize_t n = 0;
        // pread may return fewer bytes than asked, so it is repeated from d.count until the buffer
        // is full or the file ends. An error midway fails the sniff even if some bytes arrived.
        while (ok && d.count < FILEFORMAT_SNIFFBYTES) {
            n = pread(fd, d.bytes + d.count, static_cast<size_t>(FILEFORMAT_SNIFFBYTES - d.count), d.count);
            if (n < 0)
                ok = false;
            else if (n == 0)
                break;
            else
                d.count += n;
        }
        // A file that shrank under us is judged on what it holds now.
        if (static_cast<uint64_t>(d.count) < d.length)
            d.length = static_cast<uint64_t>(d.count);
    }
    close(fd);
    return ok;
}

bool trySniffer(const Sniffer &s, const SniffData &d)
{
    // A test sees no more bytes than it asked for: the built-in text test gets 16 even when 256
    // were read.
    long examined = std::min(d.count, s.count);
    return s.test(d.bytes, examined, d.length, s.pattern.empty() ? nullptr : s.pattern.data()) != 0;
}

/* Caller holds the read lock. */
bool sniffLocked(Registry &r, const SniffData &d, uint32_t *type, const uint32_t *types, long count)
{
    if (!types || count <= 0) {
        for (auto &s : r.sniffers)
            if (trySniffer(s, d)) {
                if (type)
                    *type = s.type;
                return true;
            }
        return false;
    }
    // The caller's order ranks above registration order: {'JPEG', 'TEXT'} tries 'JPEG' first
    // although 'TEXT' was installed earlier. A wanted type without a sniffer is passed over.
    for (long i = 0; i < count; i++)
        for (auto &s : r.sniffers)
            if (s.type == types[i] && trySniffer(s, d)) {
                if (type)
                    *type = s.type;
                return true;
            }
    return false;
}

std::vector<uint32_t> typesOfSuffix(Registry &r, const std::string &suffix)
{
    std::vector<uint32_t> types;
    std::string lower = lowered(suffix);
    for (auto &f : r.records)
        if (sameSuffix(*f, lower))
            types.push_back(f->type);
    return types;
}

// Must be called without the lock. The inner block drops the read lock before fileformat_init asks
// for the write lock; still holding it would block the thread on itself.
void ensureInit()
{
    {
        std::shared_lock<std::shared_mutex> hold(registry().lock);
        if (registry().made)
            return;
    }
    fileformat_init();
}

std::string typeText(uint32_t type)
{
    char text[5];
    fileformat_typetostring(type, text);
    return text;
}

long sniffRealPath(const std::string *real, uint32_t *type, const uint32_t *types, long count)
{
    ensureInit();
    // The file is read before the lock is taken, so a slow disk does not hold up threads that
    // register formats.
    SniffData d;
    if (!readSniffData(real, d))
        return 0;
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    return sniffLocked(registry(), d, type, types, count);
}

/* A package folder's suffix (with its dot) and type; false for any other entry. */
bool packageOf(const std::string &real, const std::optional<EntryInfo> &entry, std::string *suffix, uint32_t *type)
{
    if (!entry || !entry->isFolder())
        return false;
    std::string name = lastComponent(real);
    if (!isPackageName(name))
        return false;
    *suffix = name.substr(name.find_last_of('.'));
    if (type)
        *type = fileformat_suffixtotype(suffix->c_str());
    return true;
}

/* Steps 3 and 4 of classifying: by the suffix, sniffing the file at real when asked. */
long classifyBySuffix(const std::string &suffix, const std::string *real, uint32_t *type, const uint32_t *types,
                      long count, long sniff, uint32_t packageType)
{
    if (suffix.empty())
        return sniff ? sniffRealPath(real, type, types, count) : 0;
    // The type may be read from found after the lock is dropped, as fileformat_add changes only
    // description and ambiguous in an existing record.
    const t_fileformat *found;
    std::vector<uint32_t> shared;
    {
        std::shared_lock<std::shared_mutex> hold(registry().lock);
        found = firstWithSuffix(registry(), suffix);
        // Content picks among just the types that share the suffix. A '.pat' starting with bytes 2
        // and 0 is 'zovb', one starting with readable text is 'TEXT'.
        if (found && found->ambiguous && sniff)
            shared = typesOfSuffix(registry(), found->suffix->s_name);
    }
    if (found) {
        // When no sniffer agrees or the file cannot be read, the first record's type stands. The
        // caller's types list plays no part for a known suffix.
        if (!shared.empty() && sniffRealPath(real, type, shared.data(), static_cast<long>(shared.size())))
            return 1;
        if (type)
            *type = found->type;
        return 1;
    }
    if (sniff)
        return sniffRealPath(real, type, types, count);
    // Without sniffing an unknown suffix still returns 1, with a type of 0 unless a package
    // supplied one, so callers must look at the type as well as the result.
    if (type)
        *type = packageType;
    return 1;
}

} // namespace

namespace zov::files {

// Returns 0 until the registry has been filled and does not fill it itself. The suffix comes from
// name alone; real is used only for sniffing.
long classifyFileByName(const char *name, const std::string &real, uint32_t *type, const uint32_t *types, long count,
                        long sniff)
{
    {
        std::shared_lock<std::shared_mutex> hold(registry().lock);
        if (!registry().made)
            return 0;
    }
    return classifyBySuffix(suffixOf(name), &real, type, types, count, sniff, 0);
}

} // namespace zov::files

extern "C" {

void fileformat_init(void)
{
    Registry &r = registry();
    {
        std::unique_lock<std::shared_mutex> hold(r.lock);
        if (r.made)
            return;
        // Set before any record is added: fileformat_add calls ensureInit, which would otherwise
        // come back here without end. The records are added after this block because
        // fileformat_add takes the same lock.
        r.made = true;
        installBuiltinSniffers(r);
    }
    for (const Builtin &b : kBuiltins) {
        fileformat_add(gensym(b.suffix), gensym(b.type), b.flags, gensym(b.description), gensym(b.kind));
        // Runs once, at the one '.app' entry. By then the '.zvo' entry above it has passed the
        // kind 'object' to filekind_add, so keep that order in the table.
        if (std::strcmp(b.suffix, ".app") == 0)
            filekind_iconfileforname(gensym("object"), gensym("object_icon.png"));
    }
}

// Frees the records, so pointers to them are dead afterwards. Clearing made lets the next
// ensureInit fill in the built-ins again; what callers had added is gone.
void fileformat_shutdown(void)
{
    Registry &r = registry();
    std::unique_lock<std::shared_mutex> hold(r.lock);
    r.records.clear();
    r.sniffers.clear();
    r.made = false;
}

t_zov_err fileformat_add(t_symbol *suffix, t_symbol *type, t_atom_long flags, t_symbol *description, t_symbol *kind)
{
    if (!suffix || !type)
        return ZOV_ERR_INVALID_PTR;
    ensureInit();
    Registry &r = registry();
    {
        std::unique_lock<std::shared_mutex> hold(r.lock);
        uint32_t code = codeOf(type->s_name);
        std::string lower = lowered(suffix->s_name);
        // Suffix and type together identify a record. Adding '.PAT' with 'TEXT' again finds the
        // existing one and replaces only its description; the flags keep their first value.
        t_fileformat *same = nullptr;
        for (auto &f : r.records)
            if (f->type == code && sameSuffix(*f, lower))
                same = f.get();
        if (same) {
            same->description = description ? description : gensym("");
        } else {
            auto f = std::make_unique<t_fileformat>();
            *f = {suffix, code, flags, description ? description : gensym(""), 0};
            r.records.push_back(std::move(f));
            std::vector<t_fileformat *> withSuffix;
            for (auto &g : r.records)
                if (sameSuffix(*g, lower))
                    withSuffix.push_back(g.get());
            // The new record is already in the list, so a count above 1 means the suffix is
            // shared. The older records are marked too, because lookups return the oldest and
            // check the flag there.
            if (withSuffix.size() > 1)
                for (t_fileformat *g : withSuffix)
                    g->ambiguous = 1;
        }
    }
    if (kind && *kind->s_name)
        filekind_add(kind, suffix, type, description);
    return ZOV_ERR_NONE;
}

void fileformat_installsniffer(uint32_t type, t_fileformat_sniffer fn, long bytecount, const unsigned short *pattern)
{
    ensureInit();
    std::unique_lock<std::shared_mutex> hold(registry().lock);
    installLocked(registry(), type, fn, bytecount, pattern);
}

// Takes the type symbol followed by one atom per byte. Bad arguments are ignored, and the result
// is ZOV_ERR_NONE whatever happens.
t_zov_err fileformat_definesniffer(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym)
        return ZOV_ERR_NONE;
    uint32_t type = 0;
    fileformat_symtofiletype(argv[0].a_w.w_sym, &type);
    std::vector<unsigned short> pattern;
    for (long i = 1; i < argc && pattern.size() < FILEFORMAT_SNIFFBYTES; i++) {
        const t_atom &a = argv[i];
        // Numbers are cut to their low byte, so 255 and -1 both mean 0xFF and none can become the
        // wildcard. A symbol stands for its first character; one starting with '*', or another
        // atom type, matches any byte. So 255 x * gives 0xFF, 'x', 0xFFFF.
        if (a.a_type == ATOM_LONG)
            pattern.push_back(static_cast<unsigned char>(a.a_w.w_long));
        else if (a.a_type == ATOM_SYMBOL && a.a_w.w_sym && a.a_w.w_sym->s_name[0] != '*')
            pattern.push_back(static_cast<unsigned char>(a.a_w.w_sym->s_name[0]));
        else
            pattern.push_back(0xFFFF);
    }
    // A pattern without entries would claim every file.
    if (pattern.empty()) {
        error("definesniffer: %s: no pattern", typeText(type).c_str());
        return ZOV_ERR_NONE;
    }
    fileformat_installsniffer(type, patternSniffer, static_cast<long>(pattern.size()), pattern.data());
    return ZOV_ERR_NONE;
}

void fileformat_printlist(void)
{
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    for (auto &f : registry().records)
        post("%s -> %s, flags %ld, ambiguous %d", f->suffix->s_name, typeText(f->type).c_str(),
             static_cast<long>(f->flags), f->ambiguous);
}

void fileformat_suffix(const char *name, char *suffix)
{
    copyOut(suffix, suffixOf(name));
}

void fileformat_divide(const char *name, char *suffix, char *base)
{
    std::string whole = name ? name : "";
    std::size_t dot = whole.find_last_of('.');
    // A dot at the start belongs to the base, so '.profile' has no suffix. 'a.b.txt' splits into
    // 'a.b' and '.txt'.
    if (dot == std::string::npos || dot == 0 || whole.size() - dot > kSuffixBytes) {
        copyOut(suffix, "");
        copyOut(base, whole.substr(0, 2047));
        return;
    }
    copyOut(suffix, whole.substr(dot));
    copyOut(base, whole.substr(0, std::min<std::size_t>(dot, 2047)));
}

void fileformat_suffix2(const char *name, char *suffix)
{
    std::string whole = name ? name : "";
    std::size_t last = whole.find_last_of('.');
    // 'a.b.xml' has its last dot at 3 and the one before at 1, giving '.b.xml'. Testing last for 0
    // keeps last - 1 from wrapping round, which would search the whole string and find the same
    // dot again.
    std::size_t second = last == std::string::npos || last == 0 ? std::string::npos : whole.find_last_of('.', last - 1);
    if (second == std::string::npos || whole.size() - second > kSuffixBytes)
        copyOut(suffix, "");
    else
        copyOut(suffix, whole.substr(second));
}

long fileformat_type(const char *name, uint32_t *type)
{
    Registry &r = registry();
    std::shared_lock<std::shared_mutex> hold(r.lock);
    std::string suffix = suffixOf(name);
    if (!r.made || suffix.empty())
        return 0;
    const t_fileformat *f = firstWithSuffix(r, suffix);
    // A name with a suffix returns 1 even when no record knows it; the type is then 0.
    if (type)
        *type = f ? f->type : 0;
    return 1;
}

t_atom_long fileformat_getflags(const char *name)
{
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    const t_fileformat *f = firstWithSuffix(registry(), suffixOf(name));
    return f ? f->flags : 0;
}

long fileformat_subok(const char *suffix)
{
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    const t_fileformat *f = suffix ? firstWithSuffix(registry(), suffix) : nullptr;
    return f && !(f->flags & FILEFORMAT_HELPSUFFIX);
}

uint32_t fileformat_suffixtotype(const char *suffix)
{
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    const t_fileformat *f = suffix ? firstWithSuffix(registry(), suffix) : nullptr;
    return f ? f->type : 0;
}

t_symbol *fileformat_suffixtodesc(const char *suffix)
{
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    const t_fileformat *f = suffix ? firstWithSuffix(registry(), suffix) : nullptr;
    return f ? f->description : nullptr;
}

void fileformat_typetosuffix_description(uint32_t type, t_symbol **suffixes, t_symbol **descriptions, long *count)
{
    Registry &r = registry();
    std::shared_lock<std::shared_mutex> hold(r.lock);
    // n rises only for entries that fit, so a count of 64 does not tell whether more exist.
    long n = 0;
    if (r.made)
        for (auto &f : r.records)
            if (f->type == type && n < kMaxListed) {
                if (suffixes)
                    suffixes[n] = f->suffix;
                if (descriptions)
                    descriptions[n] = f->description;
                n++;
            }
    if (count)
        *count = n;
}

void fileformat_typetosuffix(uint32_t type, t_symbol **suffixes, long *count)
{
    fileformat_typetosuffix_description(type, suffixes, nullptr, count);
}

void fileformat_typetofirstsuffix(uint32_t type, t_symbol **suffix)
{
    t_symbol *found[kMaxListed];
    long count = 0;
    fileformat_typetosuffix(type, found, &count);
    if (suffix)
        *suffix = count ? found[0] : gensym("");
}

long fileformat_suffixcouldmap(const char *name, uint32_t type)
{
    std::string suffix = suffixOf(name);
    // A name without a suffix could hold any type, so it is not ruled out.
    if (suffix.empty())
        return 1;
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    return registeredFor(registry(), suffix, &type, 1);
}

void fileformat_typesuffix(const char *name, char *suffix, const uint32_t *types, long count)
{
    // Emptied first, so that each early return leaves no suffix. For that reason suffix must not
    // be the same buffer as name.
    copyOut(suffix, "");
    if (!types || count <= 0)
        return;
    ensureInit();
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    std::string own = suffixOf(name);
    if (own.empty() || !registeredFor(registry(), own, types, count))
        return;
    // For 'a.b.xml' the result is '.b.xml' if that is registered for one of the types, otherwise
    // '.xml', which the test above has already found registered.
    if (lowered(own) == ".xml") {
        char twice[kSuffixBytes + 1];
        fileformat_suffix2(name, twice);
        if (*twice && registeredFor(registry(), twice, types, count))
            own = twice;
    }
    copyOut(suffix, own);
}

void fileformat_stripsuffixnosub(char *name, const uint32_t *types, long count, long allowhelp)
{
    if (!name)
        return;
    char suffix[kSuffixBytes + 1];
    fileformat_typesuffix(name, suffix, types, count);
    if (!*suffix)
        return;
    if (!allowhelp && (fileformat_getflags(suffix) & FILEFORMAT_HELPSUFFIX))
        return;
    // The suffix was copied from the end of name as written, case included, so cutting by its
    // length removes exactly that: 'x.PAT' becomes 'x'.
    name[std::strlen(name) - std::strlen(suffix)] = '\0';
}

void fileformat_stripsuffix(char *name, const uint32_t *types, long count)
{
    fileformat_stripsuffixnosub(name, types, count, 0);
}

void fileformat_symtofiletype(t_symbol *s, uint32_t *type)
{
    if (type)
        *type = codeOf(s ? s->s_name : "");
}

void fileformat_filetypetosym(uint32_t type, t_symbol **s)
{
    std::string text = typeText(type);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (s)
        *s = gensym(text.c_str());
}

// The reverse of codeOf: 0x54455854 gives 'TEXT'. text needs five bytes.
void fileformat_typetostring(uint32_t type, char *text)
{
    if (!text)
        return;
    for (int i = 0; i < 4; i++)
        text[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
    text[4] = '\0';
}

long fileformat_sniffdata(const void *bytes, t_ptr_uint length, uint32_t *type, const uint32_t *types, long count)
{
    if (!bytes && length)
        return 0;
    ensureInit();
    SniffData d;
    d.count = static_cast<long>(std::min<t_ptr_uint>(length, FILEFORMAT_SNIFFBYTES));
    if (d.count)
        std::memcpy(d.bytes, bytes, static_cast<std::size_t>(d.count));
    d.length = length;
    std::shared_lock<std::shared_mutex> hold(registry().lock);
    return sniffLocked(registry(), d, type, types, count);
}

long fileformat_sniff(const char *name, short path, uint32_t *type, const uint32_t *types, long count)
{
    auto real = entryPath(path, name);
    return sniffRealPath(real ? &*real : nullptr, type, types, count);
}

long fileformat_sniffambiguous(const char *name, short path, const t_fileformat *record, uint32_t *type)
{
    if (!record)
        return 0;
    std::vector<uint32_t> types;
    {
        ensureInit();
        std::shared_lock<std::shared_mutex> hold(registry().lock);
        // The list includes the record's own type as long as the record is registered. An empty
        // list would let any sniffer answer.
        types = typesOfSuffix(registry(), record->suffix->s_name);
    }
    return fileformat_sniff(name, path, type, types.data(), static_cast<long>(types.size()));
}

long fileformat_ispackage(const t_fsref *ref, char *extension, uint32_t *type)
{
    if (!ref || !ref->fs_path)
        return 0;
    std::string real = ref->fs_path->s_name;
    std::string suffix;
    if (!packageOf(real, readEntry(real, true), &suffix, type))
        return 0;
    if (extension)
        copyOut(extension, suffix.substr(1));
    return 1;
}

long fileformat_ispkg(const char *name, short path, char *suffix, uint32_t *type)
{
    auto real = entryPath(path, name ? name : "");
    t_fsref ref{};
    if (!real)
        return 0;
    ref.fs_path = gensym(real->c_str());
    char extension[kSuffixBytes + 1];
    if (!fileformat_ispackage(&ref, extension, type))
        return 0;
    if (suffix)
        copyOut(suffix, std::string(".") + extension);
    return 1;
}

long fileformat_filetype_foldertest(const char *name, short path, uint32_t *type, const uint32_t *types, long count,
                                    long sniff, long foldertest)
{
    {
        std::shared_lock<std::shared_mutex> hold(registry().lock);
        if (!registry().made)
            return 0;
    }
    // Every file a folder listing is classified by passes here: the path and the entry are
    // worked out once for the package test, the folder test and the sniff.
    auto real = entryPath(path, name ? name : "");
    std::string suffix;
    uint32_t packageType = 0;
    if (foldertest) {
        auto entry = real ? readEntry(*real, true) : std::nullopt;
        if (real && packageOf(*real, entry, &suffix, &packageType)) {
            // A folder has no bytes to sniff. With sniffing left on, a package whose suffix is
            // unregistered would fail in readSniffData and return 0; this way it returns 1 with
            // type 0.
            sniff = 0;
        } else if (entry && entry->isFolder()) {
            if (type)
                *type = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';
            return 1;
        } else {
            // Also reached when no entry was found, so a file that does not exist can still be
            // classified by its name.
            suffix = suffixOf(name);
        }
    } else
        suffix = suffixOf(name);
    return classifyBySuffix(suffix, real ? &*real : nullptr, type, types, count, sniff, packageType);
}

long fileformat_filetype(const char *name, short path, uint32_t *type, const uint32_t *types, long count, long sniff)
{
    return fileformat_filetype_foldertest(name, path, type, types, count, sniff, 1);
}

} // extern "C"
