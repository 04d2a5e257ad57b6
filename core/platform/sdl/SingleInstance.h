#pragma once
// Old place of the interface; include "platform/SingleInstance.h".
#include "platform/SingleInstance.h"
