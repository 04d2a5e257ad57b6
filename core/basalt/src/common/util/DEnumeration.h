#pragma once
// The walk over a vector's elements or a hashtable's keys or values.
#include "basalt/src/common/lang/DInterface.h"

class DEnumeration : public DInterface {
public:
    using DInterface::DInterface;

    // Whether nextElement has an element left to give.
    virtual bool hasMoreElements() = 0;
    // The next element, lent without a reference; null once the walk is over.
    virtual DObject* nextElement() = 0;
};
