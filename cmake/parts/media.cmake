# Media players over the sound library, and the engine's sound hooks.
basalt_library(basalt_media
  DIRS core/basalt/src/common/microedition/media2
  DEPS basalt_runtime
  PRIVATE_DEPS basalt_soundlib)
basalt_tests(media_tests DIRS core/basalt/src/common/microedition/media2 DEPS basalt_media LABELS threaded)

# Without an audio device the media manager must refuse players: a binary of
# its own, since the library opens once per process.
basalt_tests(media_noaudio_tests
  DIRS core/basalt/src/common/microedition/media2/noaudio DEPS basalt_media)

# Plays the data set's sounds aloud (a manual check, not a test).
add_executable(play_sounds ${CMAKE_SOURCE_DIR}/tests/manual/play_sounds.cpp)
target_compile_options(play_sounds PRIVATE ${BASALT_WARNINGS})
target_link_libraries(play_sounds PRIVATE basalt_media)
