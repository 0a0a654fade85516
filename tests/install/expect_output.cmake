# Runs PROGRAM (with the arguments ARGS, if any) and fails unless it exits 0 with exactly the
# contents of EXPECTED on stdout.
# cmake -DPROGRAM= [-DARGS=] -DEXPECTED= -P expect_output.cmake
execute_process(COMMAND "${PROGRAM}" ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${EXPECTED}" expected)
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM}: status ${rc}\nprinted:\n${out}\nexpected:\n${expected}\n"
                      "stderr:\n${err}")
endif()
