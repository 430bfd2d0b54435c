/* The font tables of old patchers. The built-in pairs come from the fonts old patchers were
   saved with; "Geneva" is added last under 3 on purpose, so that 3 names it. The tables are
   guarded by one mutex: old files may be read on loading threads. */
#include "toolkit/fonttables.h"

#include <atomic>
#include <cstring>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "platform/macroman.h"
#include "platform/oldencodings.h"

namespace {

// The two directions of one table, written together by addLocked. They need not mirror each other:
// a number has one name, but a name used under several numbers answers with the one added last.
struct FontTables {
    std::mutex lock; // guards both maps
    bool made = false;
    std::unordered_map<long, t_symbol *> byNumber;
    std::unordered_map<t_symbol *, long> byName; // keyed by the lower-case name
};

FontTables &tables()
{
    static FontTables *t = new FontTables; // never freed: records outlive every reader
    return *t;
}

std::atomic<double> g_importScale{1.0};
std::atomic<char> g_checkEncoding{1};

/* The old conversion service's status numbers, which callers of the exported conversion test. */
constexpr long kParameterError = -50;
constexpr long kOutOfMemory = -108;
constexpr long kNoConversionPath = -8749;

// Lowers only A to Z and leaves other bytes alone, so accented capitals still tell names apart.
// The result is an interned symbol, which lets byName compare keys by pointer.
t_symbol *lowered(t_symbol *name)
{
    std::string s = name->s_name;
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return gensym(s.c_str());
}

// Call with the lock held. Replaces whatever the number or the name led to before, in each map on
// its own.
void addLocked(FontTables &t, long number, t_symbol *name)
{
    // Only the low 16 bits count, read as signed: 65539 becomes 3 and 40000 becomes -25536.
    const auto n = static_cast<long>(static_cast<int16_t>(number & 0xffff));
    t.byNumber[n] = name;
    t.byName[lowered(name)] = n;
}

// A name's number is 128 plus its position: the first MS Serif is 128, Arial is 139. Inserting or
// removing an entry would renumber all that follow, so names that occur twice stay in both places.
const char *const kNamedFrom128[] = {
    "MS Serif", "Baskerville Old Face", "MS Serif", "MS Sans Serif", "MS Sans Serif", "MS Sans Serif", "Courier",
    "Modern", "Roman", "Script", "Terminal", "Arial", "Times New Roman", "Courier New", "@Arial Unicode MS",
    "@MS Mincho", "ADMUI3Lg", "ADMUI3Sm", "Agency FB", "Algerian", "Arial Black", "Arial Narrow",
    "Arial Rounded MT Bold", "Arial Unicode MS", "Baskerville Old Face", "Bauhaus 93", "Bell MT", "Berlin Sans FB",
    "Berlin Sans FB Demi", "Bernard MT Condensed", "Blackadder ITC", "Bodoni MT", "Bodoni MT Black",
    "Bodoni MT Condensed", "Bodoni MT Poster Compressed", "Book Antiqua", "Bookman Old Style", "Bookshelf Symbol 7",
    "Bradley Hand ITC", "Britannic Bold", "Broadway", "Brush Script MT", "Calibri", "Californian FB", "Calisto MT",
    "Cambria", "Cambria Math", "Candara", "Castellar", "Centaur", "Century", "Century Gothic", "Century Schoolbook",
    "Chiller", "Colonna MT", "Comic Sans MS", "Consolas", "Constantia", "Cooper Black", "Copperplate Gothic Bold",
    "Copperplate Gothic Light", "Corbel", "Curlz MT", "Edwardian Script ITC", "Elephant", "Engravers MT",
    "Eras Bold ITC", "Eras Demi ITC", "Eras Light ITC", "Eras Medium ITC", "Estrangelo Edessa", "Felix Titling",
    "Fixedsys", "Footlight MT Light", "Forte", "Franklin Gothic Book", "Franklin Gothic Demi",
    "Franklin Gothic Demi Cond", "Franklin Gothic Heavy", "Franklin Gothic Medium", "Franklin Gothic Medium Cond",
    "Freestyle Script", "French Script MT", "Garamond", "Gautami", "Georgia", "Gigi", "Gill Sans MT",
    "Gill Sans MT Condensed", "Gill Sans MT Ext Condensed Bold", "Gill Sans Ultra Bold",
    "Gill Sans Ultra Bold Condensed", "Gloucester MT Extra Condensed", "Goudy Old Style", "Goudy Stout",
    "Haettenschweiler", "Harlow Solid Italic", "Harrington", "High Tower Text", "Impact", "Imprint MT Shadow",
    "Informal Roman", "Jokerman", "Juice ITC", "Kartika", "Kristen ITC", "Kunstler Script", "Latha", "Lucida Bright",
    "Lucida Calligraphy", "Lucida Console", "Lucida Fax", "Lucida Handwriting", "Lucida Sans",
    "Lucida Sans Typewriter", "Lucida Sans Unicode", "Magneto", "Maiandra GD", "Mangal", "Marlett",
    "Matura MT Script Capitals", "Microsoft Sans Serif", "Mistral", "Modern No. 20", "Monotype Corsiva", "MS Mincho",
    "MS Outlook", "MS Reference Sans Serif", "MS Reference Specialty", "MT Extra", "MV Boli", "Myriad Condensed Web",
    "Myriad Web", "Myriad Web Pro", "Myriad Web Pro Condensed", "Niagara Engraved", "Niagara Solid",
    "OCR A Extended", "Old English Text MT", "Onyx", "Palace Script MT", "Palatino Linotype", "Papyrus", "Parchment",
    "Perpetua", "Perpetua Titling MT", "Playbill", "Poor Richard", "Pristina", "Raavi", "Rage Italic", "Ravie",
    "Rockwell", "Rockwell Condensed", "Rockwell Extra Bold", "Script MT Bold", "Segoe UI", "Showcard Gothic",
    "Shruti", "Small Fonts", "Snap ITC", "Stencil", "Sydnie", "Sylfaen", "System", "Tahoma", "Tempus Sans ITC",
    "Trebuchet MS", "Tunga", "Tw Cen MT", "Tw Cen MT Condensed", "Tw Cen MT Condensed Extra Bold", "Verdana",
    "Viner Hand ITC", "VisualUI", "Vivaldi", "Vladimir Script", "Vrinda", "Webdings", "Wide Latin", "Wingdings 2",
    "Wingdings 3", "WST_Czec", "WST_Engl", "WST_Fren", "WST_Germ", "WST_Ital", "WST_Span"};

// Numbers without a case are Arial, including 3 until fillLocked renames it.
const char *lowName(long n)
{
    switch (n) {
    case 2: case 5: case 6: case 7: case 8: case 9: case 20:
        return "Times New Roman";
    case 4: case 22:
        return "Courier New";
    case 11: case 24:
        return "Wingdings";
    case 12:
        return "Baskerville Old Face";
    case 23:
        return "Symbol";
    default:
        return "Arial";
    }
}

// Order matters, since later pairs win. Arial is stored under many low numbers and again at 139,
// so asking for its number gives 139, while number 0 still gives Arial.
void fillLocked(FontTables &t)
{
    for (long n = 0; n < 128; ++n)
        addLocked(t, n, gensym(lowName(n)));
    // Number 12077 keeps this name, but the name's own number becomes 148 when the list below adds
    // it again.
    addLocked(t, 12077, gensym("Arial Black"));
    long n = 128;
    for (const char *name : kNamedFrom128)
        addLocked(t, n++, gensym(name));
    addLocked(t, 3, gensym("Geneva"));
    t.made = true;
}

} // namespace

extern "C" {

void fontinfo_init(void)
{
    FontTables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.made)
        fillLocked(t);
}

long fontinfo_add(t_object *, long number, t_symbol *name)
{
    if (!name)
        return 0;
    FontTables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    // The built-in pairs go in first; filled in later, they could overwrite the pair added here.
    if (!t.made)
        fillLocked(t);
    addLocked(t, number, name);
    return 0;
}

long fontinfo_makefile(t_object *, t_symbol *) { return 0; }

long fontinfo_makecode(t_object *, t_symbol *) { return 0; }

// Does not fill the tables itself: until that is done, every number gives Arial.
t_symbol *fontinfo_getname(short number)
{
    FontTables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.byNumber.find(number);
    // No system service answers old font ids here: an unknown number is Arial.
    return it != t.byNumber.end() ? it->second : gensym("Arial");
}

// The answer is -1 for a null name, an unknown one, or tables not yet filled; the case of A to Z
// does not matter.
long fontinfo_getnumber(t_symbol *name)
{
    if (!name)
        return -1;
    FontTables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.made)
        return -1;
    auto it = t.byName.find(lowered(name));
    return it != t.byName.end() ? it->second : -1;
}

// With a scale of 1.5 a size of 12 becomes 18.0.
double fontinfo_getsize(long size) { return static_cast<double>(size) * g_importScale.load(); }

// Writes *out only when there is a result, a new zero-terminated block that the caller frees with
// sysmem_freeptr. A conversion that needed fallbacks also delivers its text, under the status
// FONTINFO_USED_FALLBACKS, so that status still leaves a block to free.
long fontinfo_convert(t_object *x, const char *text, long length, long encoding, char **out)
{
    if (!text || !out || length < 0) {
        object_error(x, "error %ld converting text", kParameterError);
        return kParameterError;
    }
    std::string converted;
    const zov::platform::OldTextConversion how =
        zov::platform::oldEncodingToUtf8(text, static_cast<size_t>(length), encoding, converted);
    if (how == zov::platform::OldTextConversion::Unsupported) {
        object_error(x, "error %ld converting text", kNoConversionPath);
        return kNoConversionPath;
    }
    char *result = sysmem_newptr(static_cast<t_ptr_uint>(converted.size() + 1));
    if (!result) {
        object_error(x, "error %ld converting text", kOutOfMemory);
        return kOutOfMemory;
    }
    std::memcpy(result, converted.data(), converted.size());
    result[converted.size()] = '\0';
    *out = result;
    return how == zov::platform::OldTextConversion::WithFallbacks ? FONTINFO_USED_FALLBACKS : 0;
}

// Undoes an earlier reading as Mac Roman: the UTF-8 text is turned back into Mac Roman bytes, and
// those are converted again from the given encoding.
long fontinfo_reconvert(t_object *x, const char *text, long length, long encoding, char **out)
{
    if (!text || length < 0)
        return -1;
    // One Mac Roman byte stands for a character of at least one UTF-8 byte, so length bytes are
    // enough.
    std::string roman(static_cast<size_t>(length), '\0');
    const size_t n = zov::platform::utf8ToMacRoman(text, static_cast<size_t>(length),
                                                   reinterpret_cast<unsigned char *>(roman.data()));
    // One character outside Mac Roman gives up the whole text; *out stays untouched and nothing is
    // reported.
    if (n == zov::platform::kMacRomanUnmappable)
        return -1;
    return fontinfo_convert(x, roman.data(), static_cast<long>(n), encoding, out);
}

void fontinfo_reconverthandle(t_object *x, t_handle h, long encoding)
{
    if (!h || !*h)
        return;
    // Locked so that the block stays put while text points into it; the earlier lock state is put
    // back before the resize, which may move it.
    const long wasLocked = sysmem_lockhandle(h, 1);
    const t_ptr_uint size = sysmem_handlesize(h);
    const char *text = *h;
    // The handle may hold no terminator, so the search stops at its size.
    const size_t length = strnlen(text, static_cast<size_t>(size));
    char *result = nullptr;
    const long status = fontinfo_reconvert(x, text, static_cast<long>(length), encoding, &result);
    sysmem_lockhandle(h, wasLocked);
    // Any status but 0 leaves the handle as it was, and a result that came with it is only freed.
    if (status == 0 && result) {
        const size_t n = std::strlen(result);
        // The copy reads *h afresh because the resize may have moved the block.
        if (sysmem_resizehandle(h, static_cast<t_ptr_uint>(n + 1)) == 0)
            std::memcpy(*h, result, n + 1);
    }
    if (result)
        sysmem_freeptr(result);
}

long fontinfo_getencoding(void) { return 0; }

char fontinfo_prefcheckencoding(void) { return g_checkEncoding.load(); }

} // extern "C"

namespace zov::toolkit {
// Counts for sizes asked for from now on; sizes already handed out stay as they are.
void setImportFontScale(double scale) { g_importScale.store(scale); }
} // namespace zov::toolkit
