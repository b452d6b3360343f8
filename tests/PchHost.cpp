// Compiles the test programs' shared precompiled header (GoogleTest, GoogleMock);
// holds no test.
