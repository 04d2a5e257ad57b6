# The game object (src/Menu): start-up, screen states, the level flow, the
# command dispatcher and the screens, over the board, the widget library and
# the game library. The records and the shared menu builders are libraries of
# their own (records.cmake).
basalt_library(game
  FILES
    src/Menu/Game.cpp
    src/Menu/GameAssets.cpp
    src/Menu/GameBoardArt.cpp
    src/Menu/GameDialogScreens.cpp
    src/Menu/GameDispatch.cpp
    src/Menu/GameHiscoreScreens.cpp
    src/Menu/GameLevelScreens.cpp
    src/Menu/GameMenuScreens.cpp
    src/Menu/GameModeScreens.cpp
    src/Menu/GameParts.cpp
    src/Menu/GamePeriphery.cpp
    src/Menu/GameProfileScreens.cpp
    src/Menu/GameRecords.cpp
    src/Menu/GameSettingsScreens.cpp
    src/Menu/GameShop.cpp
    src/Menu/LevelFlow.cpp
    src/Menu/ScreenContext.cpp
    src/Menu/ScreenRegistry.cpp
    src/Menu/ScreenStates.cpp
  DEPS varno_game game_records game_menu_builders basalt_guilib gamelib gamelib_moregames basalt_gamelib_sound)

# The game's tests over the default data (the records' own tests are in
# records.cmake).
basalt_tests(game_tests
  FILES
    src/Menu/GameDataFailure_test.cpp
    src/Menu/GameDispatch_test.cpp
    src/Menu/GameFlow_test.cpp
    src/Menu/Game_test.cpp
    src/Menu/ScreenBuilders_test.cpp
    src/Menu/ScreenContext_test.cpp
    src/Menu/ScreenDialogs_test.cpp
    src/Menu/ScreenHiscores_test.cpp
    src/Menu/ScreenLayout_test.cpp
    src/Menu/ScreenLevel_test.cpp
    src/Menu/ScreenMenus_test.cpp
    src/Menu/ScreenModes_test.cpp
    src/Menu/ScreenProfiles_test.cpp
    src/Menu/ScreenSettings_test.cpp
    src/Menu/ScreenShop_test.cpp
    src/Menu/ScreenWalk_test.cpp
  DEPS game basalt_shell)
if(TARGET game_tests)
  add_dependencies(game_tests gamedata)
  target_compile_definitions(game_tests PRIVATE GAME_DATA="${CMAKE_BINARY_DIR}/game.dat")
endif()
