/* What another program's drop carries (X's drag and drop: a type and its bytes), read as the
   program's drag: files, a URL or a colour. The bytes come from any program on the display, so
   they are bounded and checked: over 1 MB or 10,000 items is refused; a file URI must name this
   machine (no host or "localhost"), is percent-decoded, may hold no NUL and is made valid UTF-8;
   a colour is exactly four 16-bit channels. Types other than these are refused. */
#ifndef ZOV_TOOLKIT_XDNDDATA_H
#define ZOV_TOOLKIT_XDNDDATA_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zov::toolkit {

struct XdndDrop {
    enum class Kind { refused, files, url, colour };
    Kind kind = Kind::refused;
    std::vector<std::string> files;
    std::string url;
    float rgba[4] = {0, 0, 0, 0};
};

constexpr std::size_t kXdndMaxBytes = 1 << 20;
constexpr std::size_t kXdndMaxItems = 10000;

/* "text/uri-list" (lines: "file://" URIs and "browserfile:" paths are files; the first other
   line makes the drop that URL), "text/x-moz-url" (the URL on its first line) and
   "application/x-color". */
XdndDrop readXdndData(std::string_view type, std::string_view data);

/* Makes readXdndData the toolkit's reading of dropped uri lists (the patched X11 peer's hook). */
void installXdndReader();

} // namespace zov::toolkit

#endif
