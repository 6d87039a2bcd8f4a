# DOS path resolution never leads out of a drive's root.
nev_fuzzer(fuzz_dos_paths ${PROJECT_SOURCE_DIR}/host/dos/tests/fuzz_dos_paths.cpp LIBS dos)
