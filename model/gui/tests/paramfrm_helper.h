// The organisation model's test session and test gateway, shared with the window tests.
#pragma once

#include "model/tests/modeltestbed_helper.h"
