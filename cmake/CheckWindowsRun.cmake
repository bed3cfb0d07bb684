# Runs memscale.exe (under EMULATOR, if given) with ARGS and checks its whole
# output: "NumThread=N<TAB>ms<TAB>" for N = 1..8, each line ending in CR LF,
# nothing else, and exit status 0.
#
# The output is checked byte for byte as hexadecimal: CMake turns CR LF into
# LF when it reads text.
separate_arguments(args UNIX_COMMAND "${ARGS}")
get_filename_component(dir "${PROGRAM}" DIRECTORY)
string(MAKE_C_IDENTIFIER "${ARGS}" tag)
set(raw "${dir}/memscale_exe_output_${tag}.txt")
execute_process(
  COMMAND ${EMULATOR} ${PROGRAM} ${args}
  OUTPUT_FILE "${raw}"
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}\n${err}")
endif()
file(READ "${raw}" out HEX)

set(num_thread "4e756d5468726561643d")  # "NumThread="
set(tab "09")
set(digits "(3[0-9])+")                  # one or more of '0'..'9'
set(crlf "0d0a")
set(expected "^")
foreach(n RANGE 1 8)
  string(APPEND expected "${num_thread}3${n}${tab}${digits}${tab}${crlf}")
endforeach()
string(APPEND expected "$")
if(NOT out MATCHES "${expected}")
  file(READ "${raw}" text)
  message(FATAL_ERROR "unexpected output (hex ${out}):\n${text}")
endif()
message(STATUS "eight report lines ending in CR LF, status 0")
