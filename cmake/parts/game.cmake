# The game object (src/Menu): start-up, screen states, the level flow and the
# plain screens, over the board, the widget library and the game library.
set(GAME_SOURCES
  src/Menu/Game.cpp
  src/Menu/GameBoardArt.cpp
  src/Menu/GameDispatch.cpp
  src/Menu/GamePeriphery.cpp
  src/Menu/GameRecords.cpp
  src/Menu/GameScreens.cpp)
basalt_library(game
  FILES ${GAME_SOURCES}
  DEPS varno_game game_records basalt_guilib gamelib basalt_gamelib_sound)

basalt_tests(game_tests
  FILES src/Menu/Game_test.cpp src/Menu/GameFlow_test.cpp
  DEPS game)
if(TARGET game_tests)
  add_dependencies(game_tests gamedata)
  target_compile_definitions(game_tests PRIVATE GAME_DATA="${CMAKE_BINARY_DIR}/game.dat")
endif()

if(TARGET cubematch)
  target_link_libraries(cubematch PRIVATE game)
endif()
