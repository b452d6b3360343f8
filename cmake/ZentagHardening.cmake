# The hardening a distribution gives its packages, by default in every build but the
# sanitizer and fuzz builds: the stack protector, glibc's checked functions
# (_FORTIFY_SOURCE), relocations read-only and bound at start (RELRO, BIND_NOW) and a
# position-independent program. What the builder's own flags already give (a
# packager's CFLAGS, CXXFLAGS with CPPFLAGS, LDFLAGS from dpkg-buildflags) is not given
# again, so a packager's build runs the packager's flags as they are.
option(ZENTAG_HARDENING "Build with the stack protector, _FORTIFY_SOURCE, RELRO and BIND_NOW, and PIE" ON)
if(NOT ZENTAG_HARDENING OR ZENTAG_SANITIZE OR ZENTAG_FUZZ)
  return()
endif()

set(zentag_given_compile "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
set(zentag_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")

if(NOT zentag_given_compile MATCHES "-f(no-)?stack-protector")
  add_compile_options(-fstack-protector-strong)
endif()
# glibc checks optimised code only (and warns about any other): not in a build
# without optimisation.
if(NOT zentag_given_compile MATCHES "_FORTIFY_SOURCE")
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" OR zentag_given_compile MATCHES "-O[1-3sz]")
    add_compile_definitions(_FORTIFY_SOURCE=2)
  endif()
endif()
if(NOT zentag_given_link MATCHES "-z,?relro")
  add_link_options(LINKER:-z,relro)
endif()
if(NOT zentag_given_link MATCHES "-z,?now")
  add_link_options(LINKER:-z,now)
endif()
# CMAKE_POSITION_INDEPENDENT_CODE then links the program as PIE too.
include(CheckPIESupported)
check_pie_supported()
