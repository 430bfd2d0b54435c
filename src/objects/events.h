/* The hub outlets of the key objects. Each kind ("key", "keyup") has four process-wide
   outlets with no owner (character, platform code, modifiers, portable code), made when the
   first object of the kind is made and kept for the life of the process; every object of the
   kind connects its four outlets to them. The application's key dispatch sends through them. */
#ifndef ZOV_OBJECTS_EVENTS_H
#define ZOV_OBJECTS_EVENTS_H

#include <array>

namespace zov::objects {

/* character, platform code, modifiers, portable code; all null until a key object exists.
   Main thread. */
using KeyHubs = std::array<void *, 4>;
KeyHubs &keyHubs(bool keyUp);

} // namespace zov::objects

#endif
