/*
 * Helpers for widgets built from parts: one gives a widget a centred text, one lets go of a range
 * of parts, and one runs an update between two optional hooks.
 */
#include "projects/guilib/GUIComposite.h"

#include "projects/guilib/GUIEngine.h"

void GUIComposite::setCentredText(
    const DRef<GUIWidget>& widget, const DRef<DString>& value, bool isKey, const DRef<GUIFont>& font)
{
    DRef<GUIText> text = newRef<GUIText>();
    text->defaultAlignment = GUIText::ALIGN_CENTER | GUIText::ALIGN_VCENTER;
    if (isKey) {
        text->setTextKey(value);
    } else {
        text->setText(value);
    }
    if (font) {
        text->setFont(font);
    }
    widget->setTextObject(text);
}

void GUIComposite::releaseParts(size_t first, size_t last)
{
    // The range includes last and stops at the end of parts. Slots are emptied, not erased, so the
    // other parts keep their indices.
    for (size_t i = first; i <= last && i < parts.size(); ++i) {
        parts[i] = nullptr;
    }
}

void GUIComposite::runUpdate(const std::function<void()>& work)
{
    // Only the hooks are callbacks whose failures the frame survives; the
    // composite's own work raises like any other widget code.
    bool takenOver = false;
    // A hook that returns true replaces both the work and the second hook. If it raises, takenOver
    // stays false and the normal work still runs.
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
