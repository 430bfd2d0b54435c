/* The 56 colour swatches every colour selector shows: process-wide, read from
   "swatches.zovswatches" in the preferences folder on first use and written back at shut-down
   when a swatch was stored or a file loaded. */
#ifndef ZOV_TOOLKIT_BOXES_SWATCHES_H
#define ZOV_TOOLKIT_BOXES_SWATCHES_H

#include "kernel/types.h"
#include "patcher/patchertypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the swatches file of the preferences folder (the older name when the new one fails):
   0, or the preferences folder's error. */
t_zov_err swatches_init(void);
/* 0, or -1 when the file cannot be read or has no "swatches" array; swatches whose element is
   malformed keep their colour. */
t_zov_err swatches_read(const char *filename, short path);
t_zov_err swatches_write(const char *filename, short path);
void swatches_shutdown(void);

#ifdef __cplusplus
}

namespace zov::toolkitboxes {

constexpr int kSwatchCount = 56;

/* The swatch count, reading the swatches file the first time it is asked. */
int swatchCount();
t_jrgba swatchColour(int index);
/* Stores the colour (channels made finite and clamped) and marks the palette dirty. */
void storeSwatch(int index, t_jrgba colour);
void markSwatchesDirty();
bool swatchesDirty();
/* The number fields' display mode every selector starts in: 1 to 3. */
int rememberedDisplayMode();
void rememberDisplayMode(int mode);
/* Back to the built-in colours, clean and not yet read: for a fresh start in tests. */
void resetSwatches();

} // namespace zov::toolkitboxes
#endif

#endif
