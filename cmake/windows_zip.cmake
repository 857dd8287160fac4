# The Windows build as a sysop gets it: `cpack -G ZIP` in the build tree
# makes velkorn-1.11-win64.zip, with VELKORN.EXE, the example configuration,
# the README, the manual and the licence, all text in CR LF as Windows
# tools expect it.

set(velkorn_zip_dir ${CMAKE_BINARY_DIR}/zip)

# Text files with CR LF line ends, made from the tree's LF files.
function(velkorn_crlf_copy source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

foreach(name VELKORN.CFG SQUISH.CFG fidonet.cfg areas.bbs)
  velkorn_crlf_copy(${PROJECT_SOURCE_DIR}/examples/${name}
                    ${velkorn_zip_dir}/examples/${name})
endforeach()
foreach(name VELKORN.CFG config areas)
  velkorn_crlf_copy(${PROJECT_SOURCE_DIR}/examples/fidoconfig/${name}
                    ${velkorn_zip_dir}/examples/fidoconfig/${name})
endforeach()
velkorn_crlf_copy(${PROJECT_SOURCE_DIR}/README.md ${velkorn_zip_dir}/README.TXT)
velkorn_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${velkorn_zip_dir}/LICENSE.TXT)

# The manual page as HTML, for a system without man (mandoc, from
# tools/setup.sh).
find_program(VELKORN_MANDOC mandoc REQUIRED)
add_custom_command(
  OUTPUT ${velkorn_zip_dir}/VELKORN.HTM
  COMMAND ${VELKORN_MANDOC} -T html
          ${PROJECT_SOURCE_DIR}/man/velkorn.1 > ${velkorn_zip_dir}/VELKORN.HTM
  DEPENDS ${PROJECT_SOURCE_DIR}/man/velkorn.1
  COMMENT "Rendering the manual page as HTML")
add_custom_target(velkorn_manual_html ALL
                  DEPENDS ${velkorn_zip_dir}/VELKORN.HTM)

# The program keeps the name a sysop types and batch files call.
set_target_properties(velkorn PROPERTIES OUTPUT_NAME VELKORN SUFFIX ".EXE")

install(TARGETS velkorn RUNTIME DESTINATION .)
install(FILES ${velkorn_zip_dir}/README.TXT ${velkorn_zip_dir}/LICENSE.TXT
              ${velkorn_zip_dir}/VELKORN.HTM
        DESTINATION .)
install(FILES ${velkorn_zip_dir}/examples/VELKORN.CFG
              ${velkorn_zip_dir}/examples/SQUISH.CFG
              ${velkorn_zip_dir}/examples/fidonet.cfg
              ${velkorn_zip_dir}/examples/areas.bbs
        DESTINATION examples)
install(FILES ${velkorn_zip_dir}/examples/fidoconfig/VELKORN.CFG
              ${velkorn_zip_dir}/examples/fidoconfig/config
              ${velkorn_zip_dir}/examples/fidoconfig/areas
        DESTINATION examples/fidoconfig)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velkorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VELKORN maintainers")
set(CPACK_PACKAGE_FILE_NAME velkorn-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
