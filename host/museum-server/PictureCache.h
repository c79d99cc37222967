#pragma once
// Scaled pictures kept on disk, so that a size asked once is never scaled again.
//
// An entry's name is the SHA-256 of the stored file's name, its size and modification time and the
// asked sides: a replaced picture gets new names and is never served stale. An entry is written
// whole (a temporary file renamed over it) and carries the SHA-256 of its content, so a torn or
// damaged entry is found on reading, removed, and the picture scaled again. The folder keeps to a
// byte budget: beyond it the entries used longest ago go first.
//
// Two requests for the same picture at once scale it once: the first to ask makes the entry
// (Begin gives it the making), the others wait for it (Await) and take what it made.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace museum {

class PictureCache {
public:
    struct Entry {
        bool unchanged = false;  // the asked size is the stored picture's own: serve the stored file
        std::string bytes;       // the scaled picture otherwise
    };

    PictureCache(std::filesystem::path folder, std::uintmax_t budgetBytes);
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The entry name for a stored picture file and the asked sides (0: not asked).
    static std::string Key(const std::filesystem::path& source, std::uintmax_t size,
                           std::filesystem::file_time_type modified, int width, int height);

    const std::filesystem::path& Folder() const { return folder; }
    std::filesystem::path PathOf(const std::string& key) const;

    // The entry when it is on disk and whole; a damaged one is removed and `problem` tells why.
    std::optional<Entry> Load(const std::string& key, std::string& problem);
    // Writes the entry, then removes the oldest ones beyond the budget. False with `error` set when
    // it could not be written (the answer still goes out; the next request scales again).
    bool Store(const std::string& key, const Entry& entry, std::string& error);

    // True: this caller makes the entry and must call Finish. False: another caller is making it.
    bool Begin(const std::string& key);
    // Hands what was made (nothing: it failed) to the callers waiting in Await.
    void Finish(const std::string& key, std::optional<Entry> entry);
    // What the maker of `key` made, waiting at most `deadline`; nothing when it failed, took too
    // long, or was already finished (then Load finds it).
    std::optional<Entry> Await(const std::string& key, std::chrono::milliseconds deadline);

    std::uintmax_t StoredBytes() const;

private:
    struct Making {
        bool done = false;
        std::optional<Entry> entry;
    };
    void TrimToBudget();

    const std::filesystem::path folder;
    const std::uintmax_t budget;
    mutable std::mutex mutex;
    std::condition_variable made;
    std::map<std::string, std::shared_ptr<Making>> making;
    std::uintmax_t storedBytes = 0;
};

}  // namespace museum
