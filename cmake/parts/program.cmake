# The program run as a user starts it, headless, on damaged data and
# unsupported settings: each ends it with status 1 and one line naming the
# cause. In the ASan build the same runs also fail on any leak.
if(TARGET cubematch)
  add_test(NAME program.start_failures
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/src/main_test.py
            $<TARGET_FILE:cubematch> ${CMAKE_BINARY_DIR}/game.dat)
endif()

# The program's window on a real X server through each display driver: it
# shows the game's icon, and an X server that goes away under the running
# game ends it within a bound, with status 1, one line and its records kept.
if(TARGET cubematch AND TARGET installable)
  add_test(NAME program.display
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/src/display_test.py
            $<TARGET_FILE:cubematch> ${CMAKE_BINARY_DIR}/icons/64x64/apps/${BASALT_APP_ID}.png)
endif()

# Taps on the first run's letter keyboard through a real X server (xdotool
# under Xvfb), all of a name within one frame: each acts on its own key.
if(TARGET cubematch)
  add_test(NAME program.taps
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/src/taps_test.py $<TARGET_FILE:cubematch>)
endif()
