/* The sketch's place in the object system's start-up. */
#ifndef ZOV_GRAPHICS_SKETCH_SKETCHSTARTUP_H
#define ZOV_GRAPHICS_SKETCH_SKETCHSTARTUP_H

namespace zov::sketch {

/* Adds sketch_init (the classes "sketch", "sketch_image" and the two strokes) to the
   object system's start-up, among the drawing classes. Main thread, before start-up. */
void startup();

} // namespace zov::sketch

#endif
