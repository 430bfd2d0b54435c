/* Every Component::setBounds of a component on screen asks the toolkit whether its window is
   minimised, and on X the toolkit answers that with a synchronous read of the window's WM_STATE
   property: a round trip to the server per moved component, most of the cost of moving a batch
   of boxes and their cords.

   While a HeldMinimisedAnswers lives on a thread, that thread's reads of a window's WM_STATE
   reach the server once per window and later ones get the first reply. A batch of moves reads
   no X events between its setBounds calls, so the program could not have learnt of a change in
   between anyway; the next batch asks again. Holds nest; other threads and other properties
   are read as before. Without a display (headless) a hold does nothing. */
#ifndef ZOV_PLATFORM_X11MINIMISED_H
#define ZOV_PLATFORM_X11MINIMISED_H

namespace zov::platform::x11 {

class HeldMinimisedAnswers {
public:
    HeldMinimisedAnswers();
    ~HeldMinimisedAnswers();
    HeldMinimisedAnswers(const HeldMinimisedAnswers &) = delete;
    HeldMinimisedAnswers &operator=(const HeldMinimisedAnswers &) = delete;

    /* How many of the held reads reached the server since the process started (tests). */
    static long serverReads();

private:
    bool holding_ = false;
};

} // namespace zov::platform::x11

#endif
