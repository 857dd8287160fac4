# Run by CPack on its staging tree: gzips the manual pages as Debian wants
# them (gzip -9n: best compression, no name or time stamp inside).
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  # Without the staging tree the pattern below would reach the live system.
  message(FATAL_ERROR "gzip_man_pages.cmake runs only inside CPack")
endif()
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*.[1-9]")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
