/*
 * Holds the process-wide image factory in one slot that the setter overwrites and the getter
 * reads.
 */
#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"

#include <string_view>

namespace {

DRef<DImageFactory>& installedFactory()
{
    // Built on first use, so it is ready even for calls during static initialisation.
    static DRef<DImageFactory> factory;
    return factory;
}

}  // namespace

bool DImageFactory::instanceOf(const char* className) const
{
    return className != nullptr && std::string_view(className) == "DImageFactory";
}

void setImageFactory(DRef<DImageFactory> factory)
{
    installedFactory() = factory;
}

DRef<DImageFactory> getImageFactory()
{
    return installedFactory();
}
