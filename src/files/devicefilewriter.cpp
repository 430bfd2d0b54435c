/*
 * Builds a device file in memory and puts it on disk as a replacement of the named file.
 * deviceFileBytes lays out the kind, optional annotation and content blocks, and answers an empty
 * string for input it refuses. writeDeviceFile turns that into -1 before touching the disk, then
 * writes everything to the replacement's descriptor and commits last.
 */
#include "files/devicefilewriter.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "files/fileentry.h"
#include "files/fileerrors.h"

namespace zov::files {
namespace {

constexpr uint32_t kDeviceType = 0x617A7664; /* 'azvd' */

void appendBlock(std::string &out, const char (&tag)[5], const char *data, std::size_t length)
{
    out.append(tag, 4);
    // Low byte first: a length of 300 becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    out.append(data, length);
}

} // namespace

std::string deviceFileBytes(uint32_t kind, const char *annotation, const char *content, std::size_t length)
{
    constexpr std::size_t most = std::numeric_limits<uint32_t>::max();
    // The terminating zero is counted and stored, so "ab" takes 3 bytes; 0 means no block.
    const std::size_t noted = annotation && *annotation ? std::strlen(annotation) + 1 : 0;
    if (length > most || noted > most || (length && !content))
        return {};
    if (kind != kDeviceMidi && kind != kDeviceInstrument)
        kind = kDeviceAudio;
    // High byte first, unlike the block lengths.
    const char code[4] = {static_cast<char>(kind >> 24), static_cast<char>(kind >> 16), static_cast<char>(kind >> 8),
                          static_cast<char>(kind)};
    std::string out;
    out.reserve(24 + noted + length);
    appendBlock(out, "ampf", code, 4);
    if (noted)
        appendBlock(out, "anno", annotation, noted);
    appendBlock(out, "ptch", content, length);
    return out;
}

short writeDeviceFile(const char *name, short path, uint32_t kind, const char *annotation, const char *content,
                      std::size_t length)
{
    const std::string bytes = deviceFileBytes(kind, annotation, content, length);
    if (bytes.empty())
        return -1;
    AtomicReplacement replacement;
    if (short err = beginFileReplacement(path, name, kDeviceType, replacement))
        return err;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(replacement.descriptor(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as EIO, otherwise the loop could spin forever.
        if (put <= 0)
            return fileErrorFromErrno(put < 0 ? errno : EIO); // the replacement removes its temporary
        // A short write continues from here.
        done += static_cast<std::size_t>(put);
    }
    return fileErrorFromErrno(replacement.commit());
}

} // namespace zov::files
