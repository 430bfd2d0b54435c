/* The glue framework "ZovAPI": loaded once at start-up, before every other subsystem, and handed
   the address of each installed function through its entry "fset_" + name; released as the last
   step of shut-down. Main thread only; nothing here posts, locks or uses the symbol table
   (they do not exist yet when it runs). */
#ifndef ZOV_APIBIND_GLUEBINDING_H
#define ZOV_APIBIND_GLUEBINDING_H
#include "zov/gluebinding.h"

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

/* A framework folder found by name; its code is loaded separately. */
typedef struct _gluebundle t_gluebundle;

/* The bundle "name" in the private frameworks folder ("Frameworks" beside the executable),
   else in the system frameworks folder ("/usr/lib/zov/Frameworks"); null when neither holds a
   folder of that name. The caller owns the result (machoglue_close releases the one kept). */
t_gluebundle *machoglue_get(const char *name);
void machoglue_close(void);

#ifdef __cplusplus
}

namespace zov::apibind {

/* The two folders machoglue_get looks in; tests name their own. */
struct FrameworkFolders {
    std::string privateFolder;
    std::string systemFolder;
};
FrameworkFolders frameworkFolders();
void setFrameworkFoldersForTests(const FrameworkFolders *folders); /* null: the real ones */

/* The glue framework's code file "ZovAPI.framework/ZovAPI.so" inside a framework folder. */
inline constexpr const char *glueFrameworkName = "ZovAPI.framework";
inline constexpr const char *glueCodeName = "ZovAPI.so";

/* The kept bundle's folder, empty when none is held; whether its code is loaded. */
std::string boundFrameworkFolder();
bool glueCodeLoaded();

} // namespace zov::apibind
#endif

#endif
