#include "editing/editingstartup.h"

#include <mutex>

#include "editing/controller.h"
#include "editing/undomanager.h"

namespace zov::editing {

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        undomanager_initclass();
        jpatchercontroller_initclass();
    });
}

} // namespace zov::editing
