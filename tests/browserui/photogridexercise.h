/* Any bytes as a results grid's picture: written as an image file and as a snippet's "image"
   text, shown in a cell of a grid of each kind in crop and fit mode, painted once and dragged
   (the drag image made); each thumbnail also painted as an Explorer icon's picture. Checks: a
   cell either has no picture or a thumbnail of its square from a source with a size; the drag
   image is the cell's square; an icon's picture covers the icon's middle. Answers how many of the
   four cells (image file crop and fit, snippet crop and fit) had a picture. */
#ifndef ZOV_TESTS_BROWSERUI_PHOTOGRIDEXERCISE_H
#define ZOV_TESTS_BROWSERUI_PHOTOGRIDEXERCISE_H

#include <string>

namespace browseruitest {

struct PhotoCounts {
    int images = 0, snippets = 0;
};
PhotoCounts exercisePhotoBytes(const std::string &bytes);

} // namespace browseruitest

#endif
