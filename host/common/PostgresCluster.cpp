/*
 * Runs a throwaway PostgreSQL server for this process, reached through a Unix socket in its own
 * temporary folder. Start finds the server programs, has initdb fill the folder, writes the
 * settings, then starts a watchdog process and the server; Stop undoes this and also cleans up
 * when Start fails midway. Server programs run through RunServerProgram, which forks, drops root
 * if needed and waits with a deadline. SQL goes over short-lived libpq connections built from Url,
 * so the SQL methods need a started server. The watchdog cleans up if this process dies without
 * calling Stop.
 */
#include "host/common/PostgresCluster.h"

#include "host/common/ChildProcess.h"
#include "host/common/LoopbackPort.h"

#include <libpq-fe.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace hostcommon {

namespace {

// Closes the connection on every return path; libpq wants PQfinish even after a failed connect.
struct PostgresClusterConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PostgresClusterConnection = std::unique_ptr<PGconn, PostgresClusterConnectionCloser>;

// Keeps letters, digits and - _ . ~ and writes any other byte as % and two hex digits: '/' is
// 0x2F, so "/tmp" becomes "%2Ftmp". The bytes are read as unsigned because a negative char would
// index before kHex.
std::string PostgresClusterPercentEncode(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Names this helper pastes into SQL (roles): plain lower-case identifiers only.
bool PostgresClusterIsPlainName(const std::string& name) {
    // PostgreSQL cuts identifiers to 63 bytes by default, so a longer name would end up as a
    // different role.
    if (name.empty() || name.size() > 63 || !(name[0] >= 'a' && name[0] <= 'z')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The major version a ".../<version>/bin" folder is named after (0 when it is no number).
int PostgresClusterVersionOf(const std::filesystem::path& versionFolder) {
    const std::string name = versionFolder.filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return std::atoi(name.c_str());
}

// In a child between fork and exec: only what this process opened on purpose goes on. A pipe of
// another thread's program run, held by a server that outlives it, would never end.
void PostgresClusterCloseInheritedFiles() {
    // Keeps 0 to 2, which the callers have already redirected as they need. Where the kernel lacks
    // close_range, the loop closes the descriptors one by one up to the process's limit.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
    for (long fd = 3, last = sysconf(_SC_OPEN_MAX); fd < last; ++fd) ::close(static_cast<int>(fd));
}

// Between fork and exec: says why on stderr (the log) and ends the child.
[[noreturn]] void PostgresClusterChildFails(const char* why) {
    // _exit skips the exit handlers and stdio buffers copied from the parent, which must not run
    // twice.
    std::size_t length = 0;
    while (why[length] != '\0') ++length;
    if (::write(2, why, length) < 0) _exit(127);
    _exit(127);
}

}  // namespace

PostgresCluster::~PostgresCluster() { Stop(); }

bool PostgresCluster::StartWatchdog(std::string& error) {
    int fds[2];
    // Close-on-exec keeps the write end out of other programs this process starts; a copy held
    // there would delay the end of the pipe that the watchdog waits for.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "cannot make the cluster's watchdog pipe";
        return false;
    }
    // Waits for the end of a pipe that only this process writes to: that comes when this process
    // ends, by Stop or killed. Then the server stops and the folder goes.
    std::vector<std::string> argStore = {
        "/bin/sh", "-c", "read ignored; \"$0\" --pgdata=\"$1/data\" --mode=immediate stop >/dev/null 2>&1; rm -rf \"$1\"",
        (binaries / "pg_ctl").string(), folder.string()};
    // Built before the fork, since allocating memory in the child of a threaded process can
    // deadlock. In the script $0 is the path of pg_ctl and $1 the cluster's folder.
    std::vector<char*> argv;
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The read end becomes stdin for the script's read. The next call closes the child's own
        // copy of the write end, without which the read would never end.
        dup2(fds[0], 0);
        PostgresClusterCloseInheritedFiles();
        // A session of its own: a signal to this process's group does not reach it.
        setsid();
        if (runUid >= 0) {
            // The groups go while the process is still root; after setuid it may no longer change
            // them.
            if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(runGid)) != 0 ||
                setuid(static_cast<uid_t>(runUid)) != 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        error = "cannot start the cluster's watchdog";
        return false;
    }
    watchdogPid = pid;
    // Held open for as long as the cluster lives: its closing is what wakes the watchdog.
    watchdogPipe = fds[1];
    return true;
}

std::filesystem::path PostgresCluster::FindBinaries(std::string& error) {
    std::error_code ec;
    auto usable = [&ec](const std::filesystem::path& bin) {
        return std::filesystem::exists(bin / "initdb", ec) && std::filesystem::exists(bin / "pg_ctl", ec);
    };
    // A set PG_BINDIR decides alone: if it lacks the programs that is an error, not a reason to
    // search elsewhere.
    if (const char* configured = std::getenv("PG_BINDIR"); configured != nullptr && *configured != '\0') {
        if (usable(configured)) return configured;
        error = std::string("PG_BINDIR=") + configured + " holds no initdb and pg_ctl";
        return {};
    }
    const std::filesystem::path root = "/usr/lib/postgresql";
    std::filesystem::path best;
    int bestVersion = 0;
    // A missing root folder gives an empty loop through ec, and so the error below.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        int version = PostgresClusterVersionOf(entry.path());
        // Versions compare as numbers, so 16 beats 9, which a comparison of text would reverse. A
        // folder not named by a number counts as 0 and never wins, and a newer version without
        // both programs is passed over.
        if (version > bestVersion && usable(entry.path() / "bin")) {
            best = entry.path() / "bin";
            bestVersion = version;
        }
    }
    if (best.empty()) {
        error = "no PostgreSQL server programs (initdb, pg_ctl) under " + root.string() +
                "/<version>/bin; install the package \"postgresql\" or set PG_BINDIR";
    }
    return best;
}

// Runs one program from binaries to its end, for at most `seconds`, as the user Start chose. It
// needs folder to exist: the output goes to a file there, which cannot fill up and block the
// program as an unread pipe could, and is quoted in the error.
bool PostgresCluster::RunServerProgram(const std::string& program, const std::vector<std::string>& args,
                                       double seconds, std::string& error) {
    const std::string binary = (binaries / program).string();
    const std::filesystem::path logFile = folder / (program + ".out");
    std::vector<std::string> argStore{binary};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Each run overwrites the last output of the same program, so starting and stopping share
    // pg_ctl.out.
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        error = "cannot write " + logFile.string();
        return false;
    }
    if (runUid >= 0 && fchown(log, static_cast<uid_t>(runUid), static_cast<gid_t>(runGid)) != 0) {
        ::close(log);
        error = "cannot hand " + logFile.string() + " to the postgres user";
        return false;
    }
    const std::string workDir = folder.string();
    // Only async-signal-safe calls between fork and exec: this process may have threads.
    pid_t pid = fork();
    if (pid == 0) {
        // With empty input the program cannot wait for something typed at the caller's terminal.
        int input = ::open("/dev/null", O_RDONLY);
        if (input >= 0) dup2(input, 0);
        // Output must sit on 1 and 2 before the inherited files are closed, as that closes `log`
        // itself. From here the child's own failure messages reach the log too.
        dup2(log, 1);
        dup2(log, 2);
        PostgresClusterCloseInheritedFiles();
        if (runUid >= 0) {
            if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(runGid)) != 0 ||
                setuid(static_cast<uid_t>(runUid)) != 0)
                PostgresClusterChildFails("cannot become the postgres user\n");
        }
        // As that user: a temporary folder it may not enter (TMPDIR) shows here.
        if (chdir(workDir.c_str()) != 0) PostgresClusterChildFails("cannot enter the cluster's folder as its user\n");
        execv(argv[0], argv.data());
        PostgresClusterChildFails("cannot run the program\n");
    }
    ::close(log);
    if (pid < 0) {
        error = "cannot start " + binary;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(seconds));
    int status = 0;
    // waitpid gives 0 while the child still runs, so this polls every 10 ms. The steady clock
    // keeps the deadline unaffected by changes of the system time.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            waitpid(pid, &status, 0);
            error = program + " did not finish in " + std::to_string(static_cast<int>(seconds)) + " s: " +
                    ReadTextFile(logFile);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child that failed before exec arrives here as well: "initdb failed (exit code 127): cannot
    // become the postgres user".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = program + " failed (" +
                (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status))) +
                "): " + ReadTextFile(logFile);
        return false;
    }
    return true;
}

// Does nothing on a running cluster. Once the folder exists, each failure return calls Stop first,
// so nothing is left behind and Start can be tried again.
bool PostgresCluster::Start(std::string& error) {
    if (running) return true;
    binaries = FindBinaries(error);
    if (binaries.empty()) return false;
    // -1 means the programs run as the current user; only root switches to another.
    runUid = runGid = -1;
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (user == nullptr) {
            error = "running as root, and there is no \"postgres\" user to run the PostgreSQL server as "
                    "(initdb refuses root); install the package \"postgresql\"";
            return false;
        }
        runUid = static_cast<int>(user->pw_uid);
        runGid = static_cast<int>(user->pw_gid);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "postgres-cluster-XXXXXX").string();
    // mkdtemp replaces the X's in place and makes the folder for its owner alone, which is why
    // root must hand it over below.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a folder for the PostgreSQL cluster under " +
                std::filesystem::temp_directory_path().string();
        return false;
    }
    folder = pattern;
    if (runUid >= 0 && chown(folder.c_str(), static_cast<uid_t>(runUid), static_cast<gid_t>(runGid)) != 0) {
        error = "cannot hand " + folder.string() + " to the postgres user";
        Stop();
        return false;
    }
    socketPort = UnusedLoopbackPort();
    // With no TCP the port only names the socket file inside this cluster's own folder, so a fixed
    // number cannot clash with another server.
    if (socketPort == 0) socketPort = 5432;
    const std::string data = (folder / "data").string();
    if (!RunServerProgram("initdb", {"--pgdata=" + data, "--username=" + std::string(kSuperuser), "--auth=trust",
                                     "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                          60, error)) {
        // Added before Stop, which clears the folder's name.
        error += " (in " + folder.string() + ")";
        Stop();
        return false;
    }
    {
        // Settings the server reads at start; the socket's folder is this one, no TCP at all.
        std::ofstream conf(folder / "data" / "postgresql.conf", std::ios::app);
        // Appended because the last setting of a name wins over those initdb wrote. Giving up
        // durability costs nothing here, as the data goes with the folder.
        conf << "\nlisten_addresses = ''\n"
             << "unix_socket_directories = '" << folder.string() << "'\n"
             << "port = " << socketPort << "\n"
             << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
             << "max_connections = 200\nshared_buffers = 32MB\n";
        std::ofstream hba(folder / "data" / "pg_hba.conf", std::ios::trunc);
        // The first matching line decides, so the group's line has to stand before the general
        // one: members of kPasswordGroup must give a password, everyone else gets in without.
        hba << "local all +" << kPasswordGroup << " scram-sha-256\n"
            << "local all all trust\n";
        // Flushing brings out write errors and puts the settings on disk before the server reads
        // them.
        if (!conf.flush() || !hba.flush()) {
            error = "cannot write the PostgreSQL settings in " + data;
            Stop();
            return false;
        }
    }
    // Started before the server, so that there is no moment when a server runs without anyone to
    // stop it if this process is killed.
    if (!StartWatchdog(error)) {
        Stop();
        return false;
    }
    // pg_ctl gives up after 30 s, before the 40 s limit here, so its own explanation is reported
    // rather than a kill.
    if (!RunServerProgram("pg_ctl", {"--pgdata=" + data, "--log=" + (folder / "server.log").string(), "--wait",
                                     "--timeout=30", "start"},
                          40, error)) {
        // Reads the server's log now, since Stop deletes it.
        error = "pg_ctl start: " + error + "\n" + ServerLog();
        Stop();
        return false;
    }
    // Set before the first query, so that Stop shuts the server down if that query fails.
    running = true;
    if (!Query("postgres", "CREATE ROLE " + std::string(kPasswordGroup) + " NOLOGIN", error)) {
        Stop();
        return false;
    }
    return true;
}

// Takes things down in the order watchdog, server, folder. Each part clears its own mark, so a
// second call, such as the destructor's, finds nothing to do.
void PostgresCluster::Stop() {
    if (watchdogPid > 0) {
        // Killed before the pipe is closed: the closing would otherwise set it stopping the server
        // and deleting the folder at the same time as the code below.
        kill(watchdogPid, SIGKILL);
        waitpid(watchdogPid, nullptr, 0);
        ::close(watchdogPipe);
        watchdogPid = watchdogPipe = -1;
    }
    if (running) {
        std::string ignored;
        // A fast stop ends open sessions and shuts down in order; if that fails, an immediate one
        // drops the server without a clean shutdown.
        if (!RunServerProgram("pg_ctl", {"--pgdata=" + (folder / "data").string(), "--mode=fast", "--wait", "stop"},
                              30, ignored)) {
            RunServerProgram("pg_ctl", {"--pgdata=" + (folder / "data").string(), "--mode=immediate", "stop"}, 10,
                             ignored);
        }
        running = false;
    }
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        folder.clear();
    }
}

std::string PostgresCluster::ServerLog() const {
    return folder.empty() ? std::string() : ReadTextFile(folder / "server.log");
}

std::string PostgresCluster::Url(const std::string& database, const std::string& user) const {
    return "postgresql://" + PostgresClusterPercentEncode(user) + "@/" + PostgresClusterPercentEncode(database) +
           "?host=" + PostgresClusterPercentEncode(folder.string()) + "&port=" + std::to_string(socketPort);
}

// Opens a connection for this one call and returns the first column of the first row as text. A
// command, an empty result and an SQL NULL all give an empty string; nullopt means failure, so
// test the optional and not the text.
std::optional<std::string> PostgresCluster::Query(const std::string& database, const std::string& sql,
                                                  std::string& error) {
    PostgresClusterConnection connection(PQconnectdb(Url(database).c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = "cannot connect to the test cluster: " + std::string(PQerrorMessage(connection.get()));
        return std::nullopt;
    }
    PGresult* result = PQexec(connection.get(), sql.c_str());
    std::optional<std::string> value;
    if (PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK) {
        // The text is copied into value here, because PQclear frees the result's memory.
        value = PQntuples(result) > 0 && PQnfields(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    } else {
        error = sql + ": " + PQresultErrorMessage(result);
    }
    PQclear(result);
    return value;
}

// Returns the new database's name, or an empty string on failure. The owner is pasted in unquoted,
// hence the check of its name; an empty owner leaves the database to the connecting user.
std::string PostgresCluster::CreateDatabase(std::string& error, const std::string& owner) {
    if (!owner.empty() && !PostgresClusterIsPlainName(owner)) {
        error = "not a plain role name: " + owner;
        return {};
    }
    // The counter moves on even when the creation fails, so a number is not tried twice.
    std::string name = "db" + std::to_string(++databases);
    std::string sql = "CREATE DATABASE " + name + (owner.empty() ? "" : " OWNER " + owner);
    return Query("postgres", sql, error) ? name : std::string();
}

bool PostgresCluster::CreatePasswordRole(const std::string& role, const std::string& password, std::string& error) {
    if (!PostgresClusterIsPlainName(role)) {
        error = "not a plain role name: " + role;
        return false;
    }
    // Uses its own connection because the escaping depends on it, and because Query would repeat
    // the whole statement, password included, in its error.
    PostgresClusterConnection connection(PQconnectdb(Url("postgres").c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = "cannot connect to the test cluster: " + std::string(PQerrorMessage(connection.get()));
        return false;
    }
    // A role's password cannot be a statement parameter; it goes in as an escaped literal.
    char* literal = PQescapeLiteral(connection.get(), password.c_str(), password.size());
    if (literal == nullptr) {
        error = PQerrorMessage(connection.get());
        return false;
    }
    // The literal brings its own quotes. Membership in kPasswordGroup is what makes the server ask
    // this role for its password.
    std::string sql = "CREATE ROLE " + role + " LOGIN PASSWORD " + literal + " IN ROLE " + kPasswordGroup;
    PQfreemem(literal);
    PGresult* result = PQexec(connection.get(), sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) error = "CREATE ROLE " + role + ": " + PQresultErrorMessage(result);
    PQclear(result);
    return ok;
}

}  // namespace hostcommon
