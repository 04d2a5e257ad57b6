#pragma once
// Finds resources by name for the text tables' include directives.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DInterface.h"

class DString;

class DResourceLocator : public DInterface {
public:
    explicit DResourceLocator(DObject* container) noexcept : DInterface(container) {}

    // A stream over the named resource, or null when there is none.
    virtual DRef<DInputStream> open(DRef<DString> name) = 0;
};
