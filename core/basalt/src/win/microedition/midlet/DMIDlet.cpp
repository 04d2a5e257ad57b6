#include "basalt/src/win/microedition/midlet/DMIDlet.h"

#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "platform/Shell.h"

DRef<DMIDlet> DMIDlet::currentApplication;

DMIDlet::DMIDlet() : alive(1)
{
    currentApplication = this;
}

DMIDlet::~DMIDlet()
{
    // The holder counts this object, so it can only still name it when the
    // count was given up without a drop; forget it without dropping again.
    if (currentApplication.get() == this) {
        currentApplication.detach();
    }
    display.release();
}

DRef<DString> DMIDlet::getAppProperty(DRef<DString> key)
{
    key.release();
    return nullptr;
}

bool DMIDlet::platformRequest(DRef<DString> url)
{
    if (!url) {
        return false;
    }
    if (url->startsWith(DString::fromLiteral(u"http:")) || url->startsWith(DString::fromLiteral(u"https:"))
        || url->startsWith(DString::fromLiteral(u"mailto:"))) {
        // The handheld's shell answers nothing useful here either.
        platform::openUrl(url->toPlatformText());
        return true;
    }
    // Store links are acknowledged without starting anything; a bare scheme
    // names nothing.
    if (url->startsWith(DString::fromLiteral(u"sapps://"))) {
        return url->length() > 8;
    }
    // tel:, gmm:// and every other scheme: nothing on the desktop can take
    // them (no phone library, no map application associated).
    return false;
}
