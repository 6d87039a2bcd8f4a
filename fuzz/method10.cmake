# Method 10: the decoder on arbitrary input, and encoder round trips.  The
# decoder's source is compiled into the target itself, so that it is built
# with the fuzzer's coverage and AddressSanitizer like the target.
nev_fuzzer(fuzz_method10 method10_fuzz.cpp ${PROJECT_SOURCE_DIR}/expander/decoders/method10.cpp
           LIBS encoder10)
