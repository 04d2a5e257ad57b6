# Sound library: mixer, outputs, 3D audio and the format handlers. Its
# threads come from the platform library, the wave output from the SDL one.

basalt_library(basalt_soundlib
  DIRS core/basalt/src/soundlib
  DEPS basalt_platform basalt_platform_sdl
       PkgConfig::OGG PkgConfig::SPEEX PkgConfig::TREMOR)
# The mixing loops are written for the vectoriser.
target_compile_options(basalt_soundlib PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
# One file holds the mixer's AVX2 loops; they run only where the processor has AVX2.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/core/basalt/src/soundlib/MixKernelsAvx2.cpp
    PROPERTIES COMPILE_OPTIONS -mavx2)
endif()

basalt_tests(soundlib_tests DIRS core/basalt/src/soundlib DEPS basalt_soundlib LABELS threaded)
