// SPDX-License-Identifier: Apache-2.0
// Names the row of a case table that a failing expectation comes from.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace zeptest {

// "<table> row <n>" for a row of an array or vector, taken by reference.
template <class Table, class Row>
std::string rowOf(const char *table, const Table &rows, const Row &row) {
  return std::string(table) + " row " + std::to_string(&row - std::data(rows));
}

}  // namespace zeptest

// Every failure inside the loop body names the row it is checking.
#define ZEP_TRACE_ROW(table, row) SCOPED_TRACE(zeptest::rowOf(#table, table, row))
