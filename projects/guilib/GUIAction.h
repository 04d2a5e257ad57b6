#pragma once
// The unit of user input a widget fires: a type (a library action 1..36 or a
// game command), its parameter and argument, an optional callback and sound,
// and, once posted, the widget, event kind and event data that fired it.
#include "basalt/src/common/lang/DObject.h"

#include <cstdint>
#include <functional>
#include <vector>

class GUIWidget;
class GUIAction;

// True consumes the action.
using GUIActionCallback = std::function<bool(const DRef<GUIAction>&)>;

class GUIAction : public DObject {
public:
    GUIAction(int32_t type, int32_t parameter, const DRef<DObject>& argument, GUIActionCallback callback);
    ~GUIAction() override;

    // Queues a copy of this action with the engine, then posts the rest of
    // the chain with the same arguments. The copy keeps its own target and
    // callback and takes the given ones only where it has none.
    virtual void post(GUIWidget* target, int32_t eventKind, const void* payload, int32_t payloadLength,
        const GUIActionCallback& defaultCallback);

    // Appends an action at the end of the chain.
    void chain(const DRef<GUIAction>& action);

    // Plays the sound (when there is one and a sound manager), then runs the
    // callback; its result, false without a callback.
    bool execute();

    DRef<GUIWidget> getTargetWidget() const;
    DRef<DObject> getHeldObject() const { return argument; }
    // The n-th 32-bit int of the payload, 0 past its end.
    int32_t payloadInt(int32_t n) const;

    int32_t type;
    int32_t parameter;
    DRef<DObject> argument;
    GUIActionCallback callback;
    DRef<GUIWidget> target;
    int32_t eventKind = 0;
    std::vector<uint8_t> payload;
    int32_t payloadLength = 0;
    int32_t soundId = -1;
    DRef<DObject> soundListener;
    bool loop = false;
    DRef<GUIAction> next;

private:
    // The copy posting makes: no next, no payload of its own yet.
    explicit GUIAction(const GUIAction& source);
};
