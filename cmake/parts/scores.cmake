# The score server, cubematch-scores, beside the game: its library (the
# submission's parsing and checks, the SQLite and PostgreSQL stores, the rank
# index, the committer and the HTTP side over Boost.Beast and Asio) and the
# program.
# It shares only src/scores/ScoreProtocol.h with the game, which builds and
# runs without it: where its libraries are missing (they come with
# scripts/install-deps.sh test), it is left out.
# Beast and Asio are headers alone; Boost.URL, which reads an absolute-form
# target (RequestHead.cpp), is built from its sources in UrlLibrary.cpp.
find_package(Boost 1.81 QUIET)
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
pkg_check_modules(SODIUM IMPORTED_TARGET libsodium)
if(NOT (Boost_FOUND AND LIBPQ_FOUND AND SODIUM_FOUND))
  basalt_left_out("the score server"
    "Boost 1.81, libpq or libsodium is not installed (libboost1.81-dev, libpq-dev, libsodium-dev)")
  return()
endif()
basalt_library(scores_server
  DIRS server/scores
  DEPS Threads::Threads
  PRIVATE_DEPS Boost::headers SQLite::SQLite3 PkgConfig::LIBPQ PkgConfig::SODIUM)
# Unicode's format characters, which no name may hold, as the Python that
# builds the server knows them.
set(SCORES_FORMAT_CHARACTERS ${CMAKE_BINARY_DIR}/generated/FormatCharacterTable.cpp)
add_custom_command(
  OUTPUT ${SCORES_FORMAT_CHARACTERS}
  COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/server/scores/format_characters.py ${SCORES_FORMAT_CHARACTERS}
  DEPENDS ${CMAKE_SOURCE_DIR}/server/scores/format_characters.py
  COMMENT "Listing Unicode's format characters"
  VERBATIM)
target_sources(scores_server PRIVATE ${SCORES_FORMAT_CHARACTERS})
# Asio's own deprecated names stay out; one thread runs each event loop. Public:
# a test that holds an Asio object of the server's sees it as the server does.
target_compile_definitions(scores_server PUBLIC BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_NO_TS_EXECUTORS)
add_executable(cubematch-scores server/main.cpp)
target_compile_options(cubematch-scores PRIVATE ${BASALT_WARNINGS})
target_link_libraries(cubematch-scores PRIVATE scores_server)
basalt_declare(cubematch-scores program "" "scores_server" "")

# Its tests: the parts without a socket, and the program itself started on a
# free port (its bad inputs, its limits, a kill in the middle of its work, a
# full disk, a stop), over SQLite and over a private PostgreSQL cluster that
# the tests make with initdb; then the game's own online-table code and
# screens against it. Their helpers start and stop processes and speak HTTP
# on the wire.
# PostgreSQL's server programs (initdb, postgres, psql): Debian keeps them
# in a folder per version, off the path; the newest is taken.
file(GLOB SCORES_PG_BINDIRS /usr/lib/postgresql/*/bin)
list(SORT SCORES_PG_BINDIRS COMPARE NATURAL)
set(SCORES_PG_BINDIR /usr/lib/postgresql/none/bin)
foreach(dir ${SCORES_PG_BINDIRS})
  if(EXISTS ${dir}/initdb)
    set(SCORES_PG_BINDIR ${dir})
  endif()
endforeach()
basalt_library(scores_test_support
  DIRS tests/server/scores/support
  DEPS Threads::Threads)
target_compile_definitions(scores_test_support PRIVATE
  SCORES_PROGRAM="$<TARGET_FILE:cubematch-scores>" SCORES_PG_BINDIR="${SCORES_PG_BINDIR}")
target_include_directories(scores_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/server/scores/support)

basalt_tests(scores_server_tests
  DIRS server/scores
  DEPS scores_server scores_test_support
  LABELS threaded)
if(TARGET scores_server_tests)
  add_dependencies(scores_server_tests cubematch-scores)
endif()

# The game's online tables and screens against the program, and the game's
# reader over the server's own answer lines.
basalt_tests(scores_game_tests
  DIRS server/scores/game
  DEPS game basalt_shell scores_server scores_test_support)
if(TARGET scores_game_tests)
  add_dependencies(scores_game_tests cubematch-scores gamedata)
endif()

# Its installation, in the component "scores" that the package
# cubematch-scores holds (cmake/Package.cmake) and a whole install (the
# game's `make install`) leaves out: the program in sbin, linked to the
# system's SQLite, its manual page, the systemd unit and the settings the unit
# reads, a conffile. Debian's systemd reads units from /lib/systemd/system.
# Then the unit's checks, and the package installed, its service run and
# the package removed in a container that boots systemd.
if(TARGET installable)
  basalt_installed_program(installed_server cubematch-scores server/main.cpp "${SQLite3_LIBRARY}" scores_server)
  add_dependencies(installable ${installed_server})
  # A network daemon's relocations bound at start, then read-only.
  target_link_options(${installed_server} PRIVATE -Wl,-z,now)
  set(scores_dist ${CMAKE_SOURCE_DIR}/dist/scores)
  install(TARGETS ${installed_server} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}
    COMPONENT scores EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_BINARY_DIR}/dist/cubematch-scores.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
    COMPONENT scores EXCLUDE_FROM_ALL)
  install(FILES ${scores_dist}/cubematch-scores.service DESTINATION /lib/systemd/system
    COMPONENT scores EXCLUDE_FROM_ALL)
  install(FILES ${scores_dist}/cubematch-scores.default DESTINATION /etc/default RENAME cubematch-scores
    COMPONENT scores EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cubematch-scores COMPONENT scores EXCLUDE_FROM_ALL)
  if(NOT BASALT_INSTRUMENTED)
    foreach(mode check run)
      add_test(NAME install.package_service_${mode}
        COMMAND ${GAMEDATA_PYTHON} -B ${CMAKE_SOURCE_DIR}/tests/dist/service_test.py ${CMAKE_BINARY_DIR} ${mode})
    endforeach()
    # The run needs root and systemd-nspawn.
    set_tests_properties(install.package_service_run PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
