#pragma once
// The screens the game keeps once built, by name. Each is made in one
// place, the registry's table of builders (ScreenRegistry.cpp): whoever
// needs a kept screen asks the registry to ensure it, and the registry
// builds it on first use. Some are built afresh (the main menu before the
// sound question, the profile list after a change), and some destroyed when
// they are done with (the map's bar and shop, the level result, the dialog).
#include "projects/guilib/GUIWidget.h"

#include <cstdint>

class ScreenContext;

enum class ScreenId : int32_t {
    // The main menu, or the in-game menu of a paused level.
    kMenu,
    kSettings,
    kProfiles,
    // The SELECT / DELETE menu of a chosen profile.
    kProfileMenu,
    kLevelStart,
    kLevelResult,
    kRestartQuestion,
    kHeroDialog,
    kMapBar,
    kShop,
    kCount,
};

class ScreenRegistry {
public:
    explicit ScreenRegistry(ScreenContext& context) : context_(context) {}
    ScreenRegistry(const ScreenRegistry&) = delete;
    ScreenRegistry& operator=(const ScreenRegistry&) = delete;

    // The screen, built by its builder when none is kept.
    const DRef<GUIWidget>& ensure(ScreenId id);
    // The screen kept; null when none is.
    const DRef<GUIWidget>& held(ScreenId id) const { return held_[int32_t(id)]; }
    // The screen built afresh in place of the one kept, which is let go.
    const DRef<GUIWidget>& rebuild(ScreenId id);
    // Destroys the kept screen (its widgets let go of each other) and forgets it.
    void destroy(ScreenId id);
    // Forgets the kept screen, or every one.
    void forget(ScreenId id) { held_[int32_t(id)].release(); }
    void forgetAll();

private:
    // Tests keep a screen of their own making under a name.
    friend struct StateProbe;

    ScreenContext& context_;
    DRef<GUIWidget> held_[int32_t(ScreenId::kCount)];
};
