# The X server start-up the X11 check and the screen walk share
# (scripts/xvfb.sh, run by .ci/run through them). Not under the sanitizers
# (see layering.cmake).
if(NOT BASALT_INSTRUMENTED)
  add_test(NAME scripts.xvfb_start
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/xvfb_test.sh)
endif()
