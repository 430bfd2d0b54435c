/* The preset box on any bytes, shared by the seeded suite (objects/preset_fuzz_test) and the
   fuzz target (fuzz/preset): a box dictionary read as JSON becomes a preset box beside
   recording targets, runs its loadbang step, recalls, stores, saves and is freed; lines of
   atoms become "#X append" messages to an old document's carrier, which a new preset box
   takes over, converts and recalls. Checks: nothing crashes or leaks, and no saved slot data
   hold an object atom. The patcher layers must be running. */
#ifndef ZOV_TESTS_OBJECTS_PRESETEXERCISE_H
#define ZOV_TESTS_OBJECTS_PRESETEXERCISE_H

#include <string>

namespace zovtest::presetfuzz {

/* Starts every layer the exercises need, as a fuzz target's start does (the suites have
   their own environment). */
void startLayers();

/* Registers the recording target class "presetfuzz_target" (box namespace) once. */
void registerTarget();

void exerciseBoxDictionary(const std::string &json);
/* One "#X append" message per line; tokens are integers, floats, ";" (also "\;") or symbols. */
void exerciseAppendLines(const std::string &lines);

/* Messages the targets received (for the seeded suite's sanity check). */
long targetMessages();

} // namespace zovtest::presetfuzz

#endif
