# The whole expander over the in-memory DOS, on an archive from outside.
nev_fuzzer(fuzz_expander expander_fuzz.cpp LIBS expander_testing encoder10 encoder11)
