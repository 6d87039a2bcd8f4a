# Method 10: the decoder on arbitrary input, and encoder round trips.
nev_fuzzer(fuzz_method10 method10_fuzz.cpp LIBS decoders encoder10 decoder_test_support)
