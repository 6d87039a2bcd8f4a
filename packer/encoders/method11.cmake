# Method 11 encoder: hash-chain matches, one Huffman tree per member.
add_library(encoder11 STATIC method11.cpp method11_leaves.cpp method11_match_tree.cpp method11_optimal.cpp method11_parse.cpp method11_tree.cpp)
target_link_libraries(encoder11 PUBLIC decoders)

add_executable(method11_encoder_tests tests/method11_roundtrip_test.cpp tests/method11_match_tree_test.cpp)
target_link_libraries(method11_encoder_tests PRIVATE encoder11 decoders decoder_test_support GTest::gtest_main)
gtest_discover_tests(method11_encoder_tests)
