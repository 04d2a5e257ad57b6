#pragma once
// The current player's records as the game keeps them: the play statistics
// and the profile list, the configuration record (volumes, levels reached,
// pointer mode), the score tables, and the profile the profile screens show.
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
    void loadConfig();
    void saveConfig();
    int32_t profileCount() const;

    // The profile shown in the profile screens.
    int32_t chosenProfile() const { return chosenProfile_; }
    void chooseProfile(int32_t profile) { chosenProfile_ = profile; }
    // Deletes the chosen profile's stores, then the profile.
    void removeChosenProfile();

private:
    ScreenContext& context_;
    int32_t chosenProfile_ = 0;
};
