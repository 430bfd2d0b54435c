/* Converting path names between styles and types. Every conversion works in fixed buffers on
   the stack; a result that would not fit 2,047 bytes fails rather than being cut into
   another name.

   Names compare with case, the anchors of types 4, 6, 7 and 8 too. path_normalize keeps a
   leading root separator; a result over 2,047 bytes or a piece over 511 fails (-1, empty). A
   prefix test against an anchor folder only matches whole components. */
#include "files/pathnames.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "files/filedbservices.h"
#include "files/pathinternal.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"

namespace {

constexpr std::size_t kMaxName = MAX_PATH_CHARS - 1;
constexpr std::size_t kMaxPiece = 511;
// A source longer than this cannot come down to a name that fits.
constexpr std::size_t kMaxSource = 2 * MAX_PATH_CHARS;

// All three separators count whatever style is asked for, so a name that mixes them, such as
// "disk:/a\b", is still split at every one.
bool isSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

// The prefix strings of one separator style. Each relative, home and volume prefix ends in a
// separator, so the remainder of a name is appended to it directly.
struct Style {
    char separator;
    const char *relative;
    const char *home;
    const char *volumeSuffix; // the volume form is the name followed by this
    const char *root;
};

// Indexed by the style number, so the order of the entries matters. Entries 0, 1 and 3 are the
// slash style, 2 the colon style and 4 the backslash style; styleOf turns a number outside 0 to 4
// into entry 3.
const Style kStyles[] = {
    {'/', "./", "~/", ":/", "/"},   {'/', "./", "~/", ":/", "/"},   {':', ":", "~:", ":", "^:"},
    {'/', "./", "~/", ":/", "/"},   {'\\', ".\\", "~\\", ":\\", "\\"},
};

const Style &styleOf(long style) { return kStyles[style >= 0 && style <= 4 ? style : 3]; }

/* A name being built, at most 2,047 bytes; any append beyond marks it overflowed. */
template <std::size_t Capacity = MAX_PATH_CHARS>
struct Buffer {
    char text[Capacity];
    std::size_t length = 0;
    bool overflow = false;

    Buffer() { text[0] = '\0'; }
    void append(std::string_view s)
    {
        // Overflow sticks: once one append is refused, later ones are refused too, even if they
        // would fit, so the text is never left with a gap in the middle. One byte is kept for the
        // terminator.
        if (overflow || length + s.size() > Capacity - 1) {
            overflow = true;
            return;
        }
        std::memcpy(text + length, s.data(), s.size());
        length += s.size();
        text[length] = '\0';
    }
    void push(char c) { append(std::string_view(&c, 1)); }
    std::string_view view() const { return {text, length}; }
    bool fits() const { return !overflow && length <= kMaxName; }
};

using Name = Buffer<MAX_PATH_CHARS>;

enum Kind { kVolume = 1, kRelative = 2, kRoot = 3, kSupport = 4, kDesktop = 6, kHome = 7, kTemp = 8 };

// Component is a view into the parsed source, which must stay alive and unchanged while this is in
// use. Consumed counts the source bytes the prefix took, its separators included.
struct Parsed {
    Kind kind = kVolume;
    std::size_t consumed = 0;
    std::string_view component; // the first component, for the kinds that take one
};

std::string_view firstComponent(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && !isSeparator(s[n]))
        ++n;
    return s.substr(0, n);
}

// Sorts a name by its beginning, trying the punctuation prefixes first and taking a first
// component otherwise. "./a" is kRelative with 2 bytes consumed; "disk:/a" is kVolume with
// component "disk" and 6 consumed. An empty name is kVolume with nothing consumed.
Parsed parseKind(std::string_view s)
{
    Parsed p;
    if (s.empty())
        return p;
    char c0 = s[0];
    char c1 = s.size() > 1 ? s[1] : '\0';
    if (c0 == '.' && (c1 == '/' || c1 == '\\'))
        return {kRelative, 2, {}};
    if (c0 == ':')
        return {kRelative, 1, {}};
    if (c0 == '/' || c0 == '\\' || c0 == '^')
        return {kRoot, std::size_t(isSeparator(c1) ? 2 : 1), {}};
    // Only a lone tilde or one followed by a separator means home; "~joe/a" goes on to become a
    // volume name with the component "~joe".
    if (c0 == '~' && (c1 == '\0' || isSeparator(c1)))
        return {kHome, std::size_t(c1 ? 2 : 1), {}};
    p.component = firstComponent(s);
    std::string_view rest = s.substr(p.component.size());
    std::size_t seps = 0;
    // At most two separators belong to the prefix, so "disk:/a" and "disk/a" both leave "a". A
    // third one stays in the remainder.
    while (seps < 2 && seps < rest.size() && isSeparator(rest[seps]))
        ++seps;
    p.consumed = p.component.size() + seps;
    std::string_view tail = p.component.size() > 1 ? p.component.substr(1) : std::string_view();
    char first = p.component.empty() ? '\0' : p.component[0];
    // The support name is accepted in all capitals or all small letters only, while the two names
    // below may vary just in their first letter. Anything else, "Ost" included, stays a volume.
    if (p.component == "OST" || p.component == "ost")
        p.kind = kSupport;
    else if ((first == 'D' || first == 'd') && tail == "esktop")
        p.kind = kDesktop;
    else if ((first == 'T' || first == 't') && tail == "empfolder")
        p.kind = kTemp;
    return p;
}

void appendVolumeForm(Name &out, std::string_view volume, const Style &st)
{
    out.append(volume);
    out.append(st.volumeSuffix);
}

/* The prefix of the kind, then the rest with every separator made the style's. */
void convertName(std::string_view s, const Parsed &p, const Style &st, Name &out, std::size_t &prefixLength)
{
    switch (p.kind) {
    case kRelative:
        out.append(st.relative);
        break;
    case kRoot:
        out.append(st.root);
        break;
    case kHome:
        out.append(st.home);
        break;
    default:
        // Support, desktop and temporary names take the volume form as well, with their component
        // spelled as it was given: "ost/a" becomes "ost:/a" in the slash style. An empty name gets
        // no prefix.
        if (!s.empty())
            appendVolumeForm(out, p.component, st);
        break;
    }
    // Recorded so that makeAbsolute can swap the prefix for a real folder: "disk/a\b" in the slash
    // style gives "disk:/a/b" with a prefix length of 6.
    prefixLength = out.length;
    for (char c : s.substr(p.consumed))
        out.push(isSeparator(c) ? st.separator : c);
}

// Relies on the boot name that path_init stores. With "disk" stored, the slash style gives
// "disk:/".
void bootPrefix(const Style &st, Name &out)
{
    appendVolumeForm(out, zov::files::pathState().bootName, st);
}

/* The anchor folder of a kind, as its full name in the style; false when it is missing. */
bool anchorName(Kind kind, long style, Name &out)
{
    short id = 0;
    switch (kind) {
    case kRelative:
        id = path_getapppath();
        break;
    case kSupport:
        id = path_getsupportpath();
        break;
    case kDesktop:
        id = path_desktopfolder();
        break;
    case kHome:
        id = path_userfolder();
        break;
    case kTemp:
        id = path_tempfolder();
        break;
    default:
        return false;
    }
    char full[MAX_PATH_CHARS];
    // Folder id 0 means there is no such folder, and the type being asked for then fails as a
    // whole.
    if (!id || path_topotentialname(id, nullptr, full, 1) != 0)
        return false;
    // This calls back into path_nameconform with a type that only restyles the name, so the nested
    // call needs no anchor of its own and the recursion ends there.
    if (path_nameconform(full, out.text, style, PATH_TYPE_IGNORE) != 0)
        return false;
    // The text was written straight into the buffer, past append, so the length has to be set by
    // hand before view or push is used.
    out.length = std::strlen(out.text);
    return true;
}

/* Type 1 from a converted name. */
bool makeAbsolute(Kind kind, std::string_view converted, std::size_t prefixLength, long style, Name &out)
{
    const Style &st = styleOf(style);
    // A volume name is absolute already. The other kinds lose their converted prefix and get the
    // boot volume or their anchor folder in its place. An overflow is left in out for the caller
    // to test with fits; true only means that the anchor was found.
    if (kind == kVolume) {
        out.append(converted);
        return true;
    }
    if (kind == kRoot) {
        bootPrefix(st, out);
        out.append(converted.substr(prefixLength));
        return true;
    }
    if (!anchorName(kind, style, out))
        return false;
    // An anchor folder's name may lack a final separator: "disk:/Users/x" needs one before "a" is
    // added. With nothing to add, the result ends in that separator.
    if (out.length == 0 || !isSeparator(out.text[out.length - 1]))
        out.push(st.separator);
    out.append(converted.substr(prefixLength));
    return true;
}

/* The name inside the anchor, as the new prefix and the remainder; false when outside. */
bool reanchor(std::string_view name, std::string_view anchor, std::string_view newPrefix, Name &out)
{
    // Works on plain text, so both names must already be in the same style. With the prefix "~/",
    // the name "disk:/Users/x/a" inside "disk:/Users/x" becomes "~/a", and the anchor itself
    // becomes "~/" alone.
    if (name.substr(0, anchor.size()) != anchor)
        return false;
    std::string_view rest = name.substr(anchor.size());
    bool anchorEndsInSeparator = !anchor.empty() && isSeparator(anchor.back());
    if (!rest.empty() && !anchorEndsInSeparator && !isSeparator(rest[0]))
        return false; // "Zov 7x" is not inside "Zov 7"
    // The new prefix brings its own final separator, so the one that followed the anchor is
    // dropped.
    if (!rest.empty() && isSeparator(rest[0]))
        rest.remove_prefix(1);
    out.append(newPrefix);
    out.append(rest);
    return true;
}

bool toBoot(std::string_view name, const Style &st, Name &out)
{
    // A name on the boot volume loses the volume and gains the root: with the boot name "disk",
    // "disk:/a" matches 6 bytes and becomes "/a". An empty name gives the root alone.
    Name boot;
    bootPrefix(st, boot);
    std::string_view b = boot.view();
    std::size_t i = 0;
    while (i < name.size() && i < b.size() && name[i] == b[i])
        ++i;
    if (i == b.size() || i == name.size()) {
        out.append(st.root);
        out.append(name.substr(i));
        return true;
    }
    // A name on another volume goes below the Volumes folder: "usb:/a" becomes "/Volumes/usb/a".
    // path_nameconform undoes this form when it reads a source.
    std::string_view volume = firstComponent(name);
    std::string_view rest = name.substr(volume.size());
    while (!rest.empty() && isSeparator(rest[0]))
        rest.remove_prefix(1);
    out.append(st.root);
    out.append("Volumes");
    out.push(st.separator);
    out.append(volume);
    out.push(st.separator);
    out.append(rest);
    return true;
}

/* Types 2, 4, 6, 7 and 8: which kinds are refused, which returned as they are, and which made
   absolute before the comparison with the anchor. */
bool anchoredType(long type, Kind kind, std::string_view converted, std::size_t prefixLength, long style,
                  Name &out)
{
    const Style &st = styleOf(style);
    // A volume name falls under neither flag, since it can be compared with the anchor as it
    // stands.
    Kind anchorKind;
    bool refused, absoluteFirst;
    switch (type) {
    case PATH_TYPE_RELATIVE:
        anchorKind = kRelative;
        refused = kind == kSupport || kind == kDesktop || kind == kHome || kind == kTemp;
        absoluteFirst = kind == kRoot;
        break;
    case PATH_TYPE_SUPPORT:
        anchorKind = kSupport;
        refused = kind == kRelative;
        // The support type is the only one that resolves other anchored names instead of refusing
        // them, so a desktop, home or temporary name is accepted if its folder lies inside the
        // support folder.
        absoluteFirst = kind == kRoot || kind == kDesktop || kind == kHome || kind == kTemp;
        break;
    case PATH_TYPE_DESKTOP:
        anchorKind = kDesktop;
        refused = kind == kRelative || kind == kSupport;
        absoluteFirst = kind == kRoot;
        break;
    case PATH_TYPE_TILDE:
        anchorKind = kHome;
        refused = kind == kRelative || kind == kSupport || kind == kDesktop || kind == kTemp;
        absoluteFirst = kind == kRoot;
        break;
    // The caller sends only five types here, so this branch is the temporary folder.
    default:
        anchorKind = kTemp;
        refused = kind == kRelative || kind == kSupport || kind == kDesktop || kind == kHome;
        absoluteFirst = kind == kRoot;
        break;
    }
    if (refused)
        return false;
    // The name already has the wanted prefix, so the anchor folder is not looked up and need not
    // exist.
    if (kind == anchorKind) {
        out.append(converted);
        return true;
    }
    Name absolute;
    std::string_view name = converted;
    if (absoluteFirst) {
        // makeAbsolute reports success even when the name overflowed, so the size is tested here
        // before the text is compared.
        if (!makeAbsolute(kind, converted, prefixLength, style, absolute) || !absolute.fits())
            return false;
        name = absolute.view();
    }
    Name anchor;
    if (!anchorName(anchorKind, style, anchor))
        return false;
    Name prefix;
    switch (anchorKind) {
    case kRelative:
        prefix.append(st.relative);
        break;
    case kHome:
        prefix.append(st.home);
        break;
    case kSupport:
        appendVolumeForm(prefix, "OST", st);
        break;
    case kDesktop:
        appendVolumeForm(prefix, "Desktop", st);
        break;
    default:
        appendVolumeForm(prefix, "Tempfolder", st);
        break;
    }
    return reanchor(name, anchor.view(), prefix.view(), out);
}

// Looks for "." and ".." as whole pieces in the middle or at the end. A leading "./" or "../" does
// not count by itself, so "./a" keeps its relative prefix, while "a/.." and a lone "." do count.
bool hasDotPieces(const char *name, char sep)
{
    const char dotdot[5] = {sep, '.', '.', sep, '\0'};
    const char dot[4] = {sep, '.', sep, '\0'};
    if (std::strstr(name, dotdot) || std::strstr(name, dot))
        return true;
    const char *last = std::strrchr(name, sep);
    const char *tail = last ? last + 1 : name;
    return std::strcmp(tail, ".") == 0 || std::strcmp(tail, "..") == 0;
}

// Checks no size: callers make sure that the text and its terminator fit in dst, and that the two
// do not overlap.
void copyOut(char *dst, std::string_view s)
{
    std::memcpy(dst, s.data(), s.size());
    dst[s.size()] = '\0';
}

} // namespace

extern "C" {

// Rewrites the name in place. Without a dot piece it is left untouched, doubled separators
// included; with one, "disk:/a/./b/../c" becomes "disk:/a/c" and runs of separators shrink to one.
// A lone "." grows to "./", so the buffer needs a spare byte.
short path_normalize(char *name, char sep)
{
    if (!name)
        return -1;
    if (!hasDotPieces(name, sep))
        return 0;
    struct Piece {
        const char *start;
        std::size_t length;
    };
    // The pieces point into name itself, which is why the result is built in a separate buffer and
    // copied back last. A name of 2,047 bytes holds at most 1,024 pieces, each but the last
    // followed by a separator, so the array suffices for it.
    Piece kept[MAX_PATH_CHARS / 2];
    std::size_t count = 0;
    bool first = true;
    for (const char *p = name; *p;) {
        while (*p == sep)
            ++p;
        if (!*p)
            break;
        const char *start = p;
        while (*p && *p != sep)
            ++p;
        std::size_t length = static_cast<std::size_t>(p - start);
        if (length > kMaxPiece || count >= MAX_PATH_CHARS / 2) {
            name[0] = '\0';
            return -1;
        }
        std::string_view piece(start, length);
        // The first piece is kept whatever it is, because it may be the volume or the relative
        // prefix: "./a/../b" keeps its "." and comes out as "./b".
        if (first) {
            kept[count++] = {start, length};
            first = false;
        } else if (piece == ".") {
            continue;
        } else if (piece == "..") {
            if (count <= 1)
                break;
            --count;
        } else {
            kept[count++] = {start, length};
        }
    }
    Name out;
    if (name[0] == sep)
        out.push(sep); // the root prefix stays
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out.push(sep);
        out.append(std::string_view(kept[i].start, kept[i].length));
    }
    // A single piece gets its separator back, so that "disk:/." stays the volume "disk:/" and does
    // not turn into "disk:".
    if (count == 1)
        out.push(sep);
    if (!out.fits()) {
        name[0] = '\0';
        return -1;
    }
    copyOut(name, out.view());
    return 0;
}

// Brings the source into one parsed and restyled form, then builds the wanted type from it and
// normalizes last. Failures return -1, and dst is left empty except when a pointer was null.
short path_nameconform(const char *src, char *dst, long style, long type)
{
    if (!src || !dst)
        return -1;
    std::size_t sourceLength = std::strlen(src);
    // A native name that starts with a slash is taken as already being in the wanted form: it is
    // copied without normalizing, so dot pieces stay. memmove lets src and dst be the same buffer
    // here.
    if (src[0] == '/' && style == PATH_STYLE_NATIVE && type == PATH_TYPE_PATH) {
        if (sourceLength > kMaxName) {
            dst[0] = '\0';
            return -1;
        }
        std::memmove(dst, src, sourceLength + 1);
        return 0;
    }
    if (type == PATH_TYPE_DATABASE) {
        zov::files::fileDatabase().pathnameConform(src, dst);
        return 0;
    }
    const Style &st = styleOf(style);
    // dst is emptied before the source has been copied, so from here on the two must be separate
    // buffers.
    dst[0] = '\0';
    if (sourceLength > kMaxSource)
        return -1;

    // The source with its rewrites: "../" gains "./", and "?Volumes?name?rest" becomes the
    // volume form of name followed by rest.
    Buffer<kMaxSource + 8> source;
    std::string_view s(src, sourceLength);
    // Without the added "./", parseKind would take ".." for a volume name. "../a" becomes
    // "./../a", which is relative to the application folder.
    if (s.size() >= 3 && s[0] == '.' && s[1] == '.' && isSeparator(s[2]))
        source.append("./");
    source.append(s);
    // A length over 8 keeps the cut at byte 9 within the text. "/Volumes/usb/a" leaves "usb/a"
    // there and ends as "usb:/a".
    if (source.length > 8 && source.view().substr(1, 7) == "Volumes") {
        std::string_view rest = source.view().substr(9);
        std::string_view volume = firstComponent(rest);
        rest.remove_prefix(volume.size());
        while (!rest.empty() && isSeparator(rest[0]))
            rest.remove_prefix(1);
        // Built in a second buffer because volume and rest still point into source. The view s is
        // taken afresh after the assignment for the same reason.
        Buffer<kMaxSource + 8> rewritten;
        rewritten.append(volume);
        rewritten.append(st.volumeSuffix);
        rewritten.append(rest);
        source = rewritten;
    }

    s = source.view();
    Parsed parsed = parseKind(s);
    Name converted;
    std::size_t prefixLength = 0;
    convertName(s, parsed, st, converted, prefixLength);
    if (!converted.fits())
        return -1;

    if (type == PATH_TYPE_PATH)
        type = PATH_TYPE_BOOT;
    Name result;
    bool ok = true;
    switch (type) {
    case PATH_TYPE_ABSOLUTE:
        ok = makeAbsolute(parsed.kind, converted.view(), prefixLength, style, result);
        break;
    case PATH_TYPE_BOOT:
        if (parsed.kind == kRoot) {
            result.append(converted.view());
        } else if (parsed.kind == kVolume) {
            ok = toBoot(converted.view(), st, result);
        } else {
            Name absolute;
            // The other kinds need two steps, and the size is tested between them: "~/a" first
            // becomes "disk:/Users/x/a", then "/Users/x/a" when "disk" is the boot volume.
            ok = makeAbsolute(parsed.kind, converted.view(), prefixLength, style, absolute) && absolute.fits() &&
                 toBoot(absolute.view(), st, result);
        }
        break;
    case PATH_TYPE_RELATIVE:
    case PATH_TYPE_SUPPORT:
    case PATH_TYPE_DESKTOP:
    case PATH_TYPE_TILDE:
    case PATH_TYPE_TEMPFOLDER:
        ok = anchoredType(type, parsed.kind, converted.view(), prefixLength, style, result);
        break;
    default:
        result.append(converted.view());
        break;
    }
    if (!ok || !result.fits() || path_normalize(result.text, st.separator) != 0) {
        dst[0] = '\0';
        return -1;
    }
    // path_normalize may have changed the text behind the buffer's back, so result.length is out
    // of date and the length is measured again.
    copyOut(dst, std::string_view(result.text, std::strlen(result.text)));
    return 0;
}

long path_getstyle(const char *name)
{
    if (!name)
        return -1;
    const char *slash = std::strchr(name, '/');
    const char *colon = std::strchr(name, ':');
    if (!slash && !colon)
        return -1;
    if (slash && (!colon || slash < colon))
        return PATH_STYLE_SLASH;
    // The colon exists here and comes before any slash, so the byte after it decides: "disk:/a" is
    // slash style, "C:\a" backslash and "disk:a" colon. A name with only backslashes has already
    // returned -1.
    if (colon[1] == '/')
        return PATH_STYLE_SLASH;
    if (colon[1] == '\\')
        return PATH_STYLE_BACKSLASH;
    return PATH_STYLE_COLON;
}

char path_getseparator(const char *name)
{
    if (!name)
        return 0;
    const char *p = std::strpbrk(name, "/\\:");
    if (!p)
        return 0;
    // In "disk:/a" the colon belongs to the volume form, so the answer is the slash after it.
    return *p == ':' && p[1] == '/' ? '/' : *p;
}

long path_namehasseparators(const char *name, long *flag)
{
    if (flag)
        *flag = 0;
    if (!name)
        return 0;
    const char *first = std::strpbrk(name, "/\\:");
    if (flag) {
        // The flag marks names that are more than a plain slash-separated one: "a/b" returns 1
        // with the flag 0, while "/a", "./a" and "disk:/a" return 1 with the flag 1.
        bool leading = isSeparator(name[0]) || (name[0] == '.' && (name[1] == '/' || name[1] == '\\'));
        *flag = leading || (first && (*first == ':' || *first == '\\'));
    }
    return first != nullptr;
}

// The kind is 2 for a leading "./" and 1 for a leading colon, the same as the prefix lengths
// parseKind consumes. "../a" counts as not relative, and so does a null name.
long path_nameisrelative(const char *name, long *kind)
{
    long k = 0;
    if (name && name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        k = 2;
    else if (name && name[0] == ':')
        k = 1;
    if (kind)
        *kind = k;
    return k != 0;
}

short path_splitnames(const char *pathname, char *foldername, char *filename)
{
    if (!pathname || !foldername || !filename)
        return -1;
    std::string_view s(pathname);
    if (s.size() > kMaxName)
        return -1;
    std::size_t at = std::string_view::npos;
    // The search starts at the last byte but one, so a final separator does not split the name:
    // "disk:/a/b/" gives the folder "disk:/a" and the file "b".
    for (std::size_t i = s.size() >= 1 ? s.size() - 1 : 0; i-- > 0;)
        if (isSeparator(s[i])) {
            at = i;
            break;
        }
    auto lessTrailing = [](std::string_view v) {
        if (!v.empty() && isSeparator(v.back()))
            v.remove_suffix(1);
        return v;
    };
    // With nothing to split at, the whole name is the folder and the file is empty: "disk:" gives
    // "disk" and "".
    if (at == std::string_view::npos) {
        copyOut(filename, "");
        copyOut(foldername, lessTrailing(s));
        return 0;
    }
    copyOut(foldername, s.substr(0, at));
    copyOut(filename, lessTrailing(s.substr(at + 1)));
    return 0;
}

short path_lastname(const char *pathname, char *name)
{
    if (!pathname || !name)
        return -1;
    std::string_view s(pathname);
    if (s.size() > kMaxName)
        return -1;
    std::size_t start = 0;
    // Skips a final separator as path_splitnames does, so "disk:/a/b/" gives "b". A name without
    // an inner separator is returned whole, less its final one.
    for (std::size_t i = s.size() >= 1 ? s.size() - 1 : 0; i-- > 0;)
        if (isSeparator(s[i])) {
            start = i + 1;
            break;
        }
    std::string_view tail = s.substr(start);
    if (!tail.empty() && isSeparator(tail.back()))
        tail.remove_suffix(1);
    copyOut(name, tail);
    return 0;
}

short path_namefrompathname(const char *pathname, char *name)
{
    if (!pathname || !name)
        return -1;
    std::string_view s(pathname);
    if (s.size() > kMaxName)
        return -1;
    // Unlike path_lastname, this tests the last byte too, so "a/b/" gives an empty name. The first
    // byte is not tested, so "/a" comes back whole.
    for (std::size_t i = s.size(); i-- > 1;)
        if (isSeparator(s[i])) {
            copyOut(name, s.substr(i + 1));
            return 0;
        }
    copyOut(name, s);
    return 0;
}

// dst needs room for MAX_PATH_CHARS bytes and must not overlap folder or file, as snprintf does
// not allow that. An empty folder still gets the separator, so the result is then "/a" for the
// file "a".
void path_concat(char *dst, const char *folder, const char *file, char separator)
{
    if (!dst || !folder || !file)
        return;
    std::size_t n = std::strlen(folder);
    if (n && isSeparator(folder[n - 1]))
        std::snprintf(dst, MAX_PATH_CHARS, "%s%s", folder, file);
    else
        std::snprintf(dst, MAX_PATH_CHARS, "%s%c%s", folder, separator, file);
}

void path_finalseparator(char *name, long style)
{
    if (!name)
        return;
    std::size_t n = std::strlen(name);
    // A name of 2,047 bytes has no room for another one and stays as it is. An empty name becomes
    // the separator alone.
    if ((n && isSeparator(name[n - 1])) || n >= kMaxName)
        return;
    name[n] = style == PATH_STYLE_COLON ? ':' : style == PATH_STYLE_BACKSLASH ? '\\' : '/';
    name[n + 1] = '\0';
}

// Tries the name as a file to locate, then as a folder, then as a path name in itself. Returns 1
// when none of these works or an argument is unusable, and -1 when one of the first two matched
// but its full name could not be made; returned_path is set only on success.
short path_absolutepath(t_symbol **returned_path, const t_symbol *s, const uint32_t *filetypelist, short numtypes)
{
    if (!returned_path || !s)
        return 1;
    char name[MAX_PATH_CHARS];
    char full[MAX_PATH_CHARS];
    if (std::strlen(s->s_name) >= sizeof name)
        return 1;
    // The lookup gets a copy because it takes a writable buffer, and a symbol's string is shared
    // by everyone who holds the symbol.
    std::strcpy(name, s->s_name);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &path, &type, filetypelist, numtypes) == 0) {
        if (path_topathname(path, name, full) != 0)
            return -1;
    } else if (nameinpath(s->s_name, &path) == 0) {
        if (path_topathname(path, "", full) != 0)
            return -1;
    } else if (path_frompathname(s->s_name, &path, name) != 0 || path_topathname(path, name, full) != 0) {
        return 1;
    }
    *returned_path = gensym(full);
    return 0;
}

short path_tourl(const char *name, char *dst)
{
    if (!name || !dst)
        return -1;
    std::string_view whole(name);
    // A fragment or query is no part of the file's name, so it is cut off before the lookup and
    // put back unchanged at the end: for "help.html#top" only "help.html" is located.
    std::size_t cut = whole.find_first_of("#?");
    std::string file(whole.substr(0, cut));
    std::string_view tail = cut == std::string_view::npos ? std::string_view() : whole.substr(cut);
    char found[MAX_PATH_CHARS];
    char full[MAX_PATH_CHARS];
    char slashed[MAX_PATH_CHARS];
    if (file.size() >= sizeof found)
        return -1;
    std::strcpy(found, file.c_str());
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0 || path_topathname(path, found, full) != 0 ||
        path_nameconform(full, slashed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return -1;
    std::string url = "file://";
    for (const char *c = slashed; *c; ++c)
        url += *c == ' ' ? std::string("%20") : std::string(1, *c);
    url += tail;
    if (url.size() >= MAX_PATH_CHARS)
        return -1;
    // dst is written only here, after the last use of name, so the two may be the same buffer, and
    // a failure leaves dst as it was.
    std::memcpy(dst, url.c_str(), url.size() + 1);
    return 0;
}

} // extern "C"
