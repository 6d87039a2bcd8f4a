# packer against zip -9, unzip -t and tar xzf on the same files, in the same run.
# Run: build/bin/packer_bench [--rounds N] [--keep FOLDER]
add_executable(packer_bench packer_bench.cpp)
target_compile_definitions(packer_bench PRIVATE NEV_PACKER="$<TARGET_FILE:packer>"
                                                NEV_STUB="$<TARGET_FILE:expander>")
add_dependencies(packer_bench packer expander)
