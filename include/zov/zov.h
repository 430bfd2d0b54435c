/* The exported interface of Zov for external objects: every public header. */
#ifndef ZOV_ZOV_H
#define ZOV_ZOV_H

#include "zov/types.h"
#include "zov/symbols.h"
#include "zov/console.h"
#include "zov/classes.h"
#include "zov/ports.h"
#include "zov/geometry.h"
#include "zov/graphics.h"
#include "zov/boxes.h"
#include "zov/external.h"
#include "zov/documentation.h"

#endif
