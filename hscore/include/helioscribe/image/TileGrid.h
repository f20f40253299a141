#pragma once
// The tile geometry that the tiled and the memory-mapped buffers share: an
// image cut into tiles of at most tileWidth x tileHeight pixels, stored row
// by row of tiles, the last column and row cut to the image. The grid only
// computes; each buffer keeps and reaches its tiles' pixels its own way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace helioscribe::image {

// One tile's share of a rectangle: `rows` x `columns` pixels starting at
// (startColumn, startRow) inside tile `tile`, which lie at (columnsDone,
// rowsDone) inside the rectangle.
struct TilePiece {
    size_t tile;
    int32_t startRow;
    int32_t startColumn;
    int32_t rows;
    int32_t columns;
    int32_t rowsDone;
    int32_t columnsDone;
};

struct TileGrid {
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t tilesAcross = 0;
    int32_t tilesDown = 0;

    // Lays tiles of at most maxWidth x maxHeight over a width x height image
    // (both at least 1).
    void layout(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight) {
        imageWidth = width;
        imageHeight = height;
        tileWidth = std::min(width, maxWidth);
        tileHeight = std::min(height, maxHeight);
        tilesAcross = (width + tileWidth - 1) / tileWidth;
        tilesDown = (height + tileHeight - 1) / tileHeight;
    }
    size_t tileCount() const { return static_cast<size_t>(tilesAcross) * tilesDown; }
    // Pixel size of the tile in a column or row of tiles.
    int32_t widthOfColumn(int32_t column) const {
        return column == tilesAcross - 1 && imageWidth % tileWidth ? imageWidth % tileWidth : tileWidth;
    }
    int32_t heightOfRow(int32_t row) const {
        return row == tilesDown - 1 && imageHeight % tileHeight ? imageHeight % tileHeight : tileHeight;
    }
    // Index of the tile holding pixel (x, y).
    size_t tileAt(int32_t x, int32_t y) const {
        return static_cast<size_t>(y / tileHeight) * tilesAcross + x / tileWidth;
    }
    // Byte offset of pixel (x, y) inside its tile.
    uint64_t offsetInTile(int32_t x, int32_t y, int32_t tilePixelWidth, uint64_t bytesPerPixel) const {
        return bytesPerPixel * (static_cast<uint64_t>(y % tileHeight) * tilePixelWidth +
                                static_cast<uint64_t>(x % tileWidth));
    }
    // True for an empty rectangle or one inside a single tile.
    bool inOneTile(int32_t x, int32_t y, int32_t width, int32_t height) const {
        return width < 1 || height < 1 ||
               (x / tileWidth == (x + width - 1) / tileWidth && y / tileHeight == (y + height - 1) / tileHeight);
    }
    // Calls visit(const TilePiece&) for every tile piece of a clipped,
    // non-empty rectangle, a row of tiles at a time; stops at the first
    // visit that returns false and returns false then.
    template <class Visit>
    bool forEachPiece(int32_t x, int32_t y, int32_t width, int32_t height, Visit&& visit) const {
        int32_t rowsDone = 0;
        for (int32_t tileRow = y / tileHeight; rowsDone < height; ++tileRow) {
            TilePiece piece{};
            piece.rowsDone = rowsDone;
            piece.startRow = rowsDone == 0 ? y % tileHeight : 0;
            piece.rows = std::min(heightOfRow(tileRow) - piece.startRow, height - rowsDone);
            int32_t columnsDone = 0;
            for (int32_t tileColumn = x / tileWidth; columnsDone < width; ++tileColumn) {
                piece.tile = static_cast<size_t>(tileRow) * tilesAcross + tileColumn;
                piece.columnsDone = columnsDone;
                piece.startColumn = columnsDone == 0 ? x % tileWidth : 0;
                piece.columns = std::min(width - columnsDone, widthOfColumn(tileColumn) - piece.startColumn);
                if (!visit(static_cast<const TilePiece&>(piece))) return false;
                columnsDone += piece.columns;
            }
            rowsDone += piece.rows;
        }
        return true;
    }
};

// Copies one piece between a tile's pixels (rows of tilePixelWidth pixels)
// and a memory block whose rows are memoryStride bytes apart; toTile picks
// the direction.
template <bool toTile>
void copyTilePiece(char* tilePixels, int32_t tilePixelWidth, const TilePiece& piece, char* memory,
                   int64_t memoryStride, uint64_t bytesPerPixel) {
    char* tileAt = tilePixels + bytesPerPixel * (static_cast<uint64_t>(piece.startRow) * tilePixelWidth +
                                                 static_cast<uint64_t>(piece.startColumn));
    char* memoryAt = memory + piece.rowsDone * memoryStride + static_cast<int64_t>(piece.columnsDone * bytesPerPixel);
    const size_t bytes = static_cast<size_t>(piece.columns * bytesPerPixel);
    for (int32_t i = 0; i < piece.rows; ++i) {
        if constexpr (toTile)
            std::memcpy(tileAt, memoryAt, bytes);
        else
            std::memcpy(memoryAt, tileAt, bytes);
        tileAt += tilePixelWidth * bytesPerPixel;
        memoryAt += memoryStride;
    }
}

} // namespace helioscribe::image
