# The board and its rules (subsystem 5) with the queue its score keeper uses.
basalt_library(varno
  DIRS src/varno src/util
  DEPS basalt_gfx)
basalt_tests(varno_tests
  DIRS src/varno src/util
  DEPS varno)
# The invariant harness also plays the levels of the default data set, which
# the build writes beside the program; without it that test is skipped.
if(TARGET varno_tests)
  target_compile_definitions(varno_tests PRIVATE VARNO_GAMEDATA="${CMAKE_BINARY_DIR}/game.dat")
endif()
