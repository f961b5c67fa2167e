# Included by ctest in the sanitizer build (TEST_INCLUDE_FILES): one test per GoogleTest suite of
# TILL_TEST_PROGRAM, run as `<program> --gtest_filter=<suite>.*` on TILL_TEST_PLATFORM. The suite's tests
# share one program, as the test harness makes sure they can (tests/support/TestMain.cpp).
if(NOT EXISTS "${TILL_TEST_PROGRAM}")
  get_filename_component(program "${TILL_TEST_PROGRAM}" NAME)
  add_test("${program}_NOT_BUILT" "${TILL_TEST_PROGRAM}")
  return()
endif()
execute_process(COMMAND "${TILL_TEST_PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TILL_TEST_PROGRAM} --gtest_list_tests failed (${rc}):\n${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    add_test("${CMAKE_MATCH_1}" "${TILL_TEST_PROGRAM}" "--gtest_filter=${CMAKE_MATCH_1}.*")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${TILL_TEST_PLATFORM}" TIMEOUT 1200)
  endif()
endforeach()
