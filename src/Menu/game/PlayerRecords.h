#pragma once
// The current player's records as the game keeps them: the play statistics
// and the profile list, the configuration record (volumes, levels reached,
// pointer mode), the score tables, and the profile the profile screens show.
// The game reaches the profiles and the statistics only through here; the
// records library finds them by their own holders.
#include "src/Menu/records/Profiles.h"

#include <cstdint>

class ScreenContext;

class PlayerRecords {
public:
    explicit PlayerRecords(ScreenContext& context) : context_(context) {}
    PlayerRecords(const PlayerRecords&) = delete;
    PlayerRecords& operator=(const PlayerRecords&) = delete;

    // Play statistics and the profile list, at start-up; let go at the end.
    void start();
    void release();
    // The current player's configuration and score tables, and a new board at level 0.
    void loadPlayer();
    // The current player's configuration record; each level reached is kept
    // within its mode's level count, read at the start.
    void loadConfig();
    void saveConfig();
    // The players' profiles, made empty on first use; start reads them.
    DRef<Profiles> profiles() const;
    int32_t profileCount() const;
    // The current player's name; null without one.
    DRef<DString> playerName() const;
    // The name of the current player's store of that suffix ("empty\<suffix>"
    // without a player).
    DRef<DString> storeName(const DRef<DString>& suffix) const;
    // A frame of play for the statistics, once they are started.
    void countPlayTime();

    // The profile shown in the profile screens.
    int32_t chosenProfile() const { return chosenProfile_; }
    void chooseProfile(int32_t profile) { chosenProfile_ = profile; }
    // Deletes the chosen profile's stores, then the profile.
    void removeChosenProfile();

private:
    ScreenContext& context_;
    int32_t chosenProfile_ = 0;
};
