#include "projects/guilib/GUIComposite.h"

#include "projects/guilib/GUIEngine.h"

void GUIComposite::releaseParts(size_t first, size_t last)
{
    for (size_t i = first; i <= last && i < parts.size(); ++i) {
        parts[i] = nullptr;
    }
}

void GUIComposite::runUpdate(const std::function<void()>& work)
{
    // Only the hooks are callbacks whose failures the frame survives; the
    // composite's own work raises like any other widget code.
    bool takenOver = false;
    try {
        takenOver = updateHook && updateHook(this);
    } catch (const DExceptionBase&) {
        GUIEngine::reportCallbackFailure("update hook");
    }
    if (takenOver) {
        return;
    }
    work();
    try {
        if (secondUpdateHook) {
            secondUpdateHook(this);
        }
    } catch (const DExceptionBase&) {
        GUIEngine::reportCallbackFailure("update hook");
    }
}
