# How the programs are linked.
#
# Most runs of the programs take a few milliseconds, of which resolving shared
# libraries would take a large share, so they are linked statically where that
# gives programs that work. Whether it does depends on the toolchain and on
# every flag in force, the user's included: AddressSanitizer, for one, needs
# its shared runtime, and a statically linked program built with it crashes
# before main. So a small program, static_probe.cpp, is built with the flags
# the programs get and linked with -static-pie; if it runs and prints what it
# should, the programs are linked the same way. If it builds but does not run
# as it should, the programs are linked dynamically. If the toolchain cannot
# link it at all, a probe linked with -static-libstdc++ -static-libgcc is
# tried the same way, and if that fails too the programs are linked
# dynamically. Cross-compiled programs, which no
# probe can run here, are linked dynamically; so are all programs with
# SNGDUMP_STATIC_PROGRAM off.
#
# The flags in force are CMAKE_CXX_FLAGS, CMAKE_CXX_FLAGS_<CONFIG>,
# CMAKE_EXE_LINKER_FLAGS, CMAKE_EXE_LINKER_FLAGS_<CONFIG> and the options the
# project adds to every target, given to sngdump_program_linking(). Each
# probe's outcome is cached under a name made from a hash of the compiler, of
# those flags and of the probe itself, so a build directory configured again
# with other flags probes again, and one configured again with the same flags
# does not.

set(SNGDUMP_STATIC_PROBE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/static_probe.cpp)
# What the probe prints when run with --name probe --count 3.
set(SNGDUMP_STATIC_PROBE_OUTPUT
    "caught: thrown with the name probe and caught again\ncount: 3\nstatic destructor ran\n")

# _sngdump_static_probe(<outcome-var> <config> STATIC <options>...
#                       [COMPILE_OPTIONS <options>...] [LINK_OPTIONS <options>...])
# Sets <outcome-var> to "runs" when the probe, built with the flags of <config>
# and the given options and linked with the STATIC options, runs and prints
# what it should; otherwise to what went wrong.
function(_sngdump_static_probe outcome_var config)
  cmake_parse_arguments(PARSE_ARGV 2 probe "" "" "STATIC;COMPILE_OPTIONS;LINK_OPTIONS")
  string(TOUPPER "${config}" config_upper)
  file(SHA256 ${SNGDUMP_STATIC_PROBE_SOURCE} source_hash)
  string(SHA256 key
    "${CMAKE_CXX_COMPILER}|${CMAKE_CXX_COMPILER_ID}|${CMAKE_CXX_COMPILER_VERSION}|\
${CMAKE_CXX_COMPILER_TARGET}|${CMAKE_SYSROOT}|${CMAKE_CXX_STANDARD}|${config_upper}|\
${CMAKE_CXX_FLAGS}|${CMAKE_CXX_FLAGS_${config_upper}}|\
${CMAKE_EXE_LINKER_FLAGS}|${CMAKE_EXE_LINKER_FLAGS_${config_upper}}|\
${probe_COMPILE_OPTIONS}|${probe_LINK_OPTIONS}|${probe_STATIC}|${source_hash}")
  string(SUBSTRING "${key}" 0 16 key)
  set(cache_var SNGDUMP_STATIC_PROBE_${key})

  if(NOT DEFINED CACHE{${cache_var}})
    # try_run builds with CMAKE_CXX_FLAGS_<CONFIG> of this configuration and
    # with CMAKE_EXE_LINKER_FLAGS, but not with the configuration's linker
    # flags: those are handed in.
    set(CMAKE_TRY_COMPILE_CONFIGURATION "${config}")
    if("-static-pie" IN_LIST probe_STATIC)
      set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    endif()
    try_run(run_result compile_result
      SOURCES ${SNGDUMP_STATIC_PROBE_SOURCE}
      NO_CACHE
      CMAKE_FLAGS "-DCMAKE_EXE_LINKER_FLAGS_${config_upper}=${CMAKE_EXE_LINKER_FLAGS_${config_upper}}"
      COMPILE_DEFINITIONS ${probe_COMPILE_OPTIONS}
      LINK_OPTIONS ${probe_LINK_OPTIONS} ${probe_STATIC}
      CXX_STANDARD 20
      CXX_STANDARD_REQUIRED ON
      CXX_EXTENSIONS OFF
      COMPILE_OUTPUT_VARIABLE compile_output
      RUN_OUTPUT_STDOUT_VARIABLE run_stdout
      RUN_OUTPUT_STDERR_VARIABLE run_stderr
      ARGS --name probe --count 3)
    if(NOT compile_result)
      set(outcome "does not build")
    elseif(NOT "${run_result}" STREQUAL "0")
      if("${run_result}" MATCHES "^-?[0-9]+$")
        set(outcome "exits with status ${run_result}")
      else()
        # A program killed by a signal: CMake names the signal last on its
        # standard error.
        string(STRIP "${run_stderr}" last_line)
        string(REGEX REPLACE ".*\n" "" last_line "${last_line}")
        if(last_line STREQUAL "" OR last_line MATCHES "[:=]")
          set(outcome "does not run")
        else()
          string(TOLOWER "${last_line}" last_line)
          set(outcome "does not run (${last_line})")
        endif()
      endif()
    elseif(NOT "${run_stdout}" STREQUAL "${SNGDUMP_STATIC_PROBE_OUTPUT}")
      set(outcome "prints other output")
    else()
      set(outcome runs)
    endif()
    string(JOIN " " static_text ${probe_STATIC})
    file(APPEND ${PROJECT_BINARY_DIR}/CMakeFiles/sngdump-static-probe.log
      "==== ${static_text}, ${config} flags: ${outcome}\n"
      "---- build\n${compile_output}\n"
      "---- standard output\n${run_stdout}\n"
      "---- standard error\n${run_stderr}\n")
    set(${cache_var} "${outcome}" CACHE INTERNAL "Static probe: ${static_text}, ${config} flags")
  endif()
  set(${outcome_var} "$CACHE{${cache_var}}" PARENT_SCOPE)
endfunction()

# sngdump_program_linking([COMPILE_OPTIONS <options>...] [LINK_OPTIONS <options>...])
# Chooses how the programs are linked, given the options the project adds to
# every target, prints it, and sets in the caller's scope:
#   SNGDUMP_PROGRAM_LINK_OPTIONS  the link options of the programs
#   SNGDUMP_PROGRAM_PIE           whether the programs and the library they
#                                 link must be position independent
# With a multi-configuration generator each configuration is probed with its
# own flags and the options hold generator expressions.
function(sngdump_program_linking)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "COMPILE_OPTIONS;LINK_OPTIONS")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(configs ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(configs "${CMAKE_BUILD_TYPE}")
  endif()

  set(link_options)
  set(pie OFF)
  set(choices)
  foreach(config IN LISTS configs)
    set(static)
    if(NOT SNGDUMP_STATIC_PROGRAM)
      set(reason "SNGDUMP_STATIC_PROGRAM is OFF")
    elseif(CMAKE_CROSSCOMPILING)
      set(reason "cross-compiling, and a static probe cannot run here")
    else()
      set(probe_args ${config} COMPILE_OPTIONS ${arg_COMPILE_OPTIONS}
                     LINK_OPTIONS ${arg_LINK_OPTIONS})
      _sngdump_static_probe(pie_outcome ${probe_args} STATIC -static-pie)
      if(pie_outcome STREQUAL "runs")
        set(static -static-pie)
        set(reason "a probe linked so runs with the flags in force")
      elseif(NOT pie_outcome STREQUAL "does not build")
        # It builds but does not work: the flags want shared run-time
        # libraries (a sanitizer's, say), beside which a second, static copy
        # of the C++ library has no place either.
        set(reason "a -static-pie probe ${pie_outcome} with the flags in force")
      else()
        set(reason "a -static-pie probe ${pie_outcome} with the flags in force")
        _sngdump_static_probe(libs_outcome ${probe_args} STATIC -static-libstdc++ -static-libgcc)
        if(libs_outcome STREQUAL "runs")
          set(static -static-libstdc++ -static-libgcc)
          string(APPEND reason ", one linked so runs")
        else()
          string(APPEND reason ", a -static-libstdc++ -static-libgcc one ${libs_outcome}")
        endif()
      endif()
    endif()

    if(static)
      string(JOIN " " how "with" ${static})
    else()
      set(how "dynamically")
    endif()
    if("-static-pie" IN_LIST static)
      set(pie ON)
    endif()
    if(multi_config)
      foreach(option IN LISTS static)
        list(APPEND link_options "$<$<CONFIG:${config}>:${option}>")
      endforeach()
      list(APPEND choices "${config} ${how} (${reason})")
    else()
      list(APPEND link_options ${static})
      list(APPEND choices "${how}: ${reason}")
    endif()
  endforeach()

  if(multi_config)
    list(JOIN choices "; " summary)
    message(STATUS "sngdump: programs linked per configuration: ${summary}")
  else()
    message(STATUS "sngdump: programs linked ${choices}")
  endif()
  set(SNGDUMP_PROGRAM_LINK_OPTIONS ${link_options} PARENT_SCOPE)
  set(SNGDUMP_PROGRAM_PIE ${pie} PARENT_SCOPE)
endfunction()
