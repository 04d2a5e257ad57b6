# The game installed as the desktop's other programs are (`cmake --install`,
# `make install`) and as a Debian package (`cpack -G DEB`, `make package`):
# the program in <prefix>/games or <prefix>/bin, its data in
# <prefix>/share/cubematch, a
# desktop entry, an AppStream record, icons, a manual page and the copyright
# file. Every rule belongs to the component "game" (the score server's, in
# cmake/parts/scores.cmake, to "scores", which a whole install leaves out);
# the tests install that component alone, which keeps their manifest apart
# from a real install's (install_manifest.txt, which `make uninstall` reads).
include(GNUInstallDirs)

set(BASALT_APP_ID org.cubeharbour.CubeHarbour)
# The release is the changelog's latest.
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/changelog BASALT_RELEASE LIMIT_COUNT 1 REGEX "^${PROJECT_NAME} \\(")
string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" BASALT_RELEASE "${BASALT_RELEASE}")
# The program's folder below the prefix. Left empty, it is chosen when
# installing, as the prefix is only known then (`--prefix`): games below /usr
# and /usr/local, whose games folders are on the PATH, bin below any other
# (~/.local/bin is on the PATH, ~/.local/games is not), so that the desktop
# entry's Exec finds it. A build folder keeping this option's former default
# (games, with the former help text) is given the choice too.
set(gamesdir_help "Folder of the installed program below the prefix (games or bin); empty: games below /usr and /usr/local, bin below other prefixes")
get_property(gamesdir_was CACHE BASALT_INSTALL_GAMESDIR PROPERTY HELPSTRING)
if(gamesdir_was STREQUAL "Folder of the installed program below the prefix (games or bin)"
   AND BASALT_INSTALL_GAMESDIR STREQUAL "games")
  set(BASALT_INSTALL_GAMESDIR "" CACHE STRING "${gamesdir_help}" FORCE)
endif()
set(BASALT_INSTALL_GAMESDIR "" CACHE STRING "${gamesdir_help}")
set(BASALT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})

# The program finds its data from its own folder, so that an installation
# works under any prefix, in a staging tree and when moved; games and bin
# stand at the same depth.
set(games_below games)
if(NOT BASALT_INSTALL_GAMESDIR STREQUAL "")
  set(games_below ${BASALT_INSTALL_GAMESDIR})
endif()
cmake_path(ABSOLUTE_PATH games_below BASE_DIRECTORY /prefix OUTPUT_VARIABLE games_at)
cmake_path(ABSOLUTE_PATH BASALT_INSTALL_DATADIR BASE_DIRECTORY /prefix OUTPUT_VARIABLE data_at)
file(RELATIVE_PATH data_from_program ${games_at} ${data_at})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/core/platform/posix/System.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  BASALT_DATA_FROM_PROGRAM="${data_from_program}" BASALT_CONFIG_FOLDER_NAME="${PROJECT_NAME}")

# The build folder's programs link the libraries the game bundles from their
# static archives, for the game's start-up time; an installed program links
# the system's shared libraries, so that the system's updates reach them (a
# Debian package carries no copies of them). basalt_installed_program() makes
# a program's twin for installing, in installed/, its shared libraries first
# on its link line and all kept (--no-as-needed), so that the archives the
# libraries pass on after them have nothing left to give, not even what the
# shared libraries themselves need; `out` names the target to install. Builds
# that nobody installs (the sanitizers', fuzzing) install the build folder's
# program.
get_property(basalt_shared_libraries GLOBAL PROPERTY BASALT_SHARED_LIBRARIES)
list(REMOVE_DUPLICATES basalt_shared_libraries)
function(basalt_installed_program out program source shared libraries)
  if(NOT basalt_shared_libraries OR BASALT_INSTRUMENTED)
    set(${out} ${program} PARENT_SCOPE)
    return()
  endif()
  add_executable(${program}_installed ${source})
  set_target_properties(${program}_installed PROPERTIES OUTPUT_NAME ${program}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed)
  target_compile_options(${program}_installed PRIVATE ${BASALT_WARNINGS})
  target_link_libraries(${program}_installed PRIVATE
    -Wl,--push-state,--no-as-needed ${shared} -Wl,--pop-state ${libraries})
  basalt_declare(${program}_installed program "" "${libraries}" "")
  set(${out} ${program}_installed PARENT_SCOPE)
endfunction()

if(NOT TARGET cubematch)
  return()
endif()

basalt_installed_program(installed_program cubematch "src/main.cpp;${BASALT_WINDOW_ICON}" "${basalt_shared_libraries}"
  "basalt_shell;game;basalt_media")

# What the installation needs besides the program and "game.dat": the icons
# drawn by the data generator, the manual pages (the game's and the score
# server's) and the changelog compressed as Debian keeps them.
set(dist ${CMAKE_SOURCE_DIR}/dist)
set(icons ${CMAKE_BINARY_DIR}/icons)
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icon_files)
foreach(n ${icon_sizes})
  list(APPEND icon_files ${icons}/${n}x${n}/apps/${BASALT_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tools/gamedata/gen.py --icons ${icons} --icon-name ${BASALT_APP_ID}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/gamedata/gen.py ${CMAKE_SOURCE_DIR}/tools/gamedata/gd/icons.py
          ${CMAKE_SOURCE_DIR}/tools/gamedata/gd/draw.py
  COMMENT "Drawing the desktop icons"
  VERBATIM)
set(compressed)
foreach(file cubematch.6 changelog scores/cubematch-scores.8)
  get_filename_component(name ${file} NAME)
  set(out ${CMAKE_BINARY_DIR}/dist/${name}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${dist}/${file} ${out}
    DEPENDS ${dist}/${file}
    VERBATIM)
  list(APPEND compressed ${out})
endforeach()
# Everything an installation takes (`make install` and `make package` build
# this alone; the score server's part adds its program).
add_custom_target(installable ALL DEPENDS ${icon_files} ${compressed})
add_dependencies(installable ${installed_program} gamedata)

# The program's folder, set in the install script when it runs (see
# BASALT_INSTALL_GAMESDIR above).
install(CODE "set(basalt_gamesdir \"${BASALT_INSTALL_GAMESDIR}\")
  if(basalt_gamesdir STREQUAL \"\")
    cmake_path(SET basalt_prefix NORMALIZE \"\${CMAKE_INSTALL_PREFIX}/\")
    if(basalt_prefix STREQUAL \"/usr/\" OR basalt_prefix STREQUAL \"/usr/local/\")
      set(basalt_gamesdir games)
    else()
      set(basalt_gamesdir bin)
    endif()
  endif()" COMPONENT game)
install(TARGETS ${installed_program} RUNTIME DESTINATION \${basalt_gamesdir} COMPONENT game)
install(FILES ${GAMEDATA_ZIP} DESTINATION ${BASALT_INSTALL_DATADIR} COMPONENT game)
install(FILES ${dist}/${BASALT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${dist}/${BASALT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(DIRECTORY ${icons}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/dist/cubematch.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${dist}/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT game)

# The installation in a staging folder, its program started from elsewhere;
# the desktop entry and the AppStream record before the validators; the
# packages (cmake/Package.cmake) and what lintian says of them; `make uninstall` on a small project
# of its own, against the DESTDIR its install recorded. Not under the
# sanitizers, whose programs nobody installs.
if(NOT BASALT_INSTRUMENTED)
  add_test(NAME install.staged_and_run
    COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/dist/install_test.py ${CMAKE_BINARY_DIR})
  add_test(NAME install.package
    COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/dist/package_test.py ${CMAKE_BINARY_DIR})
  add_test(NAME install.uninstall
    COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/dist/uninstall_test.py ${CMAKE_SOURCE_DIR})
  add_test(NAME install.validators
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dist/validators_test.sh ${dist}/${BASALT_APP_ID})
endif()
