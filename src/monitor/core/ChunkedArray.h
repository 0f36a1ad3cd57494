// An array that grows by fixed chunks: appending never copies what is held and never keeps more
// than one chunk of spare room, where a vector doubles (a day of points would carry up to as
// many spare as held). Indexing stays one shift and one mask.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <typename T, std::size_t ChunkBits = 16> class ChunkedArray {
public:
    static constexpr std::size_t kChunk = std::size_t{1} << ChunkBits;

    void push_back(const T& value) {
        if (size_ % kChunk == 0) {
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
        }
        chunks_.back()[size_ % kChunk] = value;
        ++size_;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t i) const { return chunks_[i >> ChunkBits][i & (kChunk - 1)]; }
    T& operator[](std::size_t i) { return chunks_[i >> ChunkBits][i & (kChunk - 1)]; }
    const T& back() const { return (*this)[size_ - 1]; }
    T& back() { return (*this)[size_ - 1]; }
    std::vector<T> ToVector() const {
        std::vector<T> all;
        all.reserve(size_);
        for (std::size_t i = 0; i < size_; ++i) {
            all.push_back((*this)[i]);
        }
        return all;
    }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::size_t size_ = 0;
};
