#pragma once
// A museum-server of this build serving map tiles from an MBTiles file written for the test.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ServerProcess.h"

namespace test {

struct StoredTile {
    int z = 0, x = 0, y = 0;  // slippy-map numbers
    std::string bytes;
};

// An 8×8 PNG of one colour.
std::string SolidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b, int side = 8);

// Writes the file; false with `error` when it cannot.
bool WriteMbtiles(const std::filesystem::path& file, const std::map<std::string, std::string>& metadata,
                  const std::vector<StoredTile>& tiles, std::string& error);

class MapTileServer {
public:
    explicit MapTileServer(std::vector<StoredTile> tiles);
    ~MapTileServer();
    // Writes the MBTiles (format png) and starts the local role serving it.
    bool Start(std::string& error);
    // Stops the server; its exit code.
    int Stop();
    int Port() const;
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    std::string Log() const;
    const std::filesystem::path& Folder() const { return scratch.path(); }

private:
    std::vector<StoredTile> tiles;
    museum_test::ScratchDir scratch;
    std::unique_ptr<museum_test::ServerProcess> server;
};

}  // namespace test
