# The X server start-up the X11 check and the screen walk share
# (scripts/xvfb.sh, run by .ci/run through them).
add_test(NAME scripts.xvfb_start
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/xvfb_test.sh)
