# Method 11 against zlib (windowBits 13) and libdeflate: packed size, packing
# and decoding speed on text and binaries gathered from this machine; the
# self-extracting file against libdeflate-gunzip as whole processes.
# Run: build/bin/method11_bench [MiB]
find_package(ZLIB REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
add_executable(method11_bench method11_bench.cpp)
target_link_libraries(method11_bench PRIVATE bench_corpus test_support encoder11 decoders ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
target_compile_definitions(method11_bench PRIVATE NEV_PACKER="$<TARGET_FILE:packer>")
add_dependencies(method11_bench packer expander)
