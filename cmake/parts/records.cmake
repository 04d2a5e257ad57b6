# Game records library: profiles and their configuration, play
# statistics, local score tables and the online score tables with their
# request to the score server. The game object's library links this one;
# the player's record counts the game modes of the board's library.
basalt_library(game_records
  DIRS src/Menu/records
  DEPS basalt_connections gamelib varno)

basalt_tests(game_records_tests
  DIRS src/Menu/records
  DEPS game_records
  LABELS threaded)

# Builders the game's screens share (menu rows, scroll arrows, row stacking,
# hero portraits, the speech bubble and the screen recipes), over the widget
# library and the game library's images and fonts.
basalt_library(game_menu_builders
  DIRS src/Menu/builders
  DEPS basalt_guilib gamelib)

basalt_tests(game_menu_builders_tests
  DIRS src/Menu/builders
  DEPS game_menu_builders)
