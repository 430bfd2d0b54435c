/* Writing device files (".azvd"): the blocks the device loader reads (devicefiles.h), in the
   order it needs them, "ampf" first and "ptch" last. */
#ifndef ZOV_FILES_DEVICEFILEWRITER_H
#define ZOV_FILES_DEVICEFILEWRITER_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zov::files {

/* The device kinds "ampf" holds: one character four times. */
constexpr uint32_t kDeviceAudio = 0x61616161;      /* 'aaaa' */
constexpr uint32_t kDeviceMidi = 0x6D6D6D6D;       /* 'mmmm' */
constexpr uint32_t kDeviceInstrument = 0x69696969; /* 'iiii' */

/* "ampf" with the kind (audio for anything but the three kinds), "anno" with the annotation
   and its zero byte when there is a non-empty one, and "ptch" with the content unchanged;
   each a tag, a little-endian 32-bit length and the data. Empty when the content or the
   annotation does not fit a block. */
std::string deviceFileBytes(uint32_t kind, const char *annotation, const char *content, std::size_t length);

/* Writes those bytes as the file (type 'azvd') in the folder; a file of that name is replaced
   only once the new one is whole. 0, or the file layer's error code. */
short writeDeviceFile(const char *name, short path, uint32_t kind, const char *annotation, const char *content,
                      std::size_t length);

} // namespace zov::files

#endif
