// SPDX-License-Identifier: Apache-2.0
// Marks the library's few exported symbols; everything else stays hidden.
#pragma once

#define LIBZEP_EXPORT __attribute__((visibility("default")))
