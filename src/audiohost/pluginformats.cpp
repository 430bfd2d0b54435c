/*
 * Builds the process's plug-in format manager on first use and answers questions about the
 * formats. Listing formats or finding one by name goes through formatManager, so either can
 * trigger that first build. Test formats sit in an array of their own and are appended to each
 * list, never handed to the manager. The last function is separate: it turns a path-table folder
 * and a name into a toolkit file.
 */
#include "audiohost/pluginformats.h"

#include <memory>

#include "audiohost/presetformats.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "platform/volumes.h"

namespace zov::audiohost {

namespace {

/* Main thread: made by the class set-up, released at shut-down. */
std::unique_ptr<juce::AudioPluginFormatManager> g_formatManager;
juce::Array<juce::AudioPluginFormat *> g_testFormats;

} // namespace

juce::AudioPluginFormatManager &formatManager()
{
    // The pointer is set before the formats and the preset table are made, so a call back into
    // this function meanwhile gets this manager instead of making another.
    if (!g_formatManager) {
        g_formatManager = std::make_unique<juce::AudioPluginFormatManager>();
        g_formatManager->addFormat(new juce::VST3PluginFormat());
        // The LV2 format writes the description files it carries when it is made; in the
        // program's temporary folder, which each start empties, a killed process leaves none.
        char temp[MAX_PATH_CHARS];
        const short folder = path_tempfolder();
        // The folder must be set before the LV2 format is constructed, because the constructor
        // writes there. Without a folder, hosting goes on with VST3 alone.
        if (folder && path_toabsolutesystempath(folder, "", temp) == 0) {
            juce::LV2PluginFormat::setResourceParentFolder(juce::File(juce::String::fromUTF8(temp)));
            g_formatManager->addFormat(new juce::LV2PluginFormat());
        } else {
            error("plug-ins: no temporary folder, so LV2 plug-ins cannot be hosted");
        }
        jpluginwrapper_initpresetformatinfo();
    }
    return *g_formatManager;
}

// Asking for formats after this would build a new manager, and format pointers handed out earlier
// are no longer valid.
void releaseFormatManager() { g_formatManager.reset(); }

juce::Array<juce::AudioPluginFormat *> pluginFormats()
{
    juce::Array<juce::AudioPluginFormat *> all = formatManager().getFormats();
    all.addArray(g_testFormats);
    return all;
}

juce::AudioPluginFormat *findPluginFormat(const char *name)
{
    if (!name)
        return nullptr;
    const juce::String wanted = juce::String::fromUTF8(name);
    // The first match wins, so a manager's format comes before a test format of the same name.
    for (auto *format : pluginFormats())
        if (format->getName().equalsIgnoreCase(wanted))
            return format;
    return nullptr;
}

void setTestPluginFormats(const juce::Array<juce::AudioPluginFormat *> &formats)
{
    g_testFormats = formats;
    jpluginwrapper_initpresetformatinfo();
}

juce::File makeJuceFileFromFilenameAndPath(const char *filename, short path)
{
    char name[MAX_PATH_CHARS];
    char conformed[MAX_PATH_CHARS];
    // Each step needs the one before it, and any failure gives the empty file. The leading slash
    // is required because the toolkit's file class takes absolute paths only.
    if (!filename || !*filename || path_topathname(path, filename, name) != 0 ||
        path_nameconform(name, conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0 || conformed[0] != '/')
        return {};
    return juce::File(juce::String::fromUTF8(zov::platform::toPlatformPath(conformed).c_str()));
}

} // namespace zov::audiohost
