# Text and binaries gathered from this machine for the method benchmarks.
add_library(bench_corpus STATIC corpus.cpp)
