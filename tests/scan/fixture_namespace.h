#pragma once

#include <QString>

// The names of the network namespaces that NetnsFixture makes begin with this.
inline const QString fixtureNamespacePrefix = QStringLiteral("qx7s");

// Whether this process runs inside a network namespace that a NetnsFixture made. A
// program that scans refuses to run anywhere else, so that a slip can never scan a real
// network.
bool insideFixtureNamespace();
