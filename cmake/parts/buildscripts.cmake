# How the make targets and CI use their build folders: CI's commands keep to
# folders of their own and fail on warnings (.ci/run), and the clang builds'
# targets configure again a folder made with another compiler
# (scripts/match-compiler.sh). Not under the sanitizers (see layering.cmake).
if(NOT BASALT_INSTRUMENTED)
  add_test(NAME scripts.ci_folders
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/ci-folders_test.sh)
  add_test(NAME scripts.match_compiler
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/match-compiler_test.sh)
endif()
