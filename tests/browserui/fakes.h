/* Stand-ins for what the owners make by name and this system does not define: the control
   boxes ("radiogroup", "comment", "rslider", "flonum"), the video extension's movie with its
   output matrix and inner video object, the audio extension's "sfplay~", "dac~" and
   "snapshot~", and the audio engine bound to "dsp" with its "getsr". Each records the messages
   it gets, so that tests read what an owner asked. Main thread, except where a test says. */
#ifndef ZOV_TESTS_BROWSERUI_FAKES_H
#define ZOV_TESTS_BROWSERUI_FAKES_H

#include <map>
#include <string>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/types.h"

namespace browseruitest {

void registerFakes();

/* Control boxes: the value the owner set or the user chose. */
std::vector<t_atom> controlValueOf(t_object *box);
/* The last control box made of the class. */
t_object *lastControl(const char *classname);
/* The user changes the control: its value, then "modified" to its clients. */
void userSets(t_object *box, const std::vector<t_atom> &value);
/* The class name and the text ("@text") of a box the owner made. */
std::string boxText(t_object *box);

/* Movies the fake extension knows: duration (0 for a file it cannot read) and size. */
struct MovieFile {
    long duration;
    long width, height;
};
void setMovieLibrary(const std::map<std::string, MovieFile> &files);
/* The movie messages in order ("read a.mov", "start", "stop", "asyncread b.mov", "time 20",
   "read_frame a.mov"...), then cleared. */
std::vector<std::string> takeMovieLog();
/* The engine attribute every new fake movie starts with. */
void setMovieEngine(const char *engine);
/* How the fake inner video object answers "read_frame". */
enum class FrameReply { Surface, SymbolSlot, Error };
void setFrameReply(FrameReply reply);
/* Installs the fake inner video object as the clip's source (null movie: none). */
void useFakeVideoObject(bool on);
/* The fake inner video object. */
t_object *fakeVideo();
/* The movie of the last clip made, and whether it is playing. */
t_object *lastMovie();
void setMoviePlaying(t_object *movie, bool playing);

/* The last audio object made of the class. */
t_object *lastAudioObject(const char *classname);
/* The audio objects: what each got ("open x", "int 1", "resume", "pause"), then cleared. */
std::vector<std::string> takeAudioLog();
/* The audio engine's answer to "getsr": none (unbound), or a value (NaN and 0 included). */
void unbindEngine();
void bindEngine(double rate);

} // namespace browseruitest

#endif
