# The shipped program is built hardened, as Debian builds its own packages:
# stack protector, glibc's checked string and memory calls, and relocations
# resolved at start and then made read-only. Set on the program's targets
# only, so that tests, benchmarks and fuzzers keep the flags they choose.
# These are ELF and glibc measures: a Windows build keeps the linker's own
# defaults (address randomisation, no-execute data).
if(WIN32)
  return()
endif()
foreach(target velkorn velkorn_core)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  # glibc checks calls only in optimised code and warns without it; under
  # the sanitizers the checked calls would hide the accesses they watch.
  if(NOT VELKORN_SANITIZE)
    target_compile_options(${target} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endforeach()
target_link_options(velkorn PRIVATE LINKER:-z,relro LINKER:-z,now)
