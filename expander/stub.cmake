# The stub binary, the head of every self-extracting file.  It carries its
# C++ runtime (it must run where none is installed), keeps only the code it
# calls, and is stripped: at most 100 KiB.
#
# The DOS stand-in is built a second time for the stub, from the dos
# library's own sources and definitions, with the stub's size options.
get_target_property(_nev_dos_dir dos SOURCE_DIR)
get_target_property(_nev_dos_sources dos SOURCES)
get_target_property(_nev_dos_definitions dos COMPILE_DEFINITIONS)
list(TRANSFORM _nev_dos_sources PREPEND ${_nev_dos_dir}/)
add_library(dos_for_stub STATIC EXCLUDE_FROM_ALL ${_nev_dos_sources})
target_compile_definitions(dos_for_stub PRIVATE ${_nev_dos_definitions})
target_compile_options(dos_for_stub PRIVATE ${NEV_STUB_COMPILE_OPTIONS})
target_link_libraries(dos_for_stub PUBLIC cp437)

add_executable(expander interrupts.cpp main.cpp stubfields.cpp)
target_link_libraries(expander PRIVATE expander_core dos_for_stub disk)
target_compile_options(expander PRIVATE ${NEV_STUB_COMPILE_OPTIONS})
nev_static_runtime(expander)
# Sanitizer builds keep the library's own allocation and error paths.
if(NOT NEV_SANITIZE)
  target_sources(expander PRIVATE stub_runtime.cpp)
  target_link_options(expander PRIVATE -Wl,--gc-sections -Wl,-z,noseparate-code -Wl,--build-id=none -s)
endif()
