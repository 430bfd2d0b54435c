/* Image bytes as files, Base64 text, bundles and downloads hand them over: read through the
   surface interface with the checks the seeded suite and the fuzz target "images" share. */
#ifndef ZOV_TESTS_GRAPHICS_IMAGEBYTES_H
#define ZOV_TESTS_GRAPHICS_IMAGEBYTES_H

#include <cstddef>
#include <cstdint>

namespace zovtest {

/* Reads the bytes as file data and as Base64 text: each gives a surface within the size limit
   whose every corner pixel reads, or null; Base64 of bytes that are no image gives the
   placeholder. */
void exerciseImageBytes(const uint8_t *data, size_t size);

} // namespace zovtest

#endif
