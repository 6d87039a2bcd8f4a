if(NEV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# nev_static_runtime(target): the self-extracting stub must run where no C++
# runtime library is installed, so it carries libstdc++ and libgcc itself.
# Sanitizer builds keep the shared runtime, which the sanitizers need.
function(nev_static_runtime target)
  if(NOT NEV_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# The fuzz build instruments every library the fuzz targets link, so that
# coverage and the sanitizers reach the code under test, not only the
# targets' own entry points.
if(NEV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
