# The Debian packages, one per install component, from one `cpack -G DEB`
# (`make package`): cubematch, the game, and cubematch-scores, the score
# server as a service, where the server is built. Their dependencies come
# from their programs' libraries (dpkg-shlibdeps); the DejaVu fonts, which the
# game reads for the handheld's system text, are no library.
if(NOT TARGET installable)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL game)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${BASALT_RELEASE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "The Cube Harbour authors <support@example.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

# A description's lines are one string: a CMake list would join them with ";".
set(CPACK_DEBIAN_GAME_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_GAME_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS fonts-dejavu-core)
string(CONCAT CPACK_DEBIAN_GAME_DESCRIPTION
  "cube-matching puzzle game\n"
  "Cube Harbour shoots coloured cubes onto a board: three or more cubes of\n"
  "one colour that touch each other disappear. Each level has its own goal,\n"
  "in six ways to play: a journey over a map of islands with a shop,\n"
  "classic, arcade, puzzle and endless levels, and two players at one board.")

if(TARGET cubematch-scores)
  list(APPEND CPACK_COMPONENTS_ALL scores)
  set(CPACK_DEBIAN_SCORES_PACKAGE_NAME ${PROJECT_NAME}-scores)
  set(CPACK_DEBIAN_SCORES_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_SCORES_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_SCORES_PACKAGE_SOURCE ${PROJECT_NAME})
  # Only what dpkg-shlibdeps finds.
  set(CPACK_DEBIAN_SCORES_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_SCORES_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/dist/scores/conffiles ${CMAKE_SOURCE_DIR}/dist/scores/postinst
    ${CMAKE_SOURCE_DIR}/dist/scores/prerm ${CMAKE_SOURCE_DIR}/dist/scores/postrm)
  string(CONCAT CPACK_DEBIAN_SCORES_DESCRIPTION
    "world score server of the game Cube Harbour\n"
    "The server keeps the world tables of Cube Harbour's Classic, Arcade and\n"
    "Puzzle modes in SQLite or PostgreSQL and answers the game's submissions\n"
    "over HTTP. The package runs it as a sandboxed systemd service under an\n"
    "identity of its own, its database in /var/lib/cubematch-scores.")
endif()
include(CPack)
