/* Loading the audio engine: a shared library beside the executable, in
   "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so", whose "z_sysinit" is called once with 0.
   It stays loaded until shut-down. No engine ships with the program, so a start normally posts
   that the bundle could not be made and runs on without one. */
#ifndef ZOV_APP_AUDIOENGINE_H
#define ZOV_APP_AUDIOENGINE_H

#ifdef __cplusplus
extern "C" {
#endif

void ad_load(void);

#ifdef __cplusplus
}

#include <string>

namespace zov::app {

/* The texts ad_load posts, by failure. */
inline constexpr const char *noFrameworksFolderText = "unable to get frameworks URL to load audio lib!";
inline constexpr const char *engineURLText = "unable to get URL for audio lib bundle!";
inline constexpr const char *engineBundleText = "unable to create bundle for audio lib!";
inline constexpr const char *engineInitText = "unable to get init function from audio lib!";

/* Releases the engine loaded by ad_load, if any (the last steps of shut-down). */
void ad_unload();
bool audioEngineLoaded();

/* The folder holding the running executable, from /proc/self/exe; tests name another one (an
   empty text stands for a folder that cannot be found). */
void setExecutableFolderForTests(const std::string *folder);

} // namespace zov::app
#endif

#endif
