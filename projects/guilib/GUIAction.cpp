/*
 * Turns a reusable action into queued copies and later runs one. post fills a copy with the
 * event's details and hands it to the engine, then does the same for the next link, so the
 * original can be fired again. execute plays the sound and calls the callback, which can read the
 * event data through payloadInt.
 */
#include "projects/guilib/GUIAction.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIWidget.h"

#include <cstring>

GUIAction::GUIAction(int32_t kind, int32_t value, const DRef<DObject>& object, GUIActionCallback call)
    : type(kind), parameter(value), argument(object), callback(std::move(call))
{
}

// The argument, target and listener are shared with the source, while the base starts fresh.
GUIAction::GUIAction(const GUIAction& source)
    : DObject(),
      type(source.type),
      parameter(source.parameter),
      argument(source.argument),
      callback(source.callback),
      target(source.target),
      eventKind(source.eventKind),
      payloadLength(source.payloadLength),
      soundId(source.soundId),
      soundListener(source.soundListener),
      loop(source.loop)
{
}

GUIAction::~GUIAction() = default;

void GUIAction::post(
    GUIWidget* targetWidget, int32_t kind, const void* data, int32_t length, const GUIActionCallback& defaultCallback)
{
    DRef<GUIAction> copy(new GUIAction(*this));
    if (!copy->target) {
        copy->target = targetWidget;
    }
    if (data && length != 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the caller's buffer need not outlive the call.
        copy->payload.assign(bytes, bytes + length);
        copy->payloadLength = length;
    }
    copy->eventKind = kind;
    if (!copy->callback) {
        copy->callback = defaultCallback;
    }
    GUIEngine::getInstance()->postAction(copy);
    if (next) {
        // The original arguments are passed on, not the copy's target or callback, so each link
        // fills only its own gaps. This action is queued before its followers.
        next->post(targetWidget, kind, data, length, defaultCallback);
    }
}

void GUIAction::chain(const DRef<GUIAction>& action)
{
    // The action brings its own followers along. It must not already be in this chain: that would
    // close a ring, and this walk and post would never end.
    GUIAction* last = this;
    while (last->next) {
        last = last->next.get();
    }
    last->next = action;
}

bool GUIAction::execute()
{
    if (soundId != -1) {
        DRef<GUISoundSink> sounds = GUIEngine::getInstance()->getSoundManager();
        if (sounds) {
            sounds->play(soundId, loop, soundListener);
        }
    }
    if (callback) {
        return callback(DRef<GUIAction>(this));
    }
    return false;
}

DRef<GUIWidget> GUIAction::getTargetWidget() const
{
    return target;
}

int32_t GUIAction::payloadInt(int32_t n) const
{
    int32_t value = 0;
    size_t at = static_cast<size_t>(n) * 4;
    // For n = 2 the int starts at byte 8, so the payload needs at least 12 bytes. A negative n
    // also gives 0.
    if (n >= 0 && at + 4 <= payload.size()) {
        std::memcpy(&value, payload.data() + at, 4);
    }
    return value;
}
