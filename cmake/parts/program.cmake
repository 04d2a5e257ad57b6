# The program run as a user starts it, headless, on damaged data and
# unsupported settings: each ends it with status 1 and one line naming the
# cause. In the ASan build the same runs also fail on any leak.
if(TARGET cubematch)
  add_test(NAME program.start_failures
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/src/main_test.py
            $<TARGET_FILE:cubematch> ${CMAKE_BINARY_DIR}/game.dat)
endif()
