# CRC-16 of the archive members: the sliced and folded forms against the
# byte table.  Run: build/bin/crc16_bench
add_executable(crc16_bench crc16_bench.cpp)
target_link_libraries(crc16_bench PRIVATE archive)
