// placeholder until the drawing suite is written
#include <gtest/gtest.h>
TEST(PriceletDrawing, Placeholder) {}
