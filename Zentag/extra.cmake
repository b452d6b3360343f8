# The open-source notice: generated at build time from the licence file that the
# JSON library's package ships, and compiled into the program as a text resource.
set(ZENTAG_NOTICE_INPUT "")
foreach(candidate /usr/share/doc/libcjson-dev/copyright /usr/share/doc/libcjson1/copyright)
  if(EXISTS ${candidate})
    set(ZENTAG_NOTICE_INPUT ${candidate})
    break()
  endif()
endforeach()
if(NOT ZENTAG_NOTICE_INPUT)
  message(FATAL_ERROR "The licence file of libcjson (/usr/share/doc/libcjson-dev/copyright) is missing: run scripts/install-deps")
endif()

set(ZENTAG_NOTICE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/generated/OpenSourceNotice.cpp)
add_custom_command(
  OUTPUT ${ZENTAG_NOTICE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DIN=${ZENTAG_NOTICE_INPUT} -DOUT=${ZENTAG_NOTICE_SOURCE}
          -P ${PROJECT_SOURCE_DIR}/cmake/EmbedNotice.cmake
  DEPENDS ${ZENTAG_NOTICE_INPUT} ${PROJECT_SOURCE_DIR}/cmake/EmbedNotice.cmake
  COMMENT "Embedding the open-source notice"
  VERBATIM)
target_sources(zentag_core PRIVATE ${ZENTAG_NOTICE_SOURCE})
