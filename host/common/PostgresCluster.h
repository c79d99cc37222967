#pragma once
// A throwaway PostgreSQL cluster for the tests and the benchmarks: the installed server's initdb
// and pg_ctl in a fresh temporary folder, listening only on a Unix socket in that folder (no TCP),
// with fsync off. Stopped and removed with the object, or by a watchdog when the process that
// made it dies first (a test killed at its time-out leaves no server behind).
//
// initdb refuses to run as root, and CI runs as root: then the server programs run as the
// "postgres" user that the distribution's package creates, and the folder belongs to it. Clients
// (this process, the servers under test) connect over the socket as the cluster's superuser
// "postgres", which the socket trusts; members of the role "password_login" must give a password.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hostcommon {

class PostgresCluster {
public:
    static constexpr const char* kSuperuser = "postgres";
    // Roles in this group log in with a password (scram-sha-256); every other role is trusted.
    static constexpr const char* kPasswordGroup = "password_login";

    PostgresCluster() = default;
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Makes the cluster and starts its server (a few seconds at most). False with the reason,
    // the server's log included.
    bool Start(std::string& error);
    // Stops the server (fast shutdown) and removes the folder. Also done by the destructor.
    void Stop();
    bool Running() const { return running; }

    // The folder of installed server programs: PG_BINDIR when set, else the newest
    // /usr/lib/postgresql/<version>/bin that holds initdb and pg_ctl. Empty with `error`.
    static std::filesystem::path FindBinaries(std::string& error);

    // A libpq URL of `database` as `user` (the superuser by default), with no password in it.
    std::string Url(const std::string& database, const std::string& user = kSuperuser) const;
    // Creates an empty database with a name no other call gave (its owner `owner`, default the
    // superuser) and returns its name; empty with `error`.
    std::string CreateDatabase(std::string& error, const std::string& owner = "");
    // Creates a login role that must give `password` (a member of kPasswordGroup).
    bool CreatePasswordRole(const std::string& role, const std::string& password, std::string& error);
    // Runs `sql` (no parameters; for tests' set-up and checks) on `database` as the superuser:
    // the first value of its first row ("" when it gives none); nothing with `error`.
    std::optional<std::string> Query(const std::string& database, const std::string& sql, std::string& error);

    const std::filesystem::path& Folder() const { return folder; }
    int port() const { return socketPort; }
    std::string ServerLog() const;

private:
    bool StartWatchdog(std::string& error);
    bool RunServerProgram(const std::string& program, const std::vector<std::string>& args, double seconds,
                          std::string& error);

    std::filesystem::path binaries;
    std::filesystem::path folder;
    int socketPort = 0;
    int databases = 0;
    bool running = false;
    // The user the server programs run as (-1: this process's own).
    int runUid = -1;
    int runGid = -1;
    // Stops the server and removes the folder should this process die without Stop.
    int watchdogPid = -1;
    int watchdogPipe = -1;
};

}  // namespace hostcommon
