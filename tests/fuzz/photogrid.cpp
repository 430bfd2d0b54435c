/* Any bytes as a results grid's picture, as an image file and as a snippet's "image" text, and
   each thumbnail as an Explorer icon's picture (the checks of the seeded case
   browserui/photogrid_test's PhotoGrid.SeedPicturesShowOrGiveThePlaceholder), inside the
   program's headless start-up. */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzzcheck.h"
#include "ownerworld.h"
#include "photogridexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    static const std::string root = browseruitest::startOwnerWorld();
    std::atexit([] { std::filesystem::remove_all(root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    browseruitest::exercisePhotoBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
