# Sound library (subsystem 3): its POSIX thread layer, the SDL audio output
# (in basalt_platform_sdl) and the library itself.
# The POSIX implementations are part of basalt_platform itself (the runtime
# needs them too); the name stays for the libraries that link it.
add_library(basalt_platform_posix ALIAS basalt_platform)

basalt_library(basalt_soundlib
  DIRS core/basalt/src/soundlib
  DEPS basalt_platform basalt_platform_posix basalt_platform_sdl
       PkgConfig::OGG PkgConfig::SPEEX PkgConfig::TREMOR)

basalt_tests(soundlib_tests DIRS core/basalt/src/soundlib core/platform/posix
             DEPS basalt_soundlib)
