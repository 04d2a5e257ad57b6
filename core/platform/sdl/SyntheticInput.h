#pragma once
// Old place of the interface; include "platform/SyntheticInput.h".
#include "platform/SyntheticInput.h"
