// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace testsupport {

// Makes every Qt warning, critical or fatal message fail the running test, so that a misspelt
// signal or slot in a string-based connect cannot pass unnoticed. Call from initTestCase().
void failOnQtWarnings();

// Lets the next warning whose text contains `fragment` through once (for warnings a test provokes).
void expectQtWarning(const char* fragment);

} // namespace testsupport
