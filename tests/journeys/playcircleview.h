/* A play circle as a person sees it on the screen: its symbol and progress lit in the interface
   colour "toolbar_enabled_off" over the grey ring, read at its middle and at the middle of the
   ring's right, bottom and left. */
#ifndef ZOV_TESTS_JOURNEYS_PLAYCIRCLEVIEW_H
#define ZOV_TESTS_JOURNEYS_PLAYCIRCLEVIEW_H

#include <string>

namespace zovtest::journeys {

constexpr unsigned kPlayCircleLit = 0xD1D1D6;

/* Each channel of p within 8 of colour's. */
bool nearColour(unsigned p, unsigned colour);

struct ShownPlayCircle {
    int cx = 0, cy = 0; /* the middle */
    int ring = 0;       /* from the middle to the middle of the ring */
    bool lit(int x, int y) const;
    bool middle() const { return lit(cx, cy); }
    bool right() const { return lit(cx + ring, cy); }
    bool bottom() const { return lit(cx, cy + ring); }
    bool left() const { return lit(cx - ring, cy); }
};

/* Waits for a started circle's ring to fill clockwise from the top: the right lights before
   the bottom and the left, the bottom before the left, and nothing lit goes dark. Empty, or
   what the person saw go wrong. */
std::string fillsClockwise(const ShownPlayCircle &circle);

} // namespace zovtest::journeys

#endif
