// The MemorySanitizer build's fuzzer: libFuzzer's main and the sanitizer
// runtime, with the entry points from the pcx_fuzz_target library (see
// fuzz/CMakeLists.txt).  Nothing of the project is compiled in here.
