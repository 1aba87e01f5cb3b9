// The model tests' fixtures, built once more into the window tests.
#include "model/tests/modeltestbed_helper.cpp"
