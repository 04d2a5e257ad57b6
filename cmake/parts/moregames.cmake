# The catalogue of further games: a class of the game library that builds its
# panel with the widget library, so it links above both.
basalt_library(gamelib_moregames
  FILES src/gamelib/MoreGames.cpp
  DEPS basalt_guilib)

basalt_tests(moregames_tests FILES src/gamelib/MoreGames_test.cpp DEPS gamelib_moregames)
# Its screen is also painted from the default data set into the build folder.
if(TARGET moregames_tests)
  add_dependencies(moregames_tests gamedata)
endif()
