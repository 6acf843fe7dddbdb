// Shared by the JSON tree's handle tests.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "foundation/jsontree/json_tree.h"

namespace foundation {

inline JsonTree Parsed(std::string_view text) {
  JsonTree tree;
  EXPECT_TRUE(tree.CreateOrParse(text)) << text;
  return tree;
}

}  // namespace foundation
