#pragma once
// Old place of the interface; include "platform/Shell.h".
#include "platform/Shell.h"
