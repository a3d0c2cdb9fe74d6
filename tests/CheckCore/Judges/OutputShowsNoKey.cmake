# Runs the own-key tests and fails when their whole output, standard output
# and standard error together, shows any part of the test key's body.
# Called as: cmake -DTESTS=<test binary> -DKEY_PART=<text> -P OutputShowsNoKey.cmake
execute_process(
  COMMAND ${TESTS} --gtest_filter=OwnKey*:AnthropicMessages*:OrderedJSON*
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
string(FIND "${out}${err}" "${KEY_PART}" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the test key appears in the output of the own-key tests")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the own-key tests failed:\n${out}\n${err}")
endif()
string(LENGTH "${out}" length)
message(STATUS "${length} bytes of output, no key in them")
