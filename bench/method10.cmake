# Method 10 against `compress -b 13`: packed size and decoding speed, in
# process and as whole processes (packer t against compress -d).
# Run: build/bin/method10_bench [MiB]
add_executable(method10_bench method10_bench.cpp)
target_link_libraries(method10_bench PRIVATE bench_corpus test_support archive encoder10 decoders)
target_compile_definitions(method10_bench PRIVATE NEV_PACKER="$<TARGET_FILE:packer>")
add_dependencies(method10_bench packer)
