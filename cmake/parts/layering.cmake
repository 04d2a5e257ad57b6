# The layering checks (scripts/check-includes.sh and check-layers.sh, run by
# .ci/run) tried on small trees that break and keep their rules; the size
# check (scripts/check-sizes.sh, run by .ci/run): its scanner on small
# sources and the check on small trees. Like the other checks of scripts and
# data, the same in every build folder, they run where the build is not
# instrumented alone.
if(NOT BASALT_INSTRUMENTED)
  add_test(NAME layering.check_includes
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/check-includes_test.sh)
  add_test(NAME layering.check_layers
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/scripts/check_layers_test.py)
  add_test(NAME layering.check_sizes
    COMMAND /usr/bin/python3 -B ${CMAKE_SOURCE_DIR}/tests/scripts/check_sizes_test.py)
endif()
