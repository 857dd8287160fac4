# The bundled examples: `cmake --build <build> --target example` copies the
# example configuration and the program into <build>/example and converts the
# example's echo areas there, then does the same for the fidoconfig example
# in <build>/example/fidoconfig. Both name the same CTL file.

set(VELKORN_EXAMPLE_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/examples)
set(VELKORN_EXAMPLE_DIR ${CMAKE_BINARY_DIR}/example)
set(VELKORN_FIDO_EXAMPLE_SOURCE ${VELKORN_EXAMPLE_SOURCE}/fidoconfig)
set(VELKORN_FIDO_EXAMPLE_DIR ${VELKORN_EXAMPLE_DIR}/fidoconfig)

# Name the CTL file as the example's own EchoAreaFile line does (the last one
# counts), so the closing note stays right when the example is edited.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${VELKORN_EXAMPLE_SOURCE}/VELKORN.CFG)
file(STRINGS ${VELKORN_EXAMPLE_SOURCE}/VELKORN.CFG velkorn_example_lines
     REGEX "^[Ee][Cc][Hh][Oo][Aa][Rr][Ee][Aa][Ff][Ii][Ll][Ee][ \t]")
list(POP_BACK velkorn_example_lines velkorn_example_ctl)
string(REGEX REPLACE "^[^ \t]+[ \t]+" "" velkorn_example_ctl
       "${velkorn_example_ctl}")
string(STRIP "${velkorn_example_ctl}" velkorn_example_ctl)

# The program runs as ./velkorn inside the example directory (made by the
# first command, so no WORKING_DIRECTORY): the directory that holds the
# program and its VELKORN.CFG is where it works and leaves its log. A
# Windows build runs there through its emulator (Wine).
if(CMAKE_CROSSCOMPILING)
  set(velkorn_example_run ${CMAKE_CROSSCOMPILING_EMULATOR}
                          $<TARGET_FILE_NAME:velkorn>)
else()
  set(velkorn_example_run ./$<TARGET_FILE_NAME:velkorn>)
endif()
add_custom_target(example
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKORN_EXAMPLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy
          ${VELKORN_EXAMPLE_SOURCE}/VELKORN.CFG
          ${VELKORN_EXAMPLE_SOURCE}/SQUISH.CFG
          ${VELKORN_EXAMPLE_SOURCE}/fidonet.cfg
          ${VELKORN_EXAMPLE_SOURCE}/areas.bbs
          $<TARGET_FILE:velkorn>
          ${VELKORN_EXAMPLE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${VELKORN_EXAMPLE_DIR} ${velkorn_example_run}
  COMMAND ${CMAKE_COMMAND} -E echo
          "CTL file written to ${VELKORN_EXAMPLE_DIR}/${velkorn_example_ctl}"
  # The same system from a fidoconfig file, in a directory of its own.
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKORN_FIDO_EXAMPLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy
          ${VELKORN_FIDO_EXAMPLE_SOURCE}/VELKORN.CFG
          ${VELKORN_FIDO_EXAMPLE_SOURCE}/config
          ${VELKORN_FIDO_EXAMPLE_SOURCE}/areas
          $<TARGET_FILE:velkorn>
          ${VELKORN_FIDO_EXAMPLE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${VELKORN_FIDO_EXAMPLE_DIR}
          ${velkorn_example_run}
  COMMAND ${CMAKE_COMMAND} -E echo
          "CTL file written to ${VELKORN_FIDO_EXAMPLE_DIR}/${velkorn_example_ctl}"
  COMMENT "Converting the bundled examples in ${VELKORN_EXAMPLE_DIR}"
  VERBATIM)
add_dependencies(example velkorn)
