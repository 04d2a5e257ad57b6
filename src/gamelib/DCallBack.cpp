/*
 * Comparison and hashing read the same two fields, so callbacks that are equal also hash alike.
 */
#include "src/gamelib/DCallBack.h"

bool DCallBack::equals(DObject* other)
{
    auto* that = dynamic_cast<DCallBack*>(other);
    return that != nullptr && that->function == function && that->word == word;
}

int32_t DCallBack::hashCode()
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(function) ^ static_cast<uintptr_t>(word));
}
