# packer against zip -9, unzip -t and tar xzf on the same files, in the same run.
# Run: build/bin/packer_bench [--rounds N] [--no-huge]
add_executable(packer_bench packer_bench.cpp)
target_link_libraries(packer_bench PRIVATE test_support)
target_compile_definitions(packer_bench PRIVATE NEV_PACKER="$<TARGET_FILE:packer>"
                                                NEV_STUB="$<TARGET_FILE:expander>")
add_dependencies(packer_bench packer expander)

# Peak resident memory and speed of packer t and packer x against archives
# of a few hundred MB.  Run: build/bin/archive_memory_bench [MiB...]
add_executable(archive_memory_bench archive_memory_bench.cpp)
target_link_libraries(archive_memory_bench PRIVATE bench_corpus archive encoder10 encoder11)
target_compile_definitions(archive_memory_bench PRIVATE NEV_PACKER="$<TARGET_FILE:packer>")
add_dependencies(archive_memory_bench packer)
