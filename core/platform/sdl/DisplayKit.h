#pragma once
// Old place of the interface; include "platform/DisplayKit.h".
#include "platform/DisplayKit.h"
