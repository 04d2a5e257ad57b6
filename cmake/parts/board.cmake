# The board and its rules (subsystem 5) with the queue its score keeper uses.
basalt_library(varno
  DIRS src/varno src/util
  DEPS basalt_graphics)
basalt_tests(varno_tests
  DIRS src/varno src/util
  DEPS varno)
