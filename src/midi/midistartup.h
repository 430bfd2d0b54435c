/* The MIDI layer's start: fills the classic registration's empty MIDI steps and the
   scheduler's MIDI seam (the registry starts at sched_midiinit, through the seam). */
#ifndef ZOV_MIDI_MIDISTARTUP_H
#define ZOV_MIDI_MIDISTARTUP_H

namespace zov::midi {

/* Before internals_initclass runs. */
void startup();

void fillInitSteps();
void installSchedulerSeam();

} // namespace zov::midi

#endif
