# The stub binary, the head of every self-extracting file.  It needs nothing
# but the C library (libstdc++ and libgcc are linked in, and only the few
# pieces it calls come along), keeps only the code it calls, and is stripped,
# to the same size in every build type.
#
# Every library the stub links is compiled a second time for it, from that
# library's own sources, definitions and options, followed by the stub's:
# small code for the start-up, the walk, the DOS stand-in and the CRC-16,
# fast code for the decoders.  Options given last win, so the build type's
# -O0, -O3 or -g decides nothing about the stub.

# Common to both: each function and object in its own section, so that the
# linker drops whatever the stub does not reach, and no unwind tables (the
# stub neither throws nor unwinds).  The small code is -Oz, with no
# inlining of functions called once (GCC's option: their callers' frames
# stay simpler, and the whole is smaller) and no jump tables.
set(_nev_stub_common -g0 -fno-plt -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-rtti -fno-threadsafe-statics)
set(NEV_STUB_SIZE_OPTIONS -Oz $<$<CXX_COMPILER_ID:GNU>:-fno-inline-functions-called-once> -fno-jump-tables
    -fno-exceptions ${_nev_stub_common})
set(NEV_STUB_SPEED_OPTIONS -O2 -fno-exceptions ${_nev_stub_common})

# The small code is also optimised across files at link time, where the
# compiler sees which of the DOS stand-in's helpers the stub reaches and
# inlines the ones it calls once.  Each function keeps the options it was
# compiled with; the decoders are left out, as plain objects.
set(NEV_STUB_LTO OFF)
if(NOT NEV_SANITIZE)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT NEV_STUB_LTO LANGUAGES CXX)
endif()

# nev_stub_copy(<library> <SIZE|SPEED> [WITHOUT <source>...]): defines
# <library>_for_stub, leaving out the sources named after WITHOUT.  The
# per-file options that the library's folder gives its sources come along
# and, coming after the target's, win over the stub's choice.  The copy
# links the stub copies of the project's libraries that the original links.
function(nev_stub_copy library kind)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" WITHOUT)
  set(copy ${library}_for_stub)
  get_target_property(dir ${library} SOURCE_DIR)
  get_target_property(sources ${library} SOURCES)
  if(arg_WITHOUT)
    list(REMOVE_ITEM sources ${arg_WITHOUT})
  endif()
  set(paths)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
    list(APPEND paths ${path})
    if(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS)
        get_source_file_property(value ${source} DIRECTORY ${dir} ${property})
        if(value)
          set_property(SOURCE ${path} PROPERTY ${property} "${value}")
        endif()
      endforeach()
    endif()
  endforeach()
  add_library(${copy} STATIC EXCLUDE_FROM_ALL ${paths})
  set_property(TARGET ${copy} PROPERTY NEV_STUB_COPY ON)
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES
                   INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(value ${library} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${copy} PRIVATE ${NEV_STUB_${kind}_OPTIONS})
  target_compile_definitions(${copy} PRIVATE NEV_DOS_BOUND_TO_HOST)
  if(kind STREQUAL "SIZE")
    set_property(TARGET ${copy} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${NEV_STUB_LTO})
  endif()
  get_target_property(links ${library} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(TARGET ${link} AND NOT TARGET ${link}_for_stub)
      get_target_property(type ${link} TYPE)
      get_target_property(imported ${link} IMPORTED)
      if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
        nev_stub_copy(${link} SIZE)
      endif()
    endif()
    if(TARGET ${link}_for_stub)
      target_link_libraries(${copy} PUBLIC ${link}_for_stub)
    elseif(link)
      target_link_libraries(${copy} PUBLIC ${link})
    endif()
  endforeach()
endfunction()

# The hot loops first, so that the walk over the rest finds their copies.
nev_stub_copy(decoders SPEED)
# Where method 10 has its assembly kernel, the stub leaves out the C++ loop
# for the same case, which normal builds keep to check the kernel against.
target_compile_definitions(decoders_for_stub PRIVATE NEV_METHOD10_KERNEL_ONLY)
# Their careful steps take only the codes that the fast loops leave (the
# first, those near the ends of input and room, the long ones): small code.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/decoders/method10.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/decoders/method11.cpp APPEND PROPERTY COMPILE_OPTIONS -Os)
nev_stub_copy(archive SIZE)
# The CRC-16 goes in at the size options as well: its folding loop is
# bound by the carry-less multiplications and keeps its speed there (17.9
# GB/s on 64 KiB blocks, as at -O3), in under half the code.
nev_stub_copy(expander_core SIZE)
# What the stub never calls of the DOS layer: running programs, files named
# by DOS path (it finds, makes and removes member files through a tree's
# handle), the run-time library's services and the test double.
nev_stub_copy(dos SIZE WITHOUT host_exec.cpp host_named_files.cpp program_services.cpp faulty_services.cpp)

add_executable(expander interrupts.cpp main.cpp stubfields.cpp)
target_link_libraries(expander PRIVATE expander_core_for_stub dos_for_stub)
target_compile_options(expander PRIVATE ${NEV_STUB_SIZE_OPTIONS})
target_compile_definitions(expander PRIVATE NEV_DOS_BOUND_TO_HOST)
set_property(TARGET expander PROPERTY INTERPROCEDURAL_OPTIMIZATION ${NEV_STUB_LTO})
nev_static_runtime(expander)
# Sanitizer builds keep the library's own allocation and error paths.  The
# relocated data are made read-only before main runs (-z now), which also
# saves the table of lazily bound calls.  Weak references that nothing
# defines (profiling and transactional-memory hooks of the start files)
# stay zero instead of becoming dynamic symbols, and the linker writes no
# unwind tables for its call stubs (nothing unwinds).  The relocations stay in
# their plain form: the packed one (DT_RELR) needs glibc 2.36, and the stub
# must start on 2.34.
if(NOT NEV_SANITIZE)
  target_sources(expander PRIVATE stub_runtime.cpp)
  target_link_options(expander PRIVATE -g0 -Wl,--gc-sections -Wl,-z,noseparate-code -Wl,-z,now
                      -Wl,-z,nodynamic-undefined-weak -Wl,--no-ld-generated-unwind-info -Wl,--build-id=none -s)
endif()
