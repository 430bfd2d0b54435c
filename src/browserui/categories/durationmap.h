/* The audio owner's duration scale: 128 durations in milliseconds, short at index 0, and the
   slider value v standing for the duration at index 127 - v. */
#ifndef ZOV_BROWSERUI_CATEGORIES_DURATIONMAP_H
#define ZOV_BROWSERUI_CATEGORIES_DURATIONMAP_H

#include <string>

namespace zov::browserui {

/* The duration at the index (clamped to 0..127). */
double durationAt(long index);
/* The duration a slider value stands for. */
double durationForSlider(long value);
/* The label beside the slider at the index: samples, ms or seconds by the range. */
std::string durationLabel(long index);

} // namespace zov::browserui

#endif
