// placeholder until the analytics wire tests are written
#include <gtest/gtest.h>
