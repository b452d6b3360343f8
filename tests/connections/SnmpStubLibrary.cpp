// A shared library that loads but exports neither SNMP function, for the test of a
// TvlSNMP.so without its functions.
extern "C" __attribute__((visibility("default"))) int snmp_stub_marker() { return 0; }
