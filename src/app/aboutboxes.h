/* The About window's own box classes, made where no class serves the public names the window
   asks for. Main thread. */
#ifndef ZOV_APP_ABOUTBOXES_H
#define ZOV_APP_ABOUTBOXES_H

namespace zov::app {

inline constexpr const char *kAboutComment = "sysabout.comment";
inline constexpr const char *kAboutTextButton = "sysabout.textbutton";
inline constexpr const char *kAboutMessage = "sysabout.message";

/* Registers the three classes under "box"; once. */
void registerAboutBoxClasses();

/* A message box's text sent as it is banged: each ";receiver message arguments" line to the
   live object bound to the receiver's name; lines naming none, or not starting with two
   words, do nothing. */
void sendAboutMessageLines(const char *text);

} // namespace zov::app

#endif
