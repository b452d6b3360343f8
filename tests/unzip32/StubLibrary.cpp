// A shared library that loads but lacks the unzip entry point, for the test of an
// UNZIP32.so without it.
extern "C" __attribute__((visibility("default"))) int unzip_stub_marker() { return 0; }
