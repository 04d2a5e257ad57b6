# Game records library: profiles and their configuration, play
# statistics, local score tables and the online score tables with their
# request to the score server. The game object's library links this one.
set(GAME_RECORDS_SOURCES
  src/Menu/Profiles.cpp
  src/Menu/ProfileConfig.cpp
  src/Menu/Statistic.cpp
  src/Menu/HiscoreTable.cpp
  src/Menu/ScoreRows.cpp
  src/Menu/GlobalHiscoreTable.cpp)
basalt_library(game_records
  FILES ${GAME_RECORDS_SOURCES}
  DEPS basalt_connections gamelib)

basalt_tests(game_records_tests
  FILES
    src/Menu/Profiles_test.cpp
    src/Menu/Statistic_test.cpp
    src/Menu/HiscoreTable_test.cpp
    src/Menu/GlobalHiscoreTable_test.cpp
    src/Menu/GameRecordsKill_test.cpp
  DEPS game_records
  LABELS threaded)

# Builders the game's screens share (menu rows, scroll arrows, row stacking,
# hero portraits, the speech bubble and the screen recipes), over the widget
# library and the game library's images and fonts.
basalt_library(game_menu_builders
  FILES src/Menu/MenuBuilders.cpp
  DEPS basalt_guilib gamelib)

basalt_tests(game_menu_builders_tests
  FILES src/Menu/MenuBuilders_test.cpp
  DEPS game_menu_builders)
