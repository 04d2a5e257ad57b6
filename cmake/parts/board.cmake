# Board library: the board and its rules with the queue its score keeper uses.
basalt_library(varno
  DIRS src/varno src/util
  DEPS basalt_gfx)
# The invariant harness also plays the levels of the default data set, which
# the build writes beside the program; without it that test is skipped.
basalt_tests(varno_tests
  DIRS src/varno src/util
  DEPS varno)

# The board over the game library: its pictures from the game's image sets
# and fonts, its host over the key state, sounds, resources and texts.
basalt_library(varno_game
  DIRS src/varno/game
  DEPS varno gamelib basalt_gamelib_sound)
basalt_tests(varno_game_tests
  DIRS src/varno/game
  DEPS varno_game)
# Painting with the default data set writes its pictures beside game.dat.
if(TARGET varno_game_tests)
  add_dependencies(varno_game_tests gamedata)
endif()
