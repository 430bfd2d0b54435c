/* Any bytes as an interface file: read as JSON, built into commands, menus and the bar, every
   bar menu opened and every item id found run, with a recording application object. Shared by
   the menus suite and the fuzz target. */
#ifndef ZOV_TESTS_MENUS_MENUEXERCISE_H
#define ZOV_TESTS_MENUS_MENUEXERCISE_H

#include <cstddef>
#include <cstdint>

namespace menustest {

/* The number of item ids run (0 when the bytes are no JSON dictionary). */
long exerciseInterfaceBytes(const uint8_t *data, std::size_t size);

} // namespace menustest

#endif
