/*
 * Empty default notifications, so a displayable overrides only those it needs.
 */
#include "basalt/src/win/microedition/lcdui/DDisplayable.h"

void DDisplayable::sizeChanged(int32_t, int32_t)
{
}
void DDisplayable::showNotify()
{
}
void DDisplayable::hideNotify()
{
}
