# Run by CPack on its staging tree, for the Debian package only: adds the
# copyright file and the gzipped changelog that every Debian package carries
# in its doc directory, and the package's lintian overrides, and drops from
# the program the sections that Debian's own packaging tools strip too.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  # Without the staging tree the paths below would reach the live system.
  message(FATAL_ERROR "debian_files.cmake runs only inside CPack")
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(stage "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${stage}/${CPACK_VELKORN_DOCDIR}")
set(overrides_dir "${stage}/share/lintian/overrides")
set(source "${CPACK_VELKORN_DEBIAN_DIR}")

# The newest changelog entry has to be the version being packaged: a release
# bump without its entry stops here rather than shipping a stale changelog.
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${source}/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "${source}/changelog: no entry heading on line 1")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "${source}/changelog starts with ${CMAKE_MATCH_1}, "
                      "the package is ${version}: add its entry")
endif()

# New directories get the mode of the installed ones whatever the umask, as
# do the files.
function(stage_dir dir)
  if(NOT IS_DIRECTORY "${dir}")
    get_filename_component(parent "${dir}" DIRECTORY)
    stage_dir("${parent}")
    file(MAKE_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                    GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endif()
endfunction()
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

stage_dir("${doc_dir}")
# configure_file, not file(INSTALL): CPack sets DESTDIR, which file(INSTALL)
# would put in front of the staging path once more.
configure_file("${source}/copyright" "${doc_dir}/copyright" COPYONLY)
# -9n: best compression and no name or time stamp, so that the same entry
# always gives the same bytes.
execute_process(COMMAND gzip -9n -c "${source}/changelog"
                OUTPUT_FILE "${doc_dir}/changelog.Debian.gz"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${source}/changelog failed")
endif()
stage_dir("${overrides_dir}")
configure_file("${source}/lintian-overrides"
               "${overrides_dir}/${CPACK_PACKAGE_NAME}" COPYONLY)
file(CHMOD "${doc_dir}/copyright" "${doc_dir}/changelog.Debian.gz"
     "${overrides_dir}/${CPACK_PACKAGE_NAME}" PERMISSIONS ${readable})

# CPack's strip keeps the compiler's .comment and .note sections.
file(GLOB programs "${stage}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_VELKORN_STRIP}" --remove-section=.comment
                          --remove-section=.note "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()
