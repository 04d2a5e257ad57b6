# Code built for AVX2 (the indexed raster kernels, the mixer's loops, the
# raster's and the image codec's AVX2 variants) leaves the upper halves of
# the vector registers clean wherever it calls out or returns, runs nothing
# at load time and has no weak definitions: scripts/check_avx_code.py reads
# the libraries' machine code, and is itself tried on small sources. Debug
# builds, which are not optimised, are not read, and the check's own test
# runs where the build is not instrumented (see layering.cmake).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  if(NOT BASALT_INSTRUMENTED)
    add_test(NAME avx_code.check
      COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/scripts/check_avx_code_test.py)
  endif()
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT BASALT_RASTER_PORTABLE)
    add_test(NAME avx_code.libraries
      COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/scripts/check_avx_code.py
              $<TARGET_FILE:basalt_raster> $<TARGET_FILE:basalt_soundlib> $<TARGET_FILE:basalt_gfx>)
  endif()
endif()
