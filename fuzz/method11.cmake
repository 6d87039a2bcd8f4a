# DECODE11 on arbitrary input in arbitrary splits, checked against the model.
nev_fuzzer(fuzz_method11 method11_fuzz.cpp LIBS decoders decoder_test_support)
