# Sound library (subsystem 3): its POSIX thread layer, the SDL audio output
# (in basalt_platform_sdl) and the library itself.
basalt_library(basalt_platform_posix
  DIRS core/platform/posix
  DEPS basalt_platform Threads::Threads)

basalt_library(basalt_soundlib
  DIRS core/basalt/src/soundlib
  DEPS basalt_platform basalt_platform_posix basalt_platform_sdl
       PkgConfig::OGG PkgConfig::SPEEX PkgConfig::TREMOR)

basalt_tests(soundlib_tests DIRS core/basalt/src/soundlib core/platform/posix
             DEPS basalt_soundlib)
