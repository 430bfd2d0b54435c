/* The proxy preference file read as it is stored, and start-up and shut-down without a host. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "web/engine/webengine.h"
#include "web/engine/webhostprocess.h"

namespace {

namespace fs = std::filesystem;

TEST(WebEngine, TheProxyFileIsReadAsStoredAndCutToTheBuffer)
{
    // mkdtemp writes the chosen name over the six X's, so this must be an array that can be
    // changed.
    char folder[] = "/tmp/zov-webproxy-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Set before the path is asked for, so the preference file lies in the temporary folder and
    // not among the user's own settings.
    setenv("XDG_CONFIG_HOME", folder, 1);
    const std::string file = cweb_getproxypreffile();
    EXPECT_EQ(file, std::string(folder) + "/Ostrand/Zov 7/proxyurl.pref");
    fs::create_directories(fs::path(file).parent_path());
    struct Case {
        std::string stored;
        std::string read;
    };
    // The last case holds 3000 bytes for a buffer of 2048: 2047 are kept and one is left for the
    // closing zero.
    const Case cases[] = {
        {"http://proxy:8080\n", "http://proxy:8080\n"}, // kept as stored, line break and all
        {"", ""},
        {std::string(3000, 'p'), std::string(2047, 'p')},
    };
    for (const Case &k : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << k.stored;
        char buffer[2048];
        cweb_getproxyurlfromfile(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), k.read);
    }
    fs::remove(file);
    // Filled beforehand, so the empty result shows that a missing file clears the buffer.
    char missing[16] = "left";
    cweb_getproxyurlfromfile(missing, sizeof missing);
    EXPECT_EQ(std::string(missing), "");
    fs::remove_all(folder);
}

TEST(WebEngine, WithoutAHostStartUpAndShutDownDoNothing)
{
    zov::web::WebHostProcess::setProgram("/nonexistent/zov-webhost");
    EXPECT_FALSE(zov_cef_isavailable());
    EXPECT_EQ(zov_cef_startup(), -1);
    // Shutting down succeeds even though the start before it failed.
    EXPECT_EQ(zov_cef_shutdown(), 0);
    EXPECT_FALSE(zov::web::WebHostProcess::instance().running());
}

} // namespace
