# Game library: resource search, text tables and languages, image sets,
# bitmap fonts, the game canvas and the application with its frame pacing.
# The catalogue of further games builds its screen with the widget library,
# which stands on this one, so it is a library of its own (moregames.cmake).
basalt_library(gamelib
  DIRS src/gamelib
  EXCLUDE src/gamelib/MoreGames.cpp
  DEPS basalt_graphics)

basalt_tests(gamelib_tests DIRS src/gamelib DEPS gamelib EXCLUDE src/gamelib/MoreGames_test.cpp)

# Some tests read the default data set and write the screens they paint
# from it into the build folder, for a person to look at.
if(TARGET gamelib_tests)
  add_dependencies(gamelib_tests gamedata)
  target_link_options(gamelib_tests PRIVATE -Wl,--wrap=__cxa_throw)
  target_compile_definitions(gamelib_tests PRIVATE
    BASALT_GAMEDATA="${CMAKE_BINARY_DIR}/game.dat" BASALT_SCREENS="${CMAKE_BINARY_DIR}/screens")
endif()
