# The whole expander over the in-memory DOS, on an archive from outside,
# compared with the packer's reading of the same archive.
nev_fuzzer(fuzz_expander expander_fuzz.cpp LIBS expander_testing packer_core encoder10 encoder11)
