# The game object (src/Menu): start-up, screen states, the level flow, the
# command dispatcher and the screens, over the board, the widget library and
# the game library. Every src/Menu/Game*.cpp belongs to it; the records and
# the shared menu builders are libraries of their own (records.cmake).
file(GLOB GAME_SOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src/Menu/Game*.cpp)
list(FILTER GAME_SOURCES EXCLUDE REGEX "_test\\.cpp$")
basalt_library(game
  FILES ${GAME_SOURCES}
  DEPS varno_game game_records game_menu_builders basalt_guilib gamelib gamelib_moregames basalt_gamelib_sound)

# The game's tests over the default data: Game*_test.cpp and Screen*_test.cpp
# (the records' own tests are in records.cmake).
file(GLOB GAME_TEST_SOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/tests
  ${CMAKE_SOURCE_DIR}/tests/src/Menu/Game*_test.cpp ${CMAKE_SOURCE_DIR}/tests/src/Menu/Screen*_test.cpp)
list(REMOVE_ITEM GAME_TEST_SOURCES src/Menu/GameRecordsKill_test.cpp)
basalt_tests(game_tests
  FILES ${GAME_TEST_SOURCES}
  DEPS game basalt_shell)
if(TARGET game_tests)
  add_dependencies(game_tests gamedata)
  target_compile_definitions(game_tests PRIVATE GAME_DATA="${CMAKE_BINARY_DIR}/game.dat")
endif()
