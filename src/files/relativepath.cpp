/* Relative path texts. A relative text is walked component by component from the base
   folder: "." stays, ".." goes up (never above the volume's root), any other name goes down.
   Every text path_torelativepath makes ("./x", "../../x", ".", "..") walks back to its target. */

#include "files/relativepath.h"

#include <cstring>
#include <string>
#include <vector>

#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"

namespace {

// Tries the boot form first and the absolute form only when that fails. A conversion that succeeds
// but leaves an empty text counts as failure, so after true the first character of dst can be read
// as part of a path.
bool conformed(const char *src, char *dst)
{
    if (path_nameconform(src, dst, PATH_STYLE_MAX, PATH_TYPE_BOOT) != 0 &&
        path_nameconform(src, dst, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) != 0)
        return false;
    return *dst != 0;
}

// The text before the first "/", or "" when the path begins with "/" or holds none.
std::string volumeOf(const char *path)
{
    const char *slash = std::strchr(path, '/');
    return slash ? std::string(path, slash) : std::string();
}

// The common-part search in path_torelativepath commits only at a "/", so an existing folder has
// to end in one. Without it, base "/a/b" and target "/a/b/c" would share only "/a/" and give
// "./b/c" instead of "./c". A text that does not resolve to a folder is left as it is and so is
// compared like a file name.
void endAsFolder(std::string &path)
{
    if (path.empty() || path.back() == '/')
        return;
    short folder = 0;
    char file[MAX_PATH_CHARS] = {};
    if (path_frompotentialpathname(path.c_str(), &folder, file) == 0 && folder && !*file)
        path += '/';
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and a separator at the end gives a last
// empty part. Both uses below drop them.
std::vector<std::string> splitAt(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool copyOut(char *out, const std::string &text)
{
    // The terminating zero needs room too, so a text of exactly MAX_PATH_CHARS is refused, and out
    // is not touched.
    if (text.size() >= MAX_PATH_CHARS)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

extern "C" {

long path_isrelativepath(const char *text)
{
    if (!text || !*text || *text == '/' || *text == '\\')
        return 0;
    if (*text == '.')
        return 1;
    // A colon directly before a slash, anywhere in the text, marks a volume: "disk:/a" answers 0,
    // while "a:b" answers 1.
    return std::strstr(text, ":/") || std::strstr(text, ":\\") ? 0 : 1;
}

long path_torelativepath(short base, const char *target, char *out)
{
    if (!out)
        return -1;
    *out = 0;
    if (!target)
        return -1;
    char basename[MAX_PATH_CHARS] = {};
    if (path_topathname(base, "", basename) != 0)
        return -1;
    char b[MAX_PATH_CHARS] = {}, t[MAX_PATH_CHARS] = {};
    if (!conformed(basename, b) || !conformed(target, t))
        return -1;
    // The boot-volume form names another volume "/Volumes/<name>/...": the volumes are told
    // apart in the absolute form.
    char ba[MAX_PATH_CHARS] = {}, ta[MAX_PATH_CHARS] = {};
    // When either absolute conversion fails this test is passed over, and the comparison of the
    // conformed texts below is left to tell volumes apart.
    if (path_nameconform(basename, ba, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) == 0 &&
        path_nameconform(target, ta, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE) == 0 && volumeOf(ba) != volumeOf(ta)) {
        copyOut(out, target);
        return -1;
    }
    std::string bp = b, tp = t;
    std::size_t bi = 0, ti = 0;
    // At least one text starts with a volume name. The volumes must agree, and the comparison then
    // starts at the "/" after each of them.
    if (bp[0] != '/' || tp[0] != '/') {
        if (volumeOf(b) != volumeOf(t)) {
            copyOut(out, target);
            return -1;
        }
        bi = bp.find('/');
        ti = tp.find('/');
        if (bi == std::string::npos || ti == std::string::npos)
            return -1;
    }
    // This may follow the setting of bi and ti because it only appends, which leaves both offsets
    // valid.
    endAsFolder(bp);
    endAsFolder(tp);
    std::size_t bCommon = bi, tCommon = ti; // just after the last common "/"
    bool any = false;
    // Characters are compared, but only a shared "/" moves the common point, so "/a/lib/" and
    // "/a/library/" part after "/a/" and not after "lib". For base "/a/b/" and target "/a/c/x.txt"
    // both common offsets end at 3.
    while (bi < bp.size() && ti < tp.size() && bp[bi] == tp[ti]) {
        ++bi;
        ++ti;
        if (bp[bi - 1] == '/') {
            bCommon = bi;
            tCommon = ti;
            any = true;
        }
    }
    if (!any)
        return -1;
    std::string result;
    // Both texts ended together, so the target is the base folder itself; the trimming below turns
    // "./" into ".".
    if (bi == bp.size() && ti == tp.size()) {
        result = "./";
    } else {
        std::string rest = tp.substr(tCommon);
        // Each "/" left in the base is one folder to climb out of. With "b/" left of the base and
        // "c/x.txt" of the target, ups is 1 and the result is "../c/x.txt".
        long ups = 0;
        for (std::size_t i = bCommon; i < bp.size(); ++i)
            ups += bp[i] == '/';
        if (ups == 0) {
            result = "./" + rest;
        } else {
            for (long i = 0; i < ups; ++i)
                result += "../";
            result += rest;
        }
    }
    // A folder result loses its closing slash: base "/a/b/" with target "/a/" gives "../", which
    // becomes "..".
    if (result.size() > 1 && result.back() == '/')
        result.pop_back();
    // The "../" steps can make the result longer than the target was; when it does not fit, out
    // keeps the empty text set on entry.
    return copyOut(out, result) ? 0 : -1;
}

long path_fromrelativepath(short base, const char *relative, char *outname, short *outpath, long create)
{
    if (outname)
        *outname = 0;
    if (outpath)
        *outpath = 0;
    if (!relative || !*relative || !outname || !outpath)
        return -1;
    char separator = path_getseparator(relative);
    if (separator == ':')
        return -1;
    char basename[MAX_PATH_CHARS] = {};
    if (path_topathname(base, "", basename) != 0)
        return -1;
    // The base splits into its root ("Volume:/" or "/") and the names below it.
    std::string root = basename;
    std::size_t slash = root.find('/');
    if (slash == std::string::npos)
        return -1;
    std::vector<std::string> names;
    for (const std::string &part : splitAt(root.substr(slash + 1), '/'))
        if (!part.empty())
            names.push_back(part);
    // The cut keeps the "/", so names can be appended straight to the root. It has to follow the
    // split above, which reads the part being cut off.
    root.resize(slash + 1);
    // A separator of 0 means the text is taken whole as one name.
    std::vector<std::string> parts = separator ? splitAt(relative, separator) : std::vector<std::string>{relative};
    for (const std::string &part : parts) {
        if (part.empty() || part == ".")
            continue;
        // At the root ".." does nothing: from "/a", the text "../../x" ends at "/x".
        if (part == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        if (part.find('\0') != std::string::npos)
            return -1;
        names.push_back(part);
    }
    // Joins the root and the first count names; a count of 0 gives the root alone, which lets the
    // search below try shorter and shorter paths.
    auto whole = [&](std::size_t count) {
        std::string text = root;
        for (std::size_t i = 0; i < count; ++i)
            text += (i ? "/" : "") + names[i];
        return text;
    };
    // Writes the caller's outputs only on success, so after a failure they still hold the cleared
    // values from entry.
    auto resolve = [&]() -> long {
        std::string text = whole(names.size());
        if (text.size() >= MAX_PATH_CHARS)
            return -1;
        short found = 0;
        char file[MAX_PATH_CHARS] = {};
        if (path_frompathname(text.c_str(), &found, file) != 0 || !found)
            return -1;
        *outpath = found;
        std::strcpy(outname, file);
        return 0;
    };
    // The lookup comes first, so a target that exists is answered without making any folder.
    if (resolve() == 0 || !create)
        return resolve() == 0 ? 0 : -1;
    // Make the missing folders, starting below the deepest one that exists.
    short folder = 0;
    std::size_t have = names.size();
    // Runs from the whole path towards the root. The empty file part is required because a prefix
    // that names a file cannot hold new folders.
    for (; have > 0; --have) {
        char file[MAX_PATH_CHARS] = {};
        std::string text = whole(have);
        if (text.size() < MAX_PATH_CHARS && path_frompathname(text.c_str(), &folder, file) == 0 && folder && !*file)
            break;
        folder = 0;
    }
    if (have == 0) {
        char file[MAX_PATH_CHARS] = {};
        if (path_frompathname(root.c_str(), &folder, file) != 0 || !folder)
            return -1;
    }
    // With names a, b, c and only a present, have is 1: b is made in a, then c in b. The last name
    // is made as a folder as well.
    for (std::size_t i = have; i < names.size(); ++i) {
        short made = 0;
        if (path_createfolder(folder, names[i].c_str(), &made) != 0 || !made)
            break;
        folder = made;
    }
    // The answer comes from a fresh lookup and not from the loop, so stopping early there is
    // reported as -1 unless the whole path exists after all.
    return resolve();
}

} // extern "C"
