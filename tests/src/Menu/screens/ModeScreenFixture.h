#pragma once
// Helpers of the mode, level and map screen tests over the game fixture:
// the queue of the widget engine read without the game's dispatcher, and
// string-table lines added to the data.
#include "src/Menu/game/GameFixture.h"

#include "basalt/src/common/lang/DInteger.h"
#include "src/Menu/game/ActionCodes.h"

#include <string>
#include <vector>

namespace gametest {

class ModeScreenTest : public GameTest {
protected:
    // Takes every queued action (callbacks run as the engine runs them) and
    // gives their types in queue order; with handle, each also gets the
    // engine's default handling, as the game's frame would give it.
    std::vector<int32_t> takeQueue(bool handle = false)
    {
        std::vector<int32_t> types;
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        while (DRef<GUIAction> action = engine->nextAction()) {
            types.push_back(action->type);
            if (handle) {
                engine->handleAction(action);
            }
        }
        return types;
    }

    // Pushes a screen and lets its show actions run.
    void show(const DRef<GUIWidget>& screen)
    {
        GUIEngine::getInstance()->pushScreen(screen);
        takeQueue(true);
    }

    // The action bound to an event kind and the ones chained behind it.
    static std::vector<int32_t> chain(const DRef<GUIWidget>& widget, int32_t kind)
    {
        std::vector<int32_t> types;
        for (DRef<GUIAction> a = widget->getAction(kind); a; a = a->next) {
            types.push_back(a->type);
        }
        return types;
    }

    // The string table of the current language with lines added at its end.
    void mountWithLines(const std::vector<std::string>& lines)
    {
        std::u16string res = u"res_" + std::u16string(LangInfo::currentId()->view()) + u".dat";
        std::vector<uint8_t> records = entry(res.c_str());
        for (const std::string& line : lines) {
            records.push_back(uint8_t(line.size() >> 8));
            records.push_back(uint8_t(line.size()));
            records.insert(records.end(), line.begin(), line.end());
        }
        mount({{res, records}});
    }

    std::u16string textOf(const char16_t* key) { return std::u16string(texts()->getString(str(key))->view()); }

    static std::u16string sourceOf(const DRef<GUIWidget>& widget)
    {
        DRef<DString> s = widget->getText()->source;
        return s ? std::u16string(s->view()) : std::u16string();
    }

    static std::u16string tokenText(const DRef<GUIWidget>& widget, const char16_t* name)
    {
        DRef<DString> s = dynamicRefCast<DString>(widget->getText()->getToken(str(name)));
        return s ? std::u16string(s->view()) : u"(none)";
    }

    // The "img/Game" animation a token holds, -1 without one.
    static int32_t tokenPicture(const DRef<GUIWidget>& widget, const char16_t* name)
    {
        DRef<GUIAnimation> a = dynamicRefCast<GUIAnimation>(widget->getText()->getToken(str(name)));
        return a ? a->animationIndex : -1;
    }
};

}  // namespace gametest
