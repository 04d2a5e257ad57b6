# Default game data: "game.dat" beside the program, written by the generator
# under tools/gamedata from the sources kept there. A second build of the same
# files as a non-solid LZMA 7z serves the archive tests.
set(GAMEDATA_PYTHON /usr/bin/python3)
file(GLOB_RECURSE GAMEDATA_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tools/gamedata/*.py ${CMAKE_SOURCE_DIR}/tools/gamedata/*.txt)
set(GAMEDATA_ZIP ${CMAKE_BINARY_DIR}/game.dat)
set(GAMEDATA_7Z ${CMAKE_BINARY_DIR}/gamedata/game.7z)
set(GAMEDATA_SHEET ${CMAKE_BINARY_DIR}/gamedata/contact-sheet.png)

# The 7z build is the tests' alone: without 7z (p7zip-full, which
# scripts/install-deps.sh test installs) the game's data is made without it.
set(gamedata_outputs ${GAMEDATA_ZIP} ${GAMEDATA_SHEET})
set(gamedata_7z_args)
find_program(BASALT_7Z_PROGRAM 7z)
if(BASALT_7Z_PROGRAM)
  list(APPEND gamedata_outputs ${GAMEDATA_7Z})
  set(gamedata_7z_args --7z ${GAMEDATA_7Z})
else()
  basalt_left_out("the game data's 7z build" "7z is not installed (p7zip-full)")
endif()
add_custom_command(
  OUTPUT ${gamedata_outputs}
  COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/gamedata/gen.py
          --out ${GAMEDATA_ZIP} ${gamedata_7z_args} --sheet ${GAMEDATA_SHEET}
  DEPENDS ${GAMEDATA_SOURCES}
  COMMENT "Generating game.dat"
  VERBATIM)
add_custom_target(gamedata ALL DEPENDS ${gamedata_outputs})

# The window's icon, drawn by the same generator as the desktop icons (the
# 64-pixel one) and compiled into the program, so that its window has it
# before any data is read, and whether or not the data can be.
set(BASALT_WINDOW_ICON ${CMAKE_BINARY_DIR}/generated/WindowIcon.cpp)
add_custom_command(
  OUTPUT ${BASALT_WINDOW_ICON}
  COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/gamedata/gen.py --icon-source ${BASALT_WINDOW_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gamedata/gen.py ${CMAKE_SOURCE_DIR}/tools/gamedata/gd/icons.py
          ${CMAKE_SOURCE_DIR}/tools/gamedata/gd/draw.py
  COMMENT "Drawing the window's icon"
  VERBATIM)
if(TARGET cubematch)
  target_sources(cubematch PRIVATE ${BASALT_WINDOW_ICON})
endif()

basalt_tests(gamedata_tests DIRS tools/gamedata DEPS basalt_runtime)
if(TARGET gamedata_tests)
  add_dependencies(gamedata_tests gamedata)
endif()

# Generating again from the same sources gives the same bytes; the
# generator's checks refuse broken sources, and its writers read back. Not
# under the sanitizers (see layering.cmake).
if(NOT BASALT_INSTRUMENTED)
  add_test(NAME gamedata.reproducible
    COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/gamedata/gen.py
            --compare ${GAMEDATA_ZIP} --quiet)
  add_test(NAME gamedata.checks
    COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/tools/gamedata/gen_checks_test.py)
endif()
