#pragma once
// Old place of the interface; include "platform/Window.h".
#include "platform/Window.h"
