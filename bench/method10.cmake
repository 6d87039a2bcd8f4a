# Method 10 against `compress -b 13`: packed size and decoding speed.
# Run: build/bin/method10_bench [MiB]
add_executable(method10_bench method10_bench.cpp)
target_link_libraries(method10_bench PRIVATE bench_corpus encoder10 decoders)
