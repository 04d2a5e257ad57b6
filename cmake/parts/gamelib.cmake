# Game library: resource search, text tables and languages, image sets,
# bitmap fonts, the game canvas and the application with its frame pacing.
basalt_library(gamelib
  DIRS src/gamelib
  DEPS basalt_graphics)

basalt_tests(gamelib_tests DIRS src/gamelib DEPS gamelib)
