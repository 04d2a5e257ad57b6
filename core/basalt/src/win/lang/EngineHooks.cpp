/*
 * Holds the process's hooks record, built on the first engineHooks call.
 */
#include "basalt/src/win/lang/EngineHooks.h"

EngineHooks& engineHooks()
{
    static EngineHooks hooks;
    return hooks;
}
