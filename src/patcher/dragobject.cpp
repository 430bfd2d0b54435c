#include "patcher/dragobject.h"

namespace zov::patcher {

namespace {

DragSeams g_drags{};

} // namespace

void setDragSeams(const DragSeams &seams) { g_drags = seams; }

const DragSeams &dragSeams() { return g_drags; }

} // namespace zov::patcher
