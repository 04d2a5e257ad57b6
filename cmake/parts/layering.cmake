# The layering check (scripts/check-includes.sh, run by .ci/run) tried on
# small trees that break and keep the rule.
add_test(NAME layering.check_includes
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/check-includes_test.sh)
