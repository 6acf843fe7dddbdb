// Compiles nothing itself: its target only builds the precompiled gtest.h the
// test folders reuse.
