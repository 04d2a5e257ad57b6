#pragma once
// Old place of the interface; include "platform/FontRasterizer.h".
#include "platform/FontRasterizer.h"
