# Run by CPack after the files are staged and stripped, before the package is
# written: removes the sections a stripped Debian executable does not carry.
file(GLOB_RECURSE staged_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${staged_programs})
  execute_process(
    COMMAND objcopy --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy could not clean ${program}")
  endif()
endforeach()
