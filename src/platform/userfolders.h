/* The user's folders, in place of the platform's folder queries: the XDG base and user
   folders. Relative values of the XDG variables are ignored, as the XDG rules say. */
#ifndef ZOV_PLATFORM_USERFOLDERS_H
#define ZOV_PLATFORM_USERFOLDERS_H

#include <string>

namespace zov::platform {

/* $HOME, else the password database's home; empty when neither is known. */
std::string homeFolder();
/* XDG_DESKTOP_DIR / XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Desktop and ~/Documents. */
std::string desktopFolder();
std::string documentsFolder();
/* $XDG_CONFIG_HOME, else ~/.config: where application support (the preferences) lives. */
std::string configHome();
/* $XDG_DATA_HOME, else ~/.local/share: the shared folder, per user. */
std::string dataHome();
/* $XDG_CACHE_HOME, else ~/.cache: where the temporary folder lives. */
std::string cacheHome();

} // namespace zov::platform

#endif
