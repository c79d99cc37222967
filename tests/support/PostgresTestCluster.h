#pragma once
// The one throwaway PostgreSQL cluster of a test program: started by the first test that asks for
// it, stopped and removed when the program ends. Tests that need none pay nothing; each test makes
// a database of its own in it.

#include <string>

#include "host/common/PostgresCluster.h"

namespace test {

// The running cluster, or null with the reason it could not start (the same reason for every
// later call, without trying again). A test fails with that reason; it never skips.
hostcommon::PostgresCluster* SharedPostgresCluster(std::string& error);

// A fresh database in the shared cluster: its URL (and its name in `name`), or empty with `error`.
std::string FreshPostgresDatabase(std::string& error, std::string* name = nullptr);

}  // namespace test
