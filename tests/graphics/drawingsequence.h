/* Random sequences of context, path, pattern and colour calls, read from bytes, with the
   values scripts and files can hand them: NaN, infinities, 1e300, negative sizes, zero scales,
   singular matrices, deep saves. Shared by the drawing suite's seeded runs and the fuzz target
   "drawing"; the checks are that every call returns and the context ends as it began. */
#ifndef ZOV_TESTS_GRAPHICS_DRAWINGSEQUENCE_H
#define ZOV_TESTS_GRAPHICS_DRAWINGSEQUENCE_H

#include <cstddef>
#include <cstdint>

namespace zovtest {

/* Runs the calls the bytes describe on a fresh 64 x 64 surface. */
void exerciseDrawing(const uint8_t *data, size_t size);

} // namespace zovtest

#endif
