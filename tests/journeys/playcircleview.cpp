/*
 * Judges a play circle from one-pixel screenshots compared with the lit colour, following its ring
 * through three waits in turn and returning the first failure's reason.
 */
#include "journeys/playcircleview.h"

#include <cstdlib>

#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {

bool nearColour(unsigned p, unsigned colour)
{
    // The casts keep the difference signed, where unsigned subtraction would wrap: 0xD1 (209)
    // accepts 201 to 217.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(p >> shift & 0xff) - static_cast<int>(colour >> shift & 0xff)) > 8)
            return false;
    return true;
}

bool ShownPlayCircle::lit(int x, int y) const
{
    return nearColour(shoot(Rect{x, y, 1, 1}).pixels.front(), kPlayCircleLit);
}

std::string fillsClockwise(const ShownPlayCircle &c)
{
    bool rightFirst = false, bottomSecond = false;
    if (!eventually([&] {
            // Read before the right in each poll, so that a bottom lighting between the shots is
            // not blamed; the last poll's value stands.
            rightFirst = !c.left() && !c.bottom();
            return c.right();
        }))
        return "the ring never reached its right side";
    if (!rightFirst)
        return "the right lit only with the bottom or the left";
    if (!eventually([&] {
            bottomSecond = !c.left();
            return c.bottom();
        }))
        return "the ring never reached its bottom";
    if (!bottomSecond)
        return "the bottom lit only with the left";
    if (!c.right())
        return "the right went dark again";
    if (!eventually([&] { return c.left(); }))
        return "the ring never reached its left side";
    return "";
}

} // namespace zovtest::journeys
