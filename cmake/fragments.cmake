# nev_include_fragments(): includes every *.cmake file of the current source
# folder.  Folders shared by several pieces (the decoders, the benchmarks, the
# fuzz targets) keep one fragment per piece, so that each piece lists its own
# sources and tests.
macro(nev_include_fragments)
  file(GLOB _nev_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _nev_fragments)
  foreach(_nev_fragment IN LISTS _nev_fragments)
    include(${_nev_fragment})
  endforeach()
endmacro()
