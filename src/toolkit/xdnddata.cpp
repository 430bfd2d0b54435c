/*
 * Turns the bytes of an X11 drop into files, a link or a colour. The installed hook passes each
 * drop to readXdndData, which picks a parser by MIME type, and then copies the result into JUCE's
 * drag info. The parsers work on views into the drop's own bytes and make strings only for what
 * they keep.
 */
#include "toolkit/xdnddata.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <cstdint>

#include "toolkit/fontresolve.h"

namespace juce {
/* The patched X11 peer's reader of a drop's data (patches/juce, native drags). */
extern bool (*xdndDropDataReader)(const String &mimeType, const MemoryBlock &data, ComponentPeer::DragInfo &info);
} // namespace juce

namespace zov::toolkit {
namespace {

// Gives -1 for a character that is no hex digit, which percentDecoded relies on.
int hexValue(char c) { return juce::CharacterFunctions::getHexDigitValue(static_cast<juce::juce_wchar>(c)); }

/* Percent-decoded; false for a NUL anywhere or a broken escape. */
bool percentDecoded(std::string_view in, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // An escape cut off by the end, such as "%4", counts as broken. A whole one such as
            // "%41" gives 4 * 16 + 1 = 65, the letter A, and the index then skips both digits.
            const int hi = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
            const int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so "%00" is refused as well as a raw NUL; readHook passes paths
        // on as C strings, which a NUL would cut short.
        if (c == '\0')
            return false;
        out += c;
    }
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Only s is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

/* The local path of a "file:" URI, or false when it names another machine or is malformed. */
bool fileUriPath(std::string_view uri, std::string &path)
{
    std::string_view rest = uri.substr(5);  // after "file:"
    if (startsWith(rest, "//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return false;
        const std::string_view host = rest.substr(0, slash);
        // The length test keeps out longer names that merely begin with "localhost".
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost")))
            return false;
        rest.remove_prefix(slash);
    }
    if (!startsWith(rest, "/"))
        return false;
    std::string decoded;
    if (!percentDecoded(rest, decoded))
        return false;
    // Comes after decoding, because escapes can produce bytes that are not valid UTF-8.
    path = validUtf8(decoded);
    return true;
}

// Splits at LF, drops a CR before it, and leaves out blank lines and those starting with '#'. The
// views point into data and must not outlive it.
std::vector<std::string_view> linesOf(std::string_view data)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

XdndDrop uriList(std::string_view data)
{
    XdndDrop drop;
    const std::vector<std::string_view> lines = linesOf(data);
    // Too many entries refuse the whole drop instead of shortening it; blank and '#' lines are
    // already gone from the count.
    if (lines.empty() || lines.size() > kXdndMaxItems)
        return drop;
    for (std::string_view line : lines) {
        std::string path;
        if (startsWithNoCase(line, "file:")) {
            if (fileUriPath(line, path))
                drop.files.push_back(path);
        } else if (startsWith(line, "browserfile:")) {
            if (percentDecoded(line.substr(12), path) && !path.empty())
                drop.files.push_back(validUtf8(path));
        } else {
            // One line of another scheme turns the whole drop into that link: files gathered so
            // far are discarded and later lines are not read.
            drop.kind = XdndDrop::Kind::url;
            drop.files.clear();
            drop.url = validUtf8(std::string(line));
            return drop;
        }
    }
    // Entries that failed to parse were skipped, so the drop counts as files if at least one was
    // usable.
    if (!drop.files.empty())
        drop.kind = XdndDrop::Kind::files;
    return drop;
}

bool readHook(const juce::String &mimeType, const juce::MemoryBlock &data, juce::ComponentPeer::DragInfo &info)
{
    const XdndDrop drop =
        readXdndData(mimeType.toStdString(), std::string_view(static_cast<const char *>(data.getData()), data.getSize()));
    // Cleared before the switch, so a refused drop leaves nothing from an earlier one in info.
    info.clear();
    switch (drop.kind) {
    case XdndDrop::Kind::files:
        for (const std::string &f : drop.files)
            info.files.add(juce::String::fromUTF8(f.c_str()));
        return true;
    case XdndDrop::Kind::url:
        info.url = juce::String::fromUTF8(drop.url.c_str());
        return info.url.isNotEmpty();
    case XdndDrop::Kind::colour:
        info.colour = juce::Colour::fromFloatRGBA(drop.rgba[0], drop.rgba[1], drop.rgba[2], drop.rgba[3]);
        info.hasColour = true;
        return true;
    case XdndDrop::Kind::refused:
        break;
    }
    return false;
}

} // namespace

XdndDrop readXdndData(std::string_view type, std::string_view data)
{
    XdndDrop drop;
    if (data.size() > kXdndMaxBytes)
        return drop;
    if (type == "text/uri-list")
        return uriList(data);
    if (type == "text/x-moz-url") {
        const std::vector<std::string_view> lines = linesOf(data);
        if (!lines.empty()) {
            drop.kind = XdndDrop::Kind::url;
            drop.url = validUtf8(std::string(lines[0]));
        }
        return drop;
    }
    // Four 16-bit channels, low byte first, hence exactly 8 bytes. The bytes ff ff give 65535 /
    // 65535 = 1.0, and 00 80 give 32768 / 65535, about 0.5.
    if (type == "application/x-color" && data.size() == 8) {
        for (int i = 0; i < 4; ++i) {
            const auto lo = static_cast<unsigned char>(data[2 * i]);
            const auto hi = static_cast<unsigned char>(data[2 * i + 1]);
            drop.rgba[i] = static_cast<float>(lo | (hi << 8)) / 65535.0f;
        }
        drop.kind = XdndDrop::Kind::colour;
    }
    return drop;
}

void installXdndReader() { juce::xdndDropDataReader = &readHook; }

} // namespace zov::toolkit
