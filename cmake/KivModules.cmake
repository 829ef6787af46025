# Helpers shared by the project's CMake files.

# kiv_dlltool_command(<variable> <def file> <import library name> <prefix>)
# The dlltool command line that makes an import library from a .def file,
# to be run in the library's folder: stdcall decorations killed (-k) so that
# the imported names match the undecorated exports, and the archive the same
# bytes wherever and whenever it is made. dlltool names its symbols after
# the library's path as given (hence a bare name) and its members after the
# prefix, unique per import library, instead of the process id.
function(kiv_dlltool_command variable def name prefix)
  set(${variable} ${CMAKE_DLLTOOL} -k --deterministic-libraries -t ${prefix} -d ${def} -l ${name} PARENT_SCOPE)
endfunction()

# kiv_version_resource(<target> <description>)
# A version resource for a shipped binary, from cmake/version.rc.in: the
# project version as FileVersion and ProductVersion, the product name, and
# the file's own name as InternalName and OriginalFilename.
function(kiv_version_resource target description)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(KIV_FILE_TYPE VFT_APP)
    set(KIV_ORIGINAL_FILENAME ${name}.exe)
  else()
    set(KIV_FILE_TYPE VFT_DLL)
    set(KIV_ORIGINAL_FILENAME ${name}.dll)
  endif()
  set(KIV_FILE_DESCRIPTION "${description}")
  set(KIV_INTERNAL_NAME ${name})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# kiv_split_debug(<target>)
# Moves the debug information of a shipped binary, its DWARF sections and
# its COFF symbol table, into build/debug/<file>.debug right after each link,
# and leaves the binary with a link to that file (.gnu_debuglink: its name
# and checksum), so that the tests run the very bytes that ship. No loader
# reads the symbol table; a debugger finds it in the debug file. objcopy
# stamps the PE header with the time unless SOURCE_DATE_EPOCH says 0.
set(KIV_DEBUG_DIR ${CMAKE_BINARY_DIR}/debug)
function(kiv_split_debug target)
  set(debug ${KIV_DEBUG_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_DEBUG_DIR}
    COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${debug} $<TARGET_FILE:${target}>
    COMMENT "debug information of ${target} to build/debug")
endfunction()

# kiv_dll_import_library(<DLL target> <def file>)
# The import library of a DLL that the project builds, linked with
# --kill-at so that its exports carry undecorated names: --kill-at strips the
# decorations from the linker's own import library too, and a __stdcall
# caller could not bind it. After each link the linker's import library is
# replaced by one made from the DLL's .def, whose decorated symbols bind the
# undecorated exports.
function(kiv_dll_import_library target def)
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  kiv_dlltool_command(dlltool ${def} $<TARGET_LINKER_FILE_NAME:${target}> ${target})
  add_custom_command(TARGET ${target} POST_BUILD COMMAND ${dlltool}
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:${target}> COMMENT "import library ${target}")
endfunction()

# kiv_ordinal_import_library(<target> <def file>)
# An import library, made from a .def file with dlltool, for a host library
# that the driver binds by ordinal (the imports the .def marks NONAME): an
# interface target of its own, since the library it imports is not this
# project's build of it.
function(kiv_ordinal_import_library target def)
  set(lib ${CMAKE_BINARY_DIR}/lib/lib${target}.a)
  kiv_dlltool_command(dlltool ${def} lib${target}.a ${target})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  add_custom_command(OUTPUT ${lib}
    COMMAND ${dlltool}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    DEPENDS ${def}
    COMMENT "import library ${target}")
  add_custom_target(${target}_implib DEPENDS ${lib})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_implib)
  target_link_libraries(${target} INTERFACE ${lib})
endfunction()

# kiv_variant_dlls(<test> <variant folder> <DLL targets>)
# Copies the DLLs into bin/variants/<folder> at every build, not only when the
# test program relinks, so that a rebuilt DLL never stays stale there.
function(kiv_variant_dlls test folder)
  set(dir ${KIV_BIN_DIR}/variants/${folder})
  string(MAKE_C_IDENTIFIER "${test}_${folder}_dlls" copies)
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir})
  foreach(dll IN LISTS ARGN)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${dll}> ${dir}/)
  endforeach()
  add_custom_target(${copies} ALL ${commands})
  add_dependencies(${copies} ${ARGN})
  add_dependencies(${test} ${copies})
endfunction()

# kiv_add_test(<name> SOURCES ... [LIBS ...] [VARIANT <folder>] [DLLS <targets>]
#              [ENV VAR=value ...] [ARGS ...] [WORKING_DIRECTORY dir])
# A GoogleTest program run by ctest under Wine. With VARIANT it is built into
# bin/variants/<folder> together with copies of the DLL targets listed in DLLS,
# so that process-wide state and library variants are tested in isolation.
function(kiv_add_test name)
  cmake_parse_arguments(T "" "VARIANT;WORKING_DIRECTORY;TIMEOUT" "SOURCES;LIBS;DLLS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kiv_gtest_main)
  set(dir ${KIV_BIN_DIR})
  if(T_VARIANT)
    set(dir ${KIV_BIN_DIR}/variants/${T_VARIANT})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    if(T_DLLS)
      kiv_variant_dlls(${name} ${T_VARIANT} ${T_DLLS})
    endif()
  else()
    foreach(dll IN LISTS T_DLLS)
      add_dependencies(${name} ${dll})
    endforeach()
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${dir})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  # A program that faults in a thread can end with status 0 under Wine once
  # its debugger has reported the fault; the report itself fails the test.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;WINEDEBUG=-all;${T_ENV}"
    FAIL_REGULAR_EXPRESSION "wine: Unhandled;Unhandled exception:")
endfunction()

# The tag library's sources (in toolkit/kivtiffn/), for the shipped build
# and every test build alike.
set(KIV_TAG_LIBRARY_SOURCES kivtiffn.cpp field_types.cpp library_lock.cpp catalogue_ops.cpp)

# kiv_tag_library_variant(<target> [VERSION_TEXT <text>] [NO_VERSION]
#                         [EXCLUDE_EXPORTS <names>] [FAULTS])
# A build of the tag library under its own name kivtiffn.dll, in
# bin/doubles/<target>/, for tests that need another version resource
# (VERSION_TEXT is the FileVersion string; NO_VERSION: no resource at all),
# fewer exports, or the fault-injecting build (FAULTS: the fault controls
# of kivtiffn_faults.cpp, which no other build links).
function(kiv_tag_library_variant target)
  cmake_parse_arguments(V "NO_VERSION;FAULTS" "VERSION_TEXT" "EXCLUDE_EXPORTS" ${ARGN})
  set(src ${PROJECT_SOURCE_DIR}/toolkit/kivtiffn)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(STRINGS ${src}/kivtiffn.def def_lines)
  set(def_text "")
  foreach(line IN LISTS def_lines)
    set(keep TRUE)
    foreach(name IN LISTS V_EXCLUDE_EXPORTS)
      if(line MATCHES "^[ \t]+${name}@")
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      string(APPEND def_text "${line}\n")
    endif()
  endforeach()
  file(WRITE ${gen}/kivtiffn.def "${def_text}")
  list(TRANSFORM KIV_TAG_LIBRARY_SOURCES PREPEND ${src}/ OUTPUT_VARIABLE sources)
  list(APPEND sources ${gen}/kivtiffn.def)
  if(V_FAULTS)
    list(APPEND sources ${src}/kivtiffn_faults.cpp)
  endif()
  if(NOT V_NO_VERSION)
    # An empty text is a case of its own: the parser drops an empty value
    # and only lists the keyword as missing one.
    if("VERSION_TEXT" IN_LIST V_KEYWORDS_MISSING_VALUES)
      set(V_VERSION_TEXT "")
    elseif(NOT DEFINED V_VERSION_TEXT)
      set(V_VERSION_TEXT "51.180")
    endif()
    set(VERSION_TEXT "${V_VERSION_TEXT}")
    configure_file(${src}/kivtiffn_variant.rc.in ${gen}/kivtiffn.rc @ONLY)
    list(APPEND sources ${gen}/kivtiffn.rc)
  endif()
  add_library(${target} SHARED ${sources})
  if(V_FAULTS)
    target_compile_definitions(${target} PRIVATE KIVT_FAULTS)
  endif()
  # Undecorated export names, like the shipped library.
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME kivtiffn
    RUNTIME_OUTPUT_DIRECTORY ${KIV_BIN_DIR}/doubles/${target}
    # Its import library must not replace the real library's in lib/.
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/doubles/${target})
endfunction()
