/* The application object's settings messages: window refresh and repaint switches, box geometry
   defaults, editing switches, console mirroring, cursor and menu bar, legacy box colours and
   named colours, fonts, shortcuts and a few file-layer switches. */
#ifndef ZOV_APP_ZOVSETTINGMESSAGES_H
#define ZOV_APP_ZOVSETTINGMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus

#include <atomic>

namespace zov::app {

ZovMessageRows zovSettingRows();

/* The settings owned here. Patchers may set them from the timer thread in overdrive while
   their readers run elsewhere: each is an atomic. */
struct ZovSettings {
    std::atomic<bool> flush{true};                 /* "enablerefresh" */
    std::atomic<short> patcherWidth{640};          /* "setdefaultpatcherwidth" */
    std::atomic<short> patcherHeight{480};
    std::atomic<double> importFontScale{1.0};
    std::atomic<bool> autoBoxEditPatching{false};
    std::atomic<bool> selectTextOnClickPatching{false};
    std::atomic<bool> noStatusItem{false};         /* "zovinwmenu" 0 */
    std::atomic<bool> cursorHidden{false};
    std::atomic<long> scrollbarWidth{0};
    std::atomic<char> showStyleMap{0};
    std::atomic<bool> lowPriorityCollectives{false};
    std::atomic<bool> slowButCompleteSearching{false};
    std::atomic<bool> sortPatcherDictOnSave{false};
    std::atomic<bool> databaseEnabled{false};
    std::atomic<char> cfmInstallQuestion{0};
    std::atomic<bool> enablePathCache{true};       /* no message changes it */
};
ZovSettings &zovSettings();

/* The services these messages reach in layers that are not in the program yet. Each is
   called only when installed; until then the message changes its flag and nothing else, as a
   headless program does. */
struct SettingServices {
    void (*showMenuBar)(bool show) = nullptr;       /* the macOS glue's menu bar */
    void (*showCursor)(bool show) = nullptr;        /* the macOS glue's cursor */
    void (*setMousePosition)(long x, long y) = nullptr;
    void (*editMenuStatus)() = nullptr;
    void (*favoriteFont)(t_symbol *font) = nullptr; /* the font panel */
    void (*setTranslation)(t_symbol *name) = nullptr;
    void (*collectiveDebug)(long on) = nullptr;
};
void setSettingServices(const SettingServices &services);

} // namespace zov::app

#endif

#endif
