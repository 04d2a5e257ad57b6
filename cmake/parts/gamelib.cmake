# Game library: resource search, text tables and languages, image sets,
# bitmap fonts, the game canvas and the application with its frame pacing.
# The catalogue of further games builds its screen with the widget library,
# which stands on this one, so it is a library of its own (moregames.cmake).
basalt_library(gamelib
  FILES
    src/gamelib/CustomControls.cpp
    src/gamelib/DCallBack.cpp
    src/gamelib/FontSet.cpp
    src/gamelib/GameLib.cpp
    src/gamelib/ImageFont.cpp
    src/gamelib/ImageManager.cpp
    src/gamelib/KeyState.cpp
    src/gamelib/LangInfo.cpp
    src/gamelib/RecordFile.cpp
    src/gamelib/ResourceSearch.cpp
    src/gamelib/ScreenCanvas.cpp
    src/gamelib/StringManager.cpp
    src/gamelib/VirtualKeyboard.cpp
  DEPS basalt_ui)

basalt_tests(gamelib_tests
  FILES
    src/gamelib/CustomControls_test.cpp
    src/gamelib/GameLib_test.cpp
    src/gamelib/ImageFont_test.cpp
    src/gamelib/ImageManager_test.cpp
    src/gamelib/LangInfo_test.cpp
    src/gamelib/ResourceSearch_test.cpp
    src/gamelib/ScreenCanvas_test.cpp
    src/gamelib/StringManager_test.cpp
    src/gamelib/VirtualKeyboard_test.cpp
  DEPS gamelib)
# The application run by the engine, as the program runs it.
basalt_tests(gamelib_run_tests
  FILES src/gamelib/GameLibRun_test.cpp
  DEPS gamelib basalt_shell)

# Some tests read the default data set and write the screens they paint
# from it into the build folder, for a person to look at.
foreach(t gamelib_tests gamelib_run_tests)
  if(TARGET ${t})
    add_dependencies(${t} gamedata)
    target_link_options(${t} PRIVATE -Wl,--wrap=__cxa_throw)
  endif()
endforeach()

# The game's sound manager, over the players and the game library's resource search.
basalt_library(basalt_gamelib_sound
  DIRS src/gamelib/sound
  DEPS basalt_media gamelib)
basalt_tests(gamelib_sound_tests DIRS src/gamelib/sound DEPS basalt_gamelib_sound)
