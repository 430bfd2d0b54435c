/* The program laid out as an installation, in a folder of its own: the program, the given
   audio engine in its framework folder, the interface files, pictures, toolbar icons and the extensions (the database
   engine) beside it. Tests that spawn
   the program run it from there. */
#ifndef ZOV_TESTS_APP_PROGRAMFOLDER_H
#define ZOV_TESTS_APP_PROGRAMFOLDER_H

#include <filesystem>
#include <system_error>

namespace zovtest {

inline void makeProgramFolder(const std::filesystem::path &folder, const char *engine)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "Frameworks/ZovAudioAPI.framework");
    fs::copy_file(engine, folder / "Frameworks/ZovAudioAPI.framework/ZovAudioAPI.so");
    std::error_code linked;
    fs::create_hard_link(ZOV_PROGRAM, folder / "Zov", linked);
    if (linked)
        fs::copy_file(ZOV_PROGRAM, folder / "Zov");
#ifdef ZOV_WEBHOST
    // The web host is installed beside the program, where it looks for it.
    fs::create_hard_link(ZOV_WEBHOST, folder / "zov-webhost", linked);
    if (linked)
        fs::copy_file(ZOV_WEBHOST, folder / "zov-webhost");
#endif
    fs::copy(ZOV_INTERFACES, folder / "interfaces");
    fs::copy(ZOV_IMAGES, folder / "images");
    // The toolbar icons are built beside the pictures.
    const fs::path icons = fs::path(ZOV_IMAGES).parent_path() / "icons";
    if (fs::exists(icons))
        fs::copy(icons, folder / "icons");
    fs::copy(ZOV_EXTENSIONS, folder / "extensions", fs::copy_options::recursive);
}

} // namespace zovtest

#endif
