#include "basalt/src/win/microedition/midlet/ApplicationFactory.h"

namespace {

ApplicationFactory g_factory = nullptr;

}  // namespace

void setApplicationFactory(ApplicationFactory factory)
{
    g_factory = factory;
}

DRef<DMIDlet> createApplication()
{
    return g_factory ? g_factory() : nullptr;
}
