# The shipped program reads no environment variable of its own: no name of the form TXT_... may
# stand in the binary (test switches belong in the tests, behind the dialog seam).
# cmake -DPROGRAM=<path of txtreader> -P program_switches.cmake
file(STRINGS "${PROGRAM}" found REGEX "TXT_[A-Z0-9_]+")
if(found)
  message(FATAL_ERROR "The program holds names of test switches: ${found}")
endif()
