# Where a library is "X.dll" to its loader, it is the file "X.so" here: the suffix is
# swapped and the name kept as written. The program's loader applies the same rule
# (platform/process/ModuleName.h), so the two never disagree.
function(zentag_module_file_name dll_name out_var)
  string(REGEX REPLACE "\\.[dD][lL][lL]$" "" base "${dll_name}")
  set(${out_var} "${base}.so" PARENT_SCOPE)
endfunction()

# A shared library for the program folder: named by the loader's rule, placed in
# build/bin (or a subfolder of it), exporting only what its version script lists.
function(zentag_add_module target dll_name)
  cmake_parse_arguments(M "" "SUBDIR;EXPORTS" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES})
  zentag_module_file_name("${dll_name}" file_name)
  string(REGEX REPLACE "\\.so$" "" output_name "${file_name}")
  set(out_dir ${ZENTAG_BIN_DIR})
  if(M_SUBDIR)
    set(out_dir ${ZENTAG_BIN_DIR}/${M_SUBDIR})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME "${output_name}"
    LIBRARY_OUTPUT_DIRECTORY ${out_dir})
  if(M_EXPORTS)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${M_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${M_EXPORTS})
  endif()
endfunction()
