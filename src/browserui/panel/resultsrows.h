/* What the results controllers (the browser panel, the object search) share when they answer
   a results list: row colours by name and row texts cut to the list's buffers. */
#ifndef ZOV_BROWSERUI_PANEL_RESULTSROWS_H
#define ZOV_BROWSERUI_PANEL_RESULTSROWS_H

#include <cstddef>

#include "graphics/jgraphics.h"

namespace zov::browserui {

/* Background "<prefix>_results_darkrowbg" for odd rows and "..._lightrowbg" for even ones, the
   selection colour as the frame of a selected row (else transparent), text
   "<prefix>_results_textcolor". A null address is left alone; a colour the table lacks too. */
void resultsRowColours(const char *prefix, long row, long selected, t_jrgba *background, t_jrgba *frame,
                       t_jrgba *text);

/* Copies text into a buffer of size bytes, cut on a UTF-8 boundary so that a cut never leaves
   half a character; answers the buffer. */
char *copyRowText(char *buffer, size_t size, const char *text);

} // namespace zov::browserui

#endif
