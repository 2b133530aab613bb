/*
 * Checks that message::format copies text with no arguments unchanged, "%s" included.
 */
#include <gtest/gtest.h>

#include "message.h"

TEST(Message, LiteralText) {
  char out[64];
  const std::size_t n = message::format(out, sizeof out, "\n abc %s", nullptr, 0);
  EXPECT_EQ(std::string(out, n), "\n abc %s");
}
