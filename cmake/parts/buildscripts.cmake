# How the make targets and CI use their build folders: CI's commands keep to
# folders of their own, fail on warnings and on a test selection that
# selects nothing (.ci/run), the clang builds' targets configure again a
# folder made with another compiler (scripts/match-compiler.sh), and CI's
# check that each test source compiles alone names those that do not
# (scripts/check_unity.py --alone). Not under the sanitizers (see
# layering.cmake).
if(NOT BASALT_INSTRUMENTED)
  add_test(NAME scripts.ci_folders
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/ci-folders_test.sh)
  add_test(NAME scripts.match_compiler
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/match-compiler_test.sh)
  add_test(NAME scripts.check_unity
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/scripts/check_unity_test.py)
endif()
