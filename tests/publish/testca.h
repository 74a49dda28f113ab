// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Certificates made by the test with the openssl tool: a CA, a broker certificate for
// 127.0.0.1 signed by it, a second CA that signed nothing, and a client certificate.
struct TestCa
{
    QString ca, serverCert, serverKey, otherCa, clientCert, clientKey;
    // False when openssl failed; error says how.
    bool make(const QString& dir, QString* error);
};
