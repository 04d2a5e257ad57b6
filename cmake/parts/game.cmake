# The game object (src/Menu/game) and its screens (src/Menu/screens):
# start-up, screen states, the level flow, the command table and the
# screens, over the board, the widget library and the game library. The
# records (src/Menu/records) and the shared menu builders
# (src/Menu/builders) are libraries of their own (records.cmake).
basalt_library(game
  DIRS src/Menu/game src/Menu/screens
  DEPS varno_game game_records game_menu_builders basalt_guilib gamelib gamelib_moregames basalt_gamelib_sound)

# The game's tests over the default data (the records' own tests are in
# records.cmake).
basalt_tests(game_tests
  DIRS src/Menu/game src/Menu/screens
  DEPS game basalt_shell)
if(TARGET game_tests)
  add_dependencies(game_tests gamedata)
endif()
